// The dialogs' answers file on arbitrary bytes: each line is read as the shell reads it, then
// answers a task dialog and a file dialog; nothing may crash or throw.
#include "host/base/resultcodes.h"
#include "host/ed/print.h"
#include "host/ed/resbuf.h"
#include "host/ed/shell.h"
#include "host/ui/filedialog.h"
#include "host/ui/taskdialog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        tsHostShell().startup(TsHostRole::Shell);
        tsedSetOutputSink([](const TsString&) {});  // the dialogs print what they show
        return true;
    }();
    (void)started;
    auto lines = std::make_shared<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size));
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
    dialogs.clearAnswers();
    dialogs.setAnswerSource([lines](TsString& out) {
        std::string line;
        if (!std::getline(*lines, line)) return false;
        out = TsString(line);
        return true;
    });
    try {
        for (int i = 0; i < 4; ++i) {
            MvHostTaskDialog dialog;
            dialog.load(kMvHostTaskDialogSource, u"TsAuthEnviron.InsertDupNameBlock");
            dialog.show(nullptr);
            TsResbuf* result = nullptr;
            tsedGetFileNavDialog(u"Select", TsString(), u"dwg", u"Select", 2, &result);
            tsutRelRb(result);
        }
    } catch (...) {
        __builtin_trap();
    }
    dialogs.clearAnswers();
    tsHostFileDialogRecords().clear();
    dialogs.clearRecords();
    return 0;
}
