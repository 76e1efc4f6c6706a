#pragma once
// The host's clock. Tests replace it through the setters; production reads the system clock.

#include <cstdint>
#include <functional>

struct TsLocalTime {
    int year = 1970, month = 1, day = 1;  // month 1-12
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
};

// Seconds since 1970 (UTC), as recent entries and block changes carry them.
std::int64_t tsClockNowSeconds();
// The local wall-clock time.
TsLocalTime tsClockLocalTime();
// Milliseconds since the host started, the counterpart of a system tick count.
std::uint64_t tsClockTickCount();
// Microseconds of a monotonic clock, for timings and time budgets.
std::int64_t tsClockMonotonicMicros();

// Seams: a fixed clock for tests; pass nullptr to return to the system clock.
void tsClockSetNowSeconds(std::function<std::int64_t()> source);
void tsClockSetLocalTime(std::function<TsLocalTime()> source);
void tsClockSetTickCount(std::function<std::uint64_t()> source);
void tsClockSetMonotonicMicros(std::function<std::int64_t()> source);
