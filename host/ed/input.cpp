#include "host/ed/input.h"

#include "host/base/resultcodes.h"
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
    if (!refill()) return std::nullopt;
    TsString answer = m_answers.front();
    m_answers.pop_front();
    if (echo) tsutPrintEcho(answer);
    return answer;
}

int tsedGetString(int cronly, const TsString& prompt, TsString& result) {
    std::optional<TsString> answer = TsEdInput::instance().next(prompt);
    if (!answer || *answer == u"^C") {
        tsedEditor()->noteCancel();
        return TsRt::Cancel;
    }
    TsString text = *answer;
    if (!cronly) {
        // Without spaces allowed, a blank ends the text as it does on the command line.
        size_t blank = text.find(u' ');
        if (blank != TsString::npos) text = text.left(blank);
    }
    result = text;
    return TsRt::Normal;
}
