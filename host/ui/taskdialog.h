#pragma once
// Task dialogs: the host's standard dialogs, loaded by id from the host's dialog file and filled
// with key-value texts. This host draws no windows: a shown dialog prints its text on the command
// line and takes its answer from the dialog answer queue, which `tessaro --answers FILE`, the
// terminal or a test fills. No dialog is shown while a script or a LISP expression runs, nor when
// the host has no user interface; every dialog the module asks for is recorded.

#include "host/base/tsstring.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The host's dialog file, the only source of task dialogs.
inline constexpr const char16_t* kMvHostTaskDialogSource = u"/TsTaskDialogs;component/TaskDialogs.xaml";

struct MvHostTaskDialogKeyValue {
    MvHostTaskDialogKeyValue() = default;
    MvHostTaskDialogKeyValue(TsString k, TsString v) : key(std::move(k)), value(std::move(v)) {}
    TsString key;
    TsString value;
    bool operator==(const MvHostTaskDialogKeyValue&) const = default;
};

namespace MvHostTaskDialogButton {
constexpr int Cancel = 2;  // dismissed, not shown, or not loaded
constexpr int First = 1001;
constexpr int Second = 1002;
constexpr int Third = 1003;
}  // namespace MvHostTaskDialogButton

class MvHostTaskDialog {
public:
    // Notifications handed to the callback.
    static constexpr unsigned kCreated = 0;
    static constexpr unsigned kHyperlinkClicked = 3;
    // notification, and the two values that go with it; the answer is the callback's result
    // (true keeps the dialog from acting on the notification).
    using Callback = std::function<bool(MvHostTaskDialog& dialog, unsigned notification, std::uintptr_t wParam,
                                        std::intptr_t lParam)>;

    MvHostTaskDialog() = default;

    // The host's dialog for a name that is invalid or too long: its main text and its content,
    // shown as a warning message box (host/ui/messagebox.h). The button that answered it.
    static int ShowInvalidNameTooLongDialog(const TsString& mainText, const TsString& content, void* owner = nullptr);

    // Loads the dialog of that id from the dialog source, with texts for its "{Key}" places.
    // False (and nothing loaded) for another source or an id the dialog file does not have.
    bool load(const TsString& source, const TsString& id, const std::vector<MvHostTaskDialogKeyValue>& pairs = {});
    bool isLoaded() const { return m_loaded; }
    const TsString& id() const { return m_id; }
    const std::vector<MvHostTaskDialogKeyValue>& pairs() const { return m_pairs; }
    // The common buttons (flags of the standard buttons); cancel is always offered.
    void setCommonButtons(int flags) { m_commonButtons = flags; }
    int commonButtons() const { return m_commonButtons; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    // Shows the dialog; the owner window is accepted for the callers' sake. The button that
    // answered it: 1001 to 1003 for the dialog's own buttons, 2 when it was dismissed, could not
    // be shown or was not loaded.
    int show(void* owner = nullptr);

    // The title and the text with the pairs' values in place.
    TsString title() const;
    TsString text() const;
    // The number of the dialog's own buttons (1001 onwards).
    int buttonCount() const;
    bool hasHyperlink() const;

private:
    bool m_loaded = false;
    TsString m_id;
    std::vector<MvHostTaskDialogKeyValue> m_pairs;
    int m_commonButtons = 0;
    Callback m_callback;
    int m_definition = -1;
};

// What became of one dialog the module asked to show.
struct TsHostTaskDialogRecord {
    TsString id;
    std::vector<MvHostTaskDialogKeyValue> pairs;
    bool loaded = false;
    bool shown = false;
    int result = MvHostTaskDialogButton::Cancel;
    std::vector<unsigned> notifications;  // as handed to the callback
};

// The answers of the dialogs and the record of what was shown.
class TsHostTaskDialogs {
public:
    static TsHostTaskDialogs& instance();

    // Answers for the next dialogs, in order: a button, or a click on the dialog's link (after
    // which the same dialog takes the next answer).
    void pushAnswer(int button);
    void pushLinkClick();
    // The answer of a file dialog: the file chosen.
    void pushFileAnswer(const TsString& path);
    // One line of an answers file: a button number, "link", "cancel", or "file PATH" (a file
    // dialog's choice); blank lines and lines starting with '#' give nothing. False for anything
    // else.
    bool pushAnswerLine(const TsString& line);
    // Where answers come from when the queue is empty (lines as above); false at its end.
    void setAnswerSource(std::function<bool(TsString&)> source);
    void clearAnswers();
    size_t pendingAnswers() const { return m_answers.size(); }

    const std::vector<TsHostTaskDialogRecord>& records() const { return m_records; }
    void clearRecords() { m_records.clear(); }

    // Dialogs may be shown: the host has a user interface and neither a script nor a LISP
    // expression is running.
    static bool canShowDialogs();

    struct Answer {
        bool link = false;
        int button = MvHostTaskDialogButton::Cancel;
        bool file = false;
        TsString path;
    };
    // The next answer, from the queue or the answer source; false when there is none.
    bool nextAnswer(Answer& answer);

    // A message box shown or not (host/ui/messagebox.h).
    void recordMessageBox(TsHostTaskDialogRecord r) { record(std::move(r)); }

private:
    friend class MvHostTaskDialog;
    void record(TsHostTaskDialogRecord r) { m_records.push_back(std::move(r)); }

    std::deque<Answer> m_answers;
    std::function<bool(TsString&)> m_source;
    std::vector<TsHostTaskDialogRecord> m_records;
};
