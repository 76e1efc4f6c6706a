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
        if (!tsPalGetEnv(u"TESSARO_TARGET_OS", text) || !text.trimmed().toInt(value) || value < INT32_MIN ||
            value > INT32_MAX)
            value = kThisHost;
        os = static_cast<int>(value);
    }
    return *os;
}

void Platform::setTargetOS(int os) {
    if (os < 0) targetOS().reset();
    else targetOS() = os;
}

void Platform::resetTargetOS() { targetOS().reset(); }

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

void Platform::setOsVersion(int major, int minor) {
    gMajorOverride = major;
    gMinorOverride = minor;
}

bool FileSystem::exists(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && lstat(tsPalNativePath(path).c_str(), &st) == 0;
}

char16_t FileSystem::path_separator() { return u'/'; }

bool FileSystem::getFullPath(const TsString& path, TsString& fullPath) {
    fullPath = path.isEmpty() ? TsString() : tsPalAbsolutePath(path);
    return !fullPath.isEmpty();
}

bool FileSystem::getFullPath(const TsPalFileSourceInfo& source, TsString& fullPath) {
    fullPath.clear();
    if (source.storageTechnology == u"Local") return getFullPath(source.relativePath, fullPath);
    TsString root;
    if (!tsPalFindFileSourceRoot(source.storageTechnology, source.subscriptionType, source.providerId, root))
        return false;
    TsString relative = source.relativePath;
    relative.replace(u'\\', u'/');
    if (relative.startsWith(u"/")) return false;
    for (const TsString& name : relative.split(u'/'))
        if (name == u"..") return false;
    while (relative.endsWith(u"/")) relative = relative.left(relative.length() - 1);
    fullPath = relative.isEmpty() ? root : tsPalJoin(root, relative);
    return true;
}

bool FileSystem::getFileSourceInfoFromFullPath(const TsString& path, TsPalFileSourceInfo& info) {
    return tsPalGetFileSourceInfoFromFullPath(path, info);
}

TsString FileSystem::getTranslatedPath(const TsString& path) { return tsPalGetSecureTranslatedPath(path); }

TsString FileSystem::getSecureTranslatedPath(const TsString& path) { return tsPalGetSecureTranslatedPath(path); }

TsString FileSystem::convertToSecureTranslatedPath(const TsString& path) {
    if (path.isEmpty()) return TsString();
    // A translated text holds its four parts; a path of a synced folder is translated first.
    if (path.split(u'|').size() == 4) return path;
    return tsPalGetSecureTranslatedPath(path);
}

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
