/*
 * Turns a dialog id into printed text and a numeric answer. A dialog object is first loaded, which
 * finds the id in a built-in table and keeps its index with the caller's pairs; show() then prints
 * the filled text, takes answers from the one shared TsHostTaskDialogs and leaves a record there.
 * Answers come from a queue that refills itself line by line from an optional source once it runs
 * empty. Answers left over from one dialog stay queued for the next, so they must be pushed in the
 * order the dialogs will appear.
 */
#include "host/ui/taskdialog.h"

#include "host/ed/print.h"
#include "host/rx/appservices.h"
#include "host/rx/lisp.h"

namespace {

// The host's dialog file: each dialog's title, its text with "{Key}" places, its own buttons
// (answering 1001 onwards) and whether the text carries a link to more help.
struct Definition {
    const char16_t* id;
    const char16_t* title;
    const char16_t* text;
    std::vector<const char16_t*> buttons;
    bool hyperlink;
};

// Built on first use and never freed, so references into it stay valid until the process ends.
// Dialogs remember their entry by index, which relies on the table not changing after it is built.
const std::vector<Definition>& definitions() {
    static const auto* table = new std::vector<Definition>{
        {u"TsBlock.FileNotFound", u"Block file not found",
         u"The drawing file of the block cannot be found.", {u"Close"}, false},
        {u"TsBlock.InvalidBlockName", u"Block not found",
         u"No block definition and no drawing file of that name can be found.", {u"Close"}, false},
        {u"TsBlock.ObjectsOnLockedLayer", u"Objects on locked layers",
         u"{ObjectsOnLockedLayers} objects lie on locked layers and were left out.", {u"Close"}, false},
        {u"TsBlock.XrefConflict", u"External reference",
         u"The name belongs to an external reference of this drawing; a block of that name cannot be inserted.",
         {u"Close"}, false},
        {u"TsBlock.GeographicData", u"Geographic location",
         u"Both drawings carry geographic data. Insert the block at its geographic location?{GeoLocationCoordinate}",
         {u"Insert at the geographic location", u"Insert without it"}, false},
        {u"TsBlock.CustomPropMightLost", u"Non-uniform scale",
         u"Scaling this block non-uniformly may lose its custom properties. Scale it all the same?",
         {u"Scale it", u"Keep the uniform scale"}, false},
        {u"TsBlock.MismatchGeoCS", u"Coordinate systems differ",
         u"The drawings use different geographic coordinate systems; the block may not land where expected. "
         u"<A HREF=\"help\">More about geographic data</A>",
         {u"Close"}, true},
        {u"TsAuthEnviron.InsertDupNameBlock", u"Duplicate block name",
         u"A block named {BlockName} is defined already and has {Number} references.",
         {u"Redefine the block", u"Keep the existing definition", u"Insert it as {NewName}"}, false},
        {u"Standard.InvalidName.EmptyName", u"Name required", u"The {ObjectName} {FieldName} must not be empty.",
         {u"Close"}, false},
    };
    return *table;
}

// Pairs are applied in turn to the growing result, so a value that itself contains the "{Key}" of
// a later pair is filled in too. With BlockName = DOOR and Number = 3 the text reads "A block
// named DOOR is defined already and has 3 references." A place without a pair stays as written.
TsString fill(const TsString& text, const std::vector<MvHostTaskDialogKeyValue>& pairs) {
    TsString out = text;
    for (const MvHostTaskDialogKeyValue& p : pairs) out.replace(u"{" + p.key + u"}", p.value);
    return out;
}

}  // namespace

// The old state is reset before the source is checked, so a failed reload cannot leave the
// previous dialog in place. The id and pairs are kept even then, since show() records them for a
// dialog that did not load.
bool MvHostTaskDialog::load(const TsString& source, const TsString& id, const std::vector<MvHostTaskDialogKeyValue>& pairs) {
    m_loaded = false;
    m_definition = -1;
    m_id = id;
    m_pairs = pairs;
    if (source != kMvHostTaskDialogSource) return false;
    const std::vector<Definition>& table = definitions();
    for (size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id) {
            m_definition = static_cast<int>(i);
            m_loaded = true;
            return true;
        }
    return false;
}

// The m_loaded test guards the index, which is -1 while nothing is loaded; the other accessors do
// the same.
TsString MvHostTaskDialog::title() const { return m_loaded ? TsString(definitions()[m_definition].title) : TsString(); }

TsString MvHostTaskDialog::text() const {
    return m_loaded ? fill(definitions()[m_definition].text, m_pairs) : TsString();
}

int MvHostTaskDialog::buttonCount() const {
    return m_loaded ? static_cast<int>(definitions()[m_definition].buttons.size()) : 0;
}

bool MvHostTaskDialog::hasHyperlink() const { return m_loaded && definitions()[m_definition].hyperlink; }

int MvHostTaskDialog::show(void*) {
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
    TsHostTaskDialogRecord record;
    record.id = m_id;
    record.pairs = m_pairs;
    record.loaded = m_loaded;
    // A dialog that cannot be shown is still recorded, but it takes nothing from the answer queue,
    // so the next dialog shown gets that answer.
    if (!m_loaded || !TsHostTaskDialogs::canShowDialogs()) {
        dialogs.record(std::move(record));
        return MvHostTaskDialogButton::Cancel;
    }
    record.shown = true;
    // The code goes into the record before the callback runs, so it is noted with or without a
    // callback.
    auto notify = [&](unsigned code, std::uintptr_t w, std::intptr_t l) {
        record.notifications.push_back(code);
        if (m_callback) m_callback(*this, code, w, l);
    };
    notify(kCreated, 0, 0);
    const Definition& d = definitions()[m_definition];
    tsutPrintf(u"\n[%s] %s", title(), text());
    for (size_t i = 0; i < d.buttons.size(); ++i)
        tsutPrintf(u"\n  %d: %s", MvHostTaskDialogButton::First + static_cast<int>(i), fill(d.buttons[i], m_pairs));
    tsutPrintf(u"\n  %d: Cancel", MvHostTaskDialogButton::Cancel);
    int result = MvHostTaskDialogButton::Cancel;
    TsHostTaskDialogs::Answer answer;
    // A link click does not end the dialog: it notifies the callback if the text has a link, and
    // the loop takes another answer. When no answers remain, result is still Cancel.
    while (dialogs.nextAnswer(answer)) {
        if (answer.link) {
            if (d.hyperlink) notify(kHyperlinkClicked, 0, 0);
            continue;
        }
        // An answer the dialog has no button for (a file dialog's among them) dismisses it.
        int last = MvHostTaskDialogButton::First + static_cast<int>(d.buttons.size()) - 1;
        // With three buttons last is 1001 + 3 - 1 = 1003, so 1002 is accepted while 1004 leaves
        // the result at Cancel.
        if (!answer.file && answer.button >= MvHostTaskDialogButton::First && answer.button <= last) result = answer.button;
        break;
    }
    tsutPrintf(u"\nAnswer: %d", result);
    record.result = result;
    dialogs.record(std::move(record));
    return result;
}

TsHostTaskDialogs& TsHostTaskDialogs::instance() {
    static auto* dialogs = new TsHostTaskDialogs();
    return *dialogs;
}

void TsHostTaskDialogs::pushAnswer(int button) {
    Answer a;
    a.button = button;
    m_answers.push_back(a);
}

// The button keeps its default of Cancel, and the file flag makes a task dialog that meets this
// answer treat it as a dismissal.
void TsHostTaskDialogs::pushFileAnswer(const TsString& path) {
    Answer a;
    a.file = true;
    a.path = path;
    m_answers.push_back(a);
}

void TsHostTaskDialogs::pushLinkClick() {
    Answer a;
    a.link = true;
    m_answers.push_back(a);
}

bool TsHostTaskDialogs::pushAnswerLine(const TsString& line) {
    TsString text = line.trimmed();
    if (text.isEmpty() || text[0] == u'#') return true;
    if (text.equalsNoCase(u"link")) {
        pushLinkClick();
        return true;
    }
    if (text.length() > 5 && text.left(5).equalsNoCase(u"file ")) {
        TsString path = text.mid(5).trimmed();
        if (path.isEmpty()) return false;
        pushFileAnswer(path);
        return true;
    }
    if (text.equalsNoCase(u"cancel")) {
        pushAnswer(MvHostTaskDialogButton::Cancel);
        return true;
    }
    long long n = 0;
    // The range is checked on the wide value before it is narrowed to int. Whether a dialog has
    // such a button is decided later, in show().
    if (!text.toInt(n) || n < 0 || n > 100000) return false;
    pushAnswer(static_cast<int>(n));
    return true;
}

void TsHostTaskDialogs::setAnswerSource(std::function<bool(TsString&)> source) { m_source = std::move(source); }

// The source goes as well, otherwise the next request would refill the queue from it.
void TsHostTaskDialogs::clearAnswers() {
    m_answers.clear();
    m_source = nullptr;
}

// Loops because a line may add nothing: blank and '#' lines are skipped silently, and a line not
// understood is reported and passed over. A source that reports its end is dropped, so it is not
// asked again.
bool TsHostTaskDialogs::nextAnswer(Answer& answer) {
    while (m_answers.empty()) {
        if (!m_source) return false;
        TsString line;
        if (!m_source(line)) {
            m_source = nullptr;
            return false;
        }
        if (!pushAnswerLine(line)) tsutPrintf(u"\nDialog answer not understood: %s", line);
    }
    answer = m_answers.front();
    m_answers.pop_front();
    return true;
}

bool TsHostTaskDialogs::canShowDialogs() {
    TsHostApplicationServices* app = TsHostApplicationServices::current();
    return app->hasUserInterface() && !app->isScriptActive() && !tsedIsLispActive();
}
