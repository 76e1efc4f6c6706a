#pragma once
// The host's simple message box. Like a task dialog it prints its text and buttons on the command
// line and takes its answer from the dialog answer queue (see taskdialog.h); the text is printed
// also where no dialog may be shown (a script, a LISP expression, the console copy), so that the
// user is told. Every box is recorded with the task dialogs, under the id "MvHostMessageBox".

#include "host/base/tsstring.h"

namespace MvHostMessageBoxStyle {
constexpr unsigned Ok = 0x0;
constexpr unsigned OkCancel = 0x1;
constexpr unsigned YesNoCancel = 0x3;
constexpr unsigned YesNo = 0x4;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
}  // namespace MvHostMessageBoxStyle

namespace MvHostMessageBoxAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace MvHostMessageBoxAnswer

inline constexpr const char16_t* kMvHostMessageBoxRecordId = u"MvHostMessageBox";

class MvHostMessageBox {
public:
    // The buttons are the style's low four bits (a style without buttons of its own has OK). The
    // answer is the button chosen; a box that is not shown, or dismissed, answers Cancel, or OK
    // and No for boxes without Cancel.
    static int simple(const TsString& text, unsigned style = MvHostMessageBoxStyle::Ok,
                      const TsString& caption = TsString(), void* owner = nullptr);
};
