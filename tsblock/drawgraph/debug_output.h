#pragma once
// The platform's debug output: lines for a debugger to show, not for the user. Nothing listens
// unless a listener is set (as when no debugger is attached).

#include "host/base/tsstring.h"

#include <chrono>
#include <functional>

using TsDebugOutputListener = std::function<void(const TsString& text)>;
void tsDebugOutput(const TsString& text);
// The previous listener is returned; an empty one stops listening.
TsDebugOutputListener tsSetDebugOutputListener(TsDebugOutputListener listener);

// Writes "Time spent on <name>: <microseconds>(microsecond)" and a line feed to the debug output
// when it goes, timed by a monotonic clock.
class TsScopedTimer {
public:
    explicit TsScopedTimer(const TsString& name);
    ~TsScopedTimer();
    TsScopedTimer(const TsScopedTimer&) = delete;
    TsScopedTimer& operator=(const TsScopedTimer&) = delete;
    static TsString timingLine(const TsString& name, std::int64_t elapsedNanoseconds);

private:
    TsString m_name;
    std::int64_t m_start;
};
