#include "host/pal/platform.h"

#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>

namespace Morvane::Tessaro::PAL {

namespace {
int gTargetOverride = -1;
int gMajorOverride = -1, gMinorOverride = -1;
constexpr int kThisHost = 3;
}  // namespace

int Platform::getTargetOS() {
    if (gTargetOverride >= 0) return gTargetOverride;
    static const int fromEnvironment = [] {
        long long id = 0;
        TsString text = tsPalGetEnv(u"TESSARO_TARGET_OS").trimmed();
        return !text.isEmpty() && text.toInt(id) && id >= 0 && id <= 1000 ? static_cast<int>(id) : kThisHost;
    }();
    return fromEnvironment;
}

bool Platform::getOsVersion(int& major, int& minor) {
    if (gMajorOverride >= 0) {
        major = gMajorOverride;
        minor = gMinorOverride;
        return true;
    }
    struct utsname u;
    if (uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
    return true;
}

void Platform::setTargetOS(int id) { gTargetOverride = id; }
void Platform::setOsVersion(int major, int minor) {
    gMajorOverride = major;
    gMinorOverride = minor;
}

bool FileSystem::exists(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && lstat(tsPalNativePath(path).c_str(), &st) == 0;
}

char16_t FileSystem::path_separator() { return u'/'; }

TsString Settings::Roots::productGlobalRootName() { return u"Software\\Tessaro\\R1.0\\Tessaro"; }

std::vector<TsString> Settings::getHKLMBaseProductGlobalRootKeys() {
    return {Roots::productGlobalRootName(), u"Software\\Tessaro\\R1.0", u"Software\\Tessaro"};
}

bool Settings::readLocalMachineProductValue(const TsString& key, const TsString& valueName, TsString& value) {
    TsString text;
    if (key.isEmpty() || tsRegQueryString(TS_HKEY_LOCAL_MACHINE, key, valueName, text) != TsReg::Success) return false;
    value = text;
    return true;
}

}  // namespace Morvane::Tessaro::PAL
