/*
 * Shows a message box as printed text and takes the reply from the task dialogs' answer queue. The
 * style's low four bits choose the buttons and the next four the heading used when there is no
 * caption. Each box is recorded with its result, whether or not it could be shown.
 */
#include "host/ui/messagebox.h"

#include "host/ed/print.h"
#include "host/ui/taskdialog.h"

#include <vector>

namespace {

struct Button {
    int answer;
    const char16_t* label;
};

// A style with no case here gets a single OK button.
std::vector<Button> buttonsOf(unsigned style) {
    switch (style & 0xF) {
        case MvHostMessageBoxStyle::OkCancel: return {{1, u"OK"}, {2, u"Cancel"}};
        case MvHostMessageBoxStyle::YesNoCancel: return {{6, u"Yes"}, {7, u"No"}, {2, u"Cancel"}};
        case MvHostMessageBoxStyle::YesNo: return {{6, u"Yes"}, {7, u"No"}};
        default: return {{1, u"OK"}};
    }
}

// The result when nobody answers: Cancel if offered, OK for a lone button, otherwise No. A Yes/No
// box therefore gives No.
int dismissedAnswer(const std::vector<Button>& buttons) {
    for (const Button& b : buttons)
        if (b.answer == MvHostMessageBoxAnswer::Cancel) return b.answer;
    return buttons.size() == 1 ? MvHostMessageBoxAnswer::Ok : MvHostMessageBoxAnswer::No;
}

const char16_t* kindOf(unsigned style) {
    switch (style & 0xF0) {
        case MvHostMessageBoxStyle::IconError: return u"Error";
        case MvHostMessageBoxStyle::IconWarning: return u"Warning";
        case MvHostMessageBoxStyle::IconQuestion: return u"Question";
        case MvHostMessageBoxStyle::IconInformation: return u"Information";
        default: return u"Message";
    }
}

}  // namespace

int MvHostMessageBox::simple(const TsString& text, unsigned style, const TsString& caption, void*) {
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
    const std::vector<Button> buttons = buttonsOf(style);
    TsHostTaskDialogRecord record;
    record.id = kMvHostMessageBoxRecordId;
    record.pairs = {{u"Text", text}, {u"Caption", caption}};
    record.loaded = true;
    // Set before asking, so it stands when dialogs cannot be shown or no usable answer comes.
    record.result = dismissedAnswer(buttons);
    tsutPrintf(u"\n[%s] %s", caption.isEmpty() ? TsString(kindOf(style)) : caption, text);
    if (TsHostTaskDialogs::canShowDialogs()) {
        record.shown = true;
        for (const Button& b : buttons) tsutPrintf(u"\n  %d: %s", b.answer, b.label);
        TsHostTaskDialogs::Answer answer;
        // Only a button this box offers replaces the default: answer 1 to a Yes/No box matches
        // neither 6 nor 7 and leaves No.
        if (dialogs.nextAnswer(answer) && !answer.link && !answer.file)
            for (const Button& b : buttons)
                if (b.answer == answer.button) record.result = b.answer;
        tsutPrintf(u"\nAnswer: %d", record.result);
    }
    // Read out first because the record is moved away on the next line.
    const int result = record.result;
    dialogs.recordMessageBox(std::move(record));
    return result;
}

// The empty caption makes the heading "[Warning]", and the content, if there is one, follows the
// main text on a new line.
int MvHostTaskDialog::ShowInvalidNameTooLongDialog(const TsString& mainText, const TsString& content, void* owner) {
    return MvHostMessageBox::simple(content.isEmpty() ? mainText : mainText + u"\n" + content,
                                    MvHostMessageBoxStyle::IconWarning, TsString(), owner);
}
