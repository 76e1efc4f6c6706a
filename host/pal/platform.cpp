#include "host/pal/platform.h"

#include "host/pal/env.h"

#include <cstdint>
#include <optional>

namespace Morvane::Tessaro::PAL {

namespace {
std::optional<int>& targetOS() {
    static std::optional<int> os;
    return os;
}
}  // namespace

int Platform::getTargetOS() {
    std::optional<int>& os = targetOS();
    if (!os) {
        long long value = kThisHost;
        TsString text;
        if (!tsPalGetEnv(u"TESSARO_TARGET_OS", text) || !text.trimmed().toInt(value) || value < INT32_MIN ||
            value > INT32_MAX)
            value = kThisHost;
        os = static_cast<int>(value);
    }
    return *os;
}

void Platform::setTargetOS(int os) { targetOS() = os; }

void Platform::resetTargetOS() { targetOS().reset(); }

}  // namespace Morvane::Tessaro::PAL
