#include "tsblock/content/file_mod_time.h"

#include "host/pal/fs.h"

#include <map>

namespace {
bool gCaching = false;
std::map<TsString, std::int64_t>& cache() {
    static std::map<TsString, std::int64_t> times;  // keys compared code unit by code unit
    return times;
}
}  // namespace

std::int64_t TsFileModTime::getFileModifyTime(const TsString& path) {
    if (!gCaching) return tsPalFileWriteTime(path);
    auto it = cache().find(path);
    if (it != cache().end()) return it->second;
    std::int64_t t = tsPalFileWriteTime(path);
    cache()[path] = t;  // a missing file's 0 is kept too
    return t;
}

void TsFileModTime::setFileModifyTime(const TsString& path, std::int64_t time) {
    if (gCaching) cache()[path] = time;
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
