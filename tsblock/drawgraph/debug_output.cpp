/*
 * Hands debug text to one process-wide listener, if one is set, and times a scope from
 * construction to destruction, sending the elapsed time to that same listener.
 */
#include "tsblock/drawgraph/debug_output.h"

#include <string>

namespace {

TsDebugOutputListener& listener() {
    // A local static is constructed at first use, so output during static initialisation works.
    static TsDebugOutputListener l;
    return l;
}

std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void tsDebugOutput(const TsString& text) {
    if (listener()) listener()(text);
}

TsDebugOutputListener tsSetDebugOutputListener(TsDebugOutputListener l) {
    TsDebugOutputListener previous = std::move(listener());
    listener() = std::move(l);
    return previous;
}

TsScopedTimer::TsScopedTimer(const TsString& name) : m_name(name), m_start(nowNanoseconds()) {}

TsScopedTimer::~TsScopedTimer() { tsDebugOutput(timingLine(m_name, nowNanoseconds() - m_start)); }

TsString TsScopedTimer::timingLine(const TsString& name, std::int64_t elapsedNanoseconds) {
    TsString line(u"Time spent on ");
    line += name;
    // Integer division drops the remainder: 1999 nanoseconds print as 1.
    line += TsString(": " + std::to_string(elapsedNanoseconds / 1000) + "(microsecond)\n");
    return line;
}
