/*
 * Maps paths to the synced folders registered in one process-wide table. Lookup and registration
 * both bring paths to the same '/' form and then compare text, so links and ".." parts are not
 * resolved. The translated path is built on the lookup, while the reverse search goes from the
 * three source values back to a root.
 */
#include "host/pal/filesource.h"

#include "host/pal/fs.h"

#include <vector>

namespace {

struct Source {
    TsString root;  // '/' separated, no trailing separator
    TsString storageTechnology, subscriptionType, providerId;
};

std::vector<Source>& table() {
    // Allocated once and not destroyed, so the table can still be used while other statics are
    // torn down at exit.
    static auto* t = new std::vector<Source>();
    return *t;
}

TsString normalised(const TsString& path) {
    TsString p = path;
    p.replace(u'\\', u'/');
    while (p.length() > 1 && p.endsWith(u"/")) p = p.left(p.length() - 1);
    return p;
}

}  // namespace

bool tsPalGetFileSourceInfoFromFullPath(const TsString& path, TsPalFileSourceInfo& info) {
    if (path.isEmpty()) return false;
    const TsString p = normalised(path);
    TsPalFileSourceInfo result;
    result.storageTechnology = u"Local";
    result.subscriptionType = u"NULL";  // no plan, as for every storage without one
    result.relativePath = p;
    // The deepest registered folder that holds the path decides.
    size_t best = 0;
    for (const Source& s : table()) {
        // The '/' test keeps "/d/box2" out of the root "/d/box"; an equal path is settled first,
        // so the character after the prefix exists.
        bool inside = p == s.root || (p.startsWith(s.root) && p[s.root.length()] == u'/');
        if (!inside || s.root.length() < best) continue;
        best = s.root.length();
        result.isFileSource = true;
        result.storageTechnology = s.storageTechnology;
        result.subscriptionType = s.subscriptionType;
        result.providerId = s.providerId;
        // Skips the root and its '/': with root "/d/box", "/d/box/a/b.dwg" gives "a/b.dwg".
        result.relativePath = p == s.root ? TsString() : p.mid(s.root.length() + 1);
    }
    result.isDirectory = tsPalIsFolder(p);
    info = result;
    return true;
}

void tsPalRegisterFileSource(const TsString& root, const TsString& storageTechnology,
                             const TsString& subscriptionType, const TsString& providerId) {
    const TsString r = normalised(root);
    for (Source& s : table())
        if (s.root == r) {
            // Replaced in place, so the folder keeps its position, which decides between equal
            // matches in tsPalFindFileSourceRoot.
            s = {r, storageTechnology, subscriptionType, providerId};
            return;
        }
    table().push_back({r, storageTechnology, subscriptionType, providerId});
}

void tsPalClearFileSources() { table().clear(); }

bool tsPalFindFileSourceRoot(const TsString& storageTechnology, const TsString& subscriptionType,
                             const TsString& providerId, TsString& root) {
    for (const Source& s : table())
        if (s.storageTechnology == storageTechnology && s.subscriptionType == subscriptionType &&
            s.providerId == providerId) {
            root = s.root;
            return true;
        }
    return false;
}

TsString tsPalGetSecureTranslatedPath(const TsString& path) {
    TsPalFileSourceInfo info;
    if (!tsPalGetFileSourceInfoFromFullPath(path, info)) return TsString();
    if (info.storageTechnology == u"Local") return info.relativePath;
    return info.storageTechnology + u"|" + info.subscriptionType + u"|" + info.providerId + u"|" + info.relativePath;
}
