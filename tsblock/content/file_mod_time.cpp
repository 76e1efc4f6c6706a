#include "tsblock/content/file_mod_time.h"

#include "host/pal/fs.h"

#include <map>

namespace {
bool gCaching = false;
std::map<TsString, TsPalFileVersion>& cache() {
    static std::map<TsString, TsPalFileVersion> versions;  // keys compared code unit by code unit
    return versions;
}
}  // namespace

TsPalFileVersion TsFileModTime::getFileVersion(const TsString& path) {
    if (!gCaching) return tsPalFileVersion(path);
    auto it = cache().find(path);
    if (it != cache().end()) return it->second;
    TsPalFileVersion v = tsPalFileVersion(path);
    cache()[path] = v;  // a missing file is kept too
    return v;
}

std::int64_t TsFileModTime::getFileModifyTime(const TsString& path) {
    TsPalFileVersion v = getFileVersion(path);
    return v.exists ? v.writeTime : 0;
}

void TsFileModTime::setFileModifyTime(const TsString& path, std::int64_t time) {
    if (!gCaching) return;
    // The rest of the version stays as last seen; a file never seen has none, and so matches no
    // version read from the disk.
    TsPalFileVersion& v = cache()[path];
    v.exists = true;
    v.writeTime = time;
}

bool TsFileModTime::isSameVersion(const TsPalFileVersion& then, const TsPalFileVersion& now) {
    if (!then.exists || !now.exists || !then.sameFile(now)) return false;
    const std::int64_t drift = now.writeTime >= then.writeTime ? now.writeTime - then.writeTime : then.writeTime - now.writeTime;
    return drift <= 1 && then.size == now.size && then.changeTime == now.changeTime;
}

TsFileModTimeCacheEnabler::TsFileModTimeCacheEnabler() : m_previous(gCaching) {
    if (!gCaching) cache().clear();
    gCaching = true;
}

TsFileModTimeCacheEnabler::~TsFileModTimeCacheEnabler() {
    gCaching = m_previous;
    if (!gCaching) cache().clear();
}

bool TsFileModTimeCacheEnabler::isFileModTimeCacheEnabled() { return gCaching; }
