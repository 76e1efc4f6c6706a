#pragma once
// The command line's output. In tessaro it is the terminal; tests capture it.

#include "host/base/tsstring.h"

#include <functional>

void tsutPrint(const TsString& text);
// Prints an answer echoed after its prompt. A sink can tell it from the host's own output: the
// console's job role never takes an echo for a protocol line.
void tsutPrintEcho(const TsString& text);
bool tsutPrintingEcho();

// printf-style, %s takes a TsString; the text is printed as it stands ("\n" starts a new line).
template <typename... Args>
int tsutPrintf(const TsString& format, const Args&... args) {
    TsString text = TsString::formatArgs(format, {TsFormatArg(args)...});
    tsutPrint(text);
    return static_cast<int>(text.length());
}

// Where printed text goes; null restores standard output.
void tsedSetOutputSink(std::function<void(const TsString&)> sink);

// Collects everything printed while it lives (and passes it on to the previous sink when asked).
class TsOutputCapture {
public:
    explicit TsOutputCapture(bool passThrough = false);
    ~TsOutputCapture();
    TsOutputCapture(const TsOutputCapture&) = delete;
    TsOutputCapture& operator=(const TsOutputCapture&) = delete;
    const TsString& text() const { return m_text; }
    std::string utf8() const { return m_text.toUtf8(); }
    void clear() { m_text.clear(); }

private:
    TsString m_text;
    std::function<void(const TsString&)> m_previous;
};
