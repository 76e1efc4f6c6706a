/*
 * Serves the command line's requests for answers from one queue. tsedGetString takes an answer
 * through next, which first looks at text sent for execution and then refills an empty queue from
 * the line source. tsedInitGet leaves its keywords in a variable for the one request that follows,
 * and each tsedGetString call records whether it was cancelled.
 */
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
    // A line with a CR LF ending may arrive with its "\r", which would otherwise become part of
    // the last answer.
    if (l.endsWith(u"\r")) l = l.left(l.length() - 1);
    for (const TsString& part : l.split(u';')) m_answers.push_back(part);
}

void TsEdInput::pushAnswer(const TsString& answer) { m_answers.push_back(answer); }

void TsEdInput::pushFront(const std::vector<TsString>& answers) {
    // Walks backwards because each push lands in front of the one before: for A, B it pushes B,
    // then A, and A is taken first.
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) m_answers.push_front(*it);
}

void TsEdInput::setLineSource(std::function<bool(TsString&)> source, bool splitAnswers) {
    m_source = std::move(source);
    m_splitAnswers = splitAnswers;
}

void TsEdInput::clear() { m_answers.clear(); }

bool TsEdInput::refill() {
    // Loops so that a line which yields no answer is not taken for the end of input.
    while (m_answers.empty()) {
        if (!m_source) return false;
        TsString line;
        if (!m_source(line)) {
            // Makes the end final: later calls return false without asking the old source again,
            // until a new one is set.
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
TsString gKeywords;
}  // namespace

int tsedInitGet(int, const TsString& keywords) {
    gKeywords = keywords;
    return TsRt::Normal;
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
        // The typed text must be a beginning of the word: "y" and "Ye" pass, "yesterday" does not.
        if (TsString(u"YES").startsWithNoCase(text)) return 1;
        if (TsString(u"NO").startsWithNoCase(text)) return 0;
        tsutPrint(u"\nPlease answer Yes or No.");
    }
}

int tsedGetString(int cronly, const TsString& prompt, TsString& result) {
    const TsString keywords = gKeywords;
    // Cleared before the read, so a cancelled request uses the keywords up too.
    gKeywords.clear();
    std::optional<TsString> answer = TsEdInput::instance().next(prompt);
    gLastCancel = !answer || *answer == u"^C";
    if (gLastCancel) {
        tsedEditor()->noteCancel();
        return TsRt::Cancel;
    }
    TsString text = *answer;
    if (!cronly) {
        // Without spaces allowed, a blank ends the text as it does on the command line.
        size_t blank = text.find(u' ');
        // An answer that starts with a blank becomes empty here.
        if (blank != TsString::npos) text = text.left(blank);
    }
    for (const TsString& k : keywords.split(u' '))
        if (!k.isEmpty() && text.trimmed().equalsNoCase(k)) {
            // Gives the keyword as tsedInitGet listed it, not as typed, so callers can compare it
            // exactly.
            result = k;
            return TsRt::Keyword;
        }
    result = text;
    return TsRt::Normal;
}
