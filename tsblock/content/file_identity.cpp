#include "tsblock/content/file_identity.h"

#include "host/pal/fs.h"

#include <sys/stat.h>

namespace {

// Where the last name of a path starts (after its last '/').
size_t nameStart(const TsString& path) {
    size_t sep = path.findLastOf(u"/");
    return sep == TsString::npos ? 0 : sep + 1;
}

// The name with its letters turned to the other case; the name itself when it has no letters.
TsString otherCase(const TsString& name) {
    TsString lower = name.toLower();
    return lower != name ? lower : name.toUpper();
}

// The entry itself, not what a link leads to: a link spelled in the other case is another entry.
bool entryIdentity(const TsString& path, dev_t& device, ino_t& inode) {
    struct stat st;
    if (lstat(tsPalNativePath(path).c_str(), &st) != 0) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

}  // namespace

bool tsContentFileSystemFoldsCase(const TsString& path) {
    if (path.isEmpty()) return false;
    const size_t start = nameStart(path);
    const TsString name = path.mid(start), other = otherCase(name);
    if (name.isEmpty() || other == name) return false;
    // Where case tells names apart the other spelling is usually missing: one query settles it.
    dev_t d1, d2;
    ino_t i1, i2;
    if (!entryIdentity(path.left(start) + other, d2, i2)) return false;
    return entryIdentity(path, d1, i1) && d1 == d2 && i1 == i2;
}

TsString tsContentFileKey(const TsString& path) {
    // Each name is lowered only where its own folder folds case, from the last name up to the
    // first folder that does not: a folder that folds case may lie on a file system that does not.
    TsString key = path;
    size_t end = path.length();
    while (end > 0) {
        const TsString prefix = path.left(end);
        const size_t start = nameStart(prefix);
        const TsString name = prefix.mid(start);
        if (name.isEmpty()) break;
        if (otherCase(name) != name) {
            if (!tsContentFileSystemFoldsCase(prefix)) break;
            key = key.left(start) + name.toLower() + key.mid(end);
        }
        if (start == 0) break;
        end = start - 1;
    }
    return key;
}

bool tsContentHasSameFileKey(const TsString& a, const TsString& b) {
    return a == b || (a.equalsNoCase(b) && tsContentFileKey(a) == tsContentFileKey(b));
}

bool tsContentIsSameFile(const TsString& a, const TsString& b) {
    if (a == b) return true;
    if (!a.equalsNoCase(b)) return false;
    const bool ea = tsPalExists(a), eb = tsPalExists(b);
    if (!ea && !eb) return true;
    return ea && eb && tsContentFileKey(a) == tsContentFileKey(b);
}
