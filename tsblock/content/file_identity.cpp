#include "tsblock/content/file_identity.h"

#include "host/pal/fs.h"

#include <filesystem>

namespace {

// The path with the letters of its last name turned to the other case; the path itself when
// that name has no letters.
TsString otherCaseSpelling(const TsString& path) {
    size_t sep = path.findLastOf(u"/");
    size_t start = sep == TsString::npos ? 0 : sep + 1;
    TsString name = path.mid(start);
    TsString lower = name.toLower();
    TsString flipped = lower != name ? lower : name.toUpper();
    return path.left(start) + flipped;
}

}  // namespace

bool tsContentFileSystemFoldsCase(const TsString& path) {
    if (path.isEmpty()) return false;
    TsString other = otherCaseSpelling(path);
    if (other == path) return false;
    // Where case tells files apart the other spelling is usually missing: one query settles it.
    std::error_code ec;
    std::filesystem::path otherPath(other.toUtf8());
    if (!std::filesystem::exists(otherPath, ec)) return false;
    bool same = std::filesystem::equivalent(std::filesystem::path(path.toUtf8()), otherPath, ec);
    return !ec && same;
}

TsString tsContentFileKey(const TsString& path) {
    return tsContentFileSystemFoldsCase(path) ? path.toLower() : path;
}

bool tsContentHasSameFileKey(const TsString& a, const TsString& b) {
    return a == b || (a.equalsNoCase(b) && tsContentFileKey(a) == tsContentFileKey(b));
}

bool tsContentIsSameFile(const TsString& a, const TsString& b) {
    if (a == b) return true;
    if (!a.equalsNoCase(b)) return false;
    if (tsPalExists(a)) return tsContentFileSystemFoldsCase(a);
    if (tsPalExists(b)) return tsContentFileSystemFoldsCase(b);
    return true;
}
