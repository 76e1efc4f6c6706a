#include "host/ed/input.h"

#include "host/base/resultcodes.h"
#include "host/ed/cmdqueue.h"
#include "host/ed/editor.h"
#include "host/ed/print.h"

TsEdInput& TsEdInput::instance() {
    static auto* input = new TsEdInput();
    return *input;
}

void TsEdInput::pushLine(const TsString& line) {
    TsString l = line;
    if (l.endsWith(u"\r")) l = l.left(l.length() - 1);
    for (const TsString& part : l.split(u';')) m_answers.push_back(part);
}

void TsEdInput::pushAnswer(const TsString& answer) { m_answers.push_back(answer); }

void TsEdInput::pushFront(const std::vector<TsString>& answers) {
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) m_answers.push_front(*it);
}

void TsEdInput::setLineSource(std::function<bool(TsString&)> source, bool splitAnswers) {
    m_source = std::move(source);
    m_splitAnswers = splitAnswers;
}

void TsEdInput::clear() { m_answers.clear(); }

bool TsEdInput::refill() {
    while (m_answers.empty()) {
        if (!m_source) return false;
        TsString line;
        if (!m_source(line)) {
            m_source = nullptr;
            return false;
        }
        if (m_splitAnswers) pushLine(line);
        else pushAnswer(line);
    }
    return true;
}

bool TsEdInput::atEnd() { return !refill(); }

std::optional<TsString> TsEdInput::next(const TsString& prompt, bool echo) {
    if (!prompt.isEmpty()) tsutPrint(prompt);
    // Text sent to execute comes before all else: its cancels answer the running command's
    // requests, its lines the next "Command:" request.
    TsEdCommandQueue& queue = TsEdCommandQueue::instance();
    if (queue.hasPending()) {
        if (!tsedIsQuiescent()) {
            if (std::optional<TsString> cancel = queue.takeCancel()) {
                ++m_taken;
                if (echo) tsutPrintEcho(*cancel);
                return cancel;
            }
        } else {
            pushFront(queue.takeLines());
        }
    }
    if (!refill()) return std::nullopt;
    TsString answer = m_answers.front();
    m_answers.pop_front();
    ++m_taken;
    if (echo) tsutPrintEcho(answer);
    return answer;
}

namespace {
bool gLastCancel = false;
bool gDialogsAllowed = false;

// The keywords of the next request: what the user types and what the program is given.
struct Keywords {
    std::vector<TsString> local, global;
    int flags = 0;
    bool empty() const { return local.empty() && global.empty(); }

    static Keywords parse(const TsString& text, int flags) {
        Keywords k;
        k.flags = flags;
        bool afterBar = false;
        for (const TsString& word : text.split(u' ')) {
            if (word.isEmpty()) continue;
            if (word == u"_") afterBar = true;
            else (afterBar ? k.global : k.local).push_back(word);
        }
        if (!afterBar) k.global = k.local;
        // A global list shorter than the local one names the rest by their local names.
        for (size_t i = k.global.size(); i < k.local.size(); ++i) k.global.push_back(k.local[i]);
        return k;
    }
    // The capitals of a keyword are its shortest abbreviation.
    static bool matches(const TsString& answer, const TsString& keyword) {
        size_t minimum = 0;
        while (minimum < keyword.length() && !(keyword[minimum] >= u'a' && keyword[minimum] <= u'z')) ++minimum;
        if (minimum == 0) minimum = keyword.length();
        return answer.length() >= minimum && answer.length() <= keyword.length() &&
               keyword.left(answer.length()).equalsNoCase(answer);
    }
    // The global keyword the answer names; false when it names none.
    bool find(const TsString& answerIn, TsString& global) const {
        TsString answer = answerIn.trimmed();
        if (answer.isEmpty()) return false;
        const bool underscore = answer[0] == u'_';
        if (underscore) answer = answer.mid(1);
        const std::vector<TsString>& list = underscore ? this->global : local;
        for (size_t i = 0; i < list.size(); ++i)
            if (matches(answer, list[i])) {
                global = this->global[i];
                return true;
            }
        return false;
    }
};

Keywords gKeywords;
TsString gLastKeyword;

Keywords takeKeywords() {
    Keywords k = gKeywords;
    gKeywords = Keywords();
    return k;
}

// One answer: TsRt::Normal with its text, or TsRt::Cancel.
int readOne(int cronly, const TsString& prompt, TsString& text) {
    std::optional<TsString> answer = TsEdInput::instance().next(prompt);
    gLastCancel = !answer || *answer == u"^C";
    if (gLastCancel) {
        tsedEditor()->noteCancel();
        return TsRt::Cancel;
    }
    text = *answer;
    if (!cronly) {
        // Without spaces allowed, a blank ends the text as it does on the command line.
        size_t blank = text.find(u' ');
        if (blank != TsString::npos) text = text.left(blank);
    }
    return TsRt::Normal;
}
}  // namespace

int tsedInitGet(int flags, const TsString& keywords) {
    gKeywords = Keywords::parse(keywords, flags);
    return TsRt::Normal;
}

int tsedGetInput(TsString& keyword) {
    keyword = gLastKeyword;
    return gLastKeyword.isEmpty() ? TsRt::Error : TsRt::Normal;
}

int tsedGetKword(const TsString& prompt, TsString& keyword) {
    const Keywords k = takeKeywords();
    for (;;) {
        TsString text;
        if (readOne(0, prompt, text) != TsRt::Normal) return TsRt::Cancel;
        if (text.trimmed().isEmpty()) {
            if (k.flags & TsRsg::NoNull) continue;
            return TsRt::None;
        }
        if (k.find(text, keyword)) {
            gLastKeyword = keyword;
            return TsRt::Normal;
        }
        tsutPrint(u"\nInvalid option keyword.");
    }
}

int tsedGetReal(const TsString& prompt, double& value) {
    const Keywords k = takeKeywords();
    for (;;) {
        TsString text;
        if (readOne(0, prompt, text) != TsRt::Normal) return TsRt::Cancel;
        text = text.trimmed();
        if (text.isEmpty()) {
            if (k.flags & TsRsg::NoNull) continue;
            return TsRt::None;
        }
        TsString keyword;
        if (k.find(text, keyword)) {
            gLastKeyword = keyword;
            return TsRt::Keyword;
        }
        double v = 0;
        if (!text.toDouble(v)) {
            tsutPrint(k.empty() ? u"\nRequires a number." : u"\nRequires a number or an option keyword.");
            continue;
        }
        if ((k.flags & TsRsg::NoNeg) && v < 0) {
            tsutPrint(u"\nValue must be positive.");
            continue;
        }
        if ((k.flags & TsRsg::NoZero) && v == 0) {
            tsutPrint(u"\nValue must not be zero.");
            continue;
        }
        value = v;
        return TsRt::Normal;
    }
}

void tsedClearCurrentInput() { TsEdInput::instance().clearCurrentInput(); }

bool tsedLastInputWasCancel() { return gLastCancel; }

bool tsedInitDialog(bool allow) {
    bool before = gDialogsAllowed;
    gDialogsAllowed = allow;
    return before;
}

bool tsedIsDialogAllowed() { return gDialogsAllowed; }

int yorn1(const TsString& prompt, int defaultYes) {
    for (;;) {
        TsString text;
        if (tsedGetString(0, prompt, text) != TsRt::Normal) return 0;
        text = text.trimmed();
        if (text.isEmpty()) return defaultYes ? 1 : 0;
        if (TsString(u"YES").startsWithNoCase(text)) return 1;
        if (TsString(u"NO").startsWithNoCase(text)) return 0;
        tsutPrint(u"\nPlease answer Yes or No.");
    }
}

int tsedGetString(int cronly, const TsString& prompt, TsString& result) {
    const Keywords keywords = takeKeywords();
    TsString text;
    if (readOne(cronly, prompt, text) != TsRt::Normal) return TsRt::Cancel;
    TsString keyword;
    if (keywords.find(text, keyword)) {
        gLastKeyword = keyword;
        result = keyword;
        return TsRt::Keyword;
    }
    result = text;
    return TsRt::Normal;
}
