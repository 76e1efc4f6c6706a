/*
 * Answers from the environment, uname, the file system and the machine-wide settings. The target
 * system is worked out at the first question and cached until resetTargetOS empties it;
 * setTargetOS fills the same cache, so the environment is then not asked. The version is not
 * cached: each call looks at the override, then at uname.
 */
#include "host/pal/platform.h"

#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdint>
#include <cstdio>
#include <optional>

namespace Morvane::Tessaro::PAL {

namespace {
std::optional<int>& targetOS() {
    static std::optional<int> os;
    return os;
}
int gMajorOverride = -1, gMinorOverride = -1;
}  // namespace

int Platform::getTargetOS() {
    std::optional<int>& os = targetOS();
    if (!os) {
        long long value = kThisHost;
        TsString text;
        // The range check precedes the narrowing cast: 4294967298 would otherwise turn into 2.
        if (!tsPalGetEnv(u"TESSARO_TARGET_OS", text) || !text.trimmed().toInt(value) || value < INT32_MIN ||
            value > INT32_MAX)
            value = kThisHost;
        os = static_cast<int>(value);
    }
    return *os;
}

void Platform::setTargetOS(int os) { targetOS() = os; }

void Platform::resetTargetOS() { targetOS().reset(); }

bool Platform::getOsVersion(int& major, int& minor) {
    // The major part alone switches the override on.
    if (gMajorOverride >= 0) {
        major = gMajorOverride;
        minor = gMinorOverride;
        return true;
    }
    struct utsname u;
    // Both numbers must parse: "6.8.0-generic" gives 6 and 8. On false, major may already be
    // overwritten.
    return uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2;
}

void Platform::setOsVersion(int major, int minor) {
    gMajorOverride = major;
    gMinorOverride = minor;
}

bool FileSystem::exists(const TsString& path) {
    struct stat st;
    // lstat does not follow a final link, so a dangling link exists too.
    return !path.isEmpty() && lstat(tsPalNativePath(path).c_str(), &st) == 0;
}

char16_t FileSystem::path_separator() { return u'/'; }

TsString Settings::Roots::productGlobalRootName() { return u"Software\\Tessaro\\R1.0\\Tessaro"; }

std::vector<TsString> Settings::getHKLMBaseProductGlobalRootKeys() {
    return {Roots::productGlobalRootName(), u"Software\\Tessaro\\R1.0", u"Software\\Tessaro"};
}

bool Settings::readLocalMachineProductValue(const TsString& key, const TsString& valueName, TsString& value) {
    TsString text;
    // An empty key would name the machine's root itself, so it is refused; value changes only on
    // success.
    if (key.isEmpty() || tsRegQueryString(TS_HKEY_LOCAL_MACHINE, key, valueName, text) != TsReg::Success) return false;
    value = text;
    return true;
}

}  // namespace Morvane::Tessaro::PAL
