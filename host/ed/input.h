#pragma once
// The command line's input. Answers come from a queue, which a script, standard input or a test
// fills; each answer is one line of the command line (a new line or ';' ends it). An answer of
// "^C", or no answer left, cancels.

#include "host/base/tsstring.h"

#include <deque>
#include <functional>
#include <optional>

class TsEdInput {
public:
    static TsEdInput& instance();

    // Appends answers; a line is split at ';'.
    void pushLine(const TsString& line);
    void pushAnswer(const TsString& answer);
    // Puts answers before everything queued (a command run with its answers).
    void pushFront(const std::vector<TsString>& answers);
    // Where answers come from when the queue is empty: returns false at the end of input. Each line
    // is split at ';' unless splitAnswers is false (then a line is one answer, as it stands).
    void setLineSource(std::function<bool(TsString&)> source, bool splitAnswers = true);
    void clear();
    // Drops the first queued answer.
    void dropFront() {
        if (!m_answers.empty()) m_answers.pop_front();
    }
    size_t pending() const { return m_answers.size(); }
    // Answers taken so far.
    unsigned long long taken() const { return m_taken; }

    // Drops what the user has typed of a line not yet entered (the source's unfinished line on a
    // terminal); lines already entered, script lines and dialog answers stay.
    void clearCurrentInput() {
        if (m_dropPartialLine) m_dropPartialLine();
    }
    // How the source drops its unfinished line; none: there is nothing to drop.
    void setPartialLineDropper(std::function<void()> dropper) { m_dropPartialLine = std::move(dropper); }

    // The next answer, echoed after the prompt; nullopt at the end of input.
    std::optional<TsString> next(const TsString& prompt, bool echo = true);
    bool atEnd();

private:
    bool refill();
    std::deque<TsString> m_answers;
    std::function<bool(TsString&)> m_source;
    std::function<void()> m_dropPartialLine;
    bool m_splitAnswers = true;
    unsigned long long m_taken = 0;
};

// Reads a text. cronly != 0 allows spaces. TsRt::Normal with the text, TsRt::Cancel on "^C" or
// the end of input; TsRt::Keyword with the keyword when the answer is one that tsedInitGet allowed.
int tsedGetString(int cronly, const TsString& prompt, TsString& result);
// Keywords (separated by blanks, matched ignoring case) that the next input request accepts; the
// flags are kept for it. Used up by that request. TsRt::Normal.
int tsedInitGet(int flags, const TsString& keywords);
// Drops the unfinished line the user is typing into the current document's command line.
void tsedClearCurrentInput();

// Whether the last answer read was a cancel (or input ran out).
bool tsedLastInputWasCancel();
// A yes/no question on the command line: 1 for yes, 0 for no (the default answers an empty
// line: defaultYes), and 0 after a cancel too (tsedLastInputWasCancel tells it apart).
int yorn1(const TsString& prompt, int defaultYes);
// Allows dialogs during LISP and scripts for a while; returns the earlier setting.
bool tsedInitDialog(bool allow);
bool tsedIsDialogAllowed();
