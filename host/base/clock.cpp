/*
 * Reads wall-clock, local, tick and monotonic time, each from a replacement source if one is set
 * and otherwise from the system. Tick count and monotonic time use steady_clock, which does not
 * jump when the system time is changed. The sources are shared without a lock, so a setter must
 * not run while another thread reads the clock.
 */
#include "host/base/clock.h"

#include <chrono>
#include <ctime>

namespace {
// Kept inside a function so that it is constructed on first use, even during another file's static
// initialisation. An empty function means the system clock.
std::function<std::int64_t()>& nowSource() { static std::function<std::int64_t()> f; return f; }
std::function<TsLocalTime()>& localSource() { static std::function<TsLocalTime()> f; return f; }
std::function<std::uint64_t()>& tickSource() { static std::function<std::uint64_t()> f; return f; }
std::function<std::int64_t()>& monotonicSource() { static std::function<std::int64_t()> f; return f; }
// The zero point of the tick count, taken when this file's statics are initialised.
const auto kStart = std::chrono::steady_clock::now();
}  // namespace

std::int64_t tsClockNowSeconds() {
    if (nowSource()) return nowSource()();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TsLocalTime tsClockLocalTime() {
    if (localSource()) return localSource()();
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    TsLocalTime lt;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    // Taken from the same reading as the seconds, since a second reading could already lie in the
    // next second.
    lt.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

std::uint64_t tsClockTickCount() {
    if (tickSource()) return tickSource()();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStart).count());
}

std::int64_t tsClockMonotonicMicros() {
    if (monotonicSource()) return monotonicSource()();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void tsClockSetNowSeconds(std::function<std::int64_t()> source) { nowSource() = std::move(source); }
void tsClockSetLocalTime(std::function<TsLocalTime()> source) { localSource() = std::move(source); }
void tsClockSetTickCount(std::function<std::uint64_t()> source) { tickSource() = std::move(source); }
void tsClockSetMonotonicMicros(std::function<std::int64_t()> source) { monotonicSource() = std::move(source); }
