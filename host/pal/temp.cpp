#include "host/pal/temp.h"

#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/unique.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

TsString computeRoot() {
    TsString base = tsPalGetEnv(u"TMPDIR");
    if (base.isEmpty() || !tsPalIsFolder(base)) base = u"/tmp";
    while (base.length() > 1 && base.endsWith(u"/")) base = base.left(base.length() - 1);
    TsString root = tsPalJoin(base, TsString::format(u"tessaro-%d", static_cast<int>(getuid())));
    std::string native = root.toUtf8();
    mkdir(native.c_str(), 0700);
    struct stat st;
    // The root must be our own real folder: a link or another user's folder could redirect
    // every temporary file the host writes.
    if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return TsString();
    if ((st.st_mode & 0777) != 0700 && chmod(native.c_str(), 0700) != 0) return TsString();
    return root;
}

}  // namespace

TsString tsPalTempRoot() {
    // Recomputed when $TMPDIR changes. Never destroyed: modules clean up at process exit.
    struct Cache {
        TsString base, root;
    };
    static auto* cache = new Cache();
    TsString base = tsPalGetEnv(u"TMPDIR");
    if (cache->root.isEmpty() || base != cache->base || !tsPalIsFolder(cache->root)) {
        cache->base = base;
        cache->root = computeRoot();
    }
    return cache->root;
}

bool tsPalIsInsideTempRoot(const TsString& path) {
    TsString root = tsPalTempRoot();
    if (root.isEmpty()) return false;
    TsString p = tsPalCanonicalPath(path), r = tsPalCanonicalPath(root);
    return !p.isEmpty() && !r.isEmpty() && p != r && p.startsWith(r + u"/");
}

TsString tsPalMakeTempFolder(const TsString& prefix) {
    TsString root = tsPalTempRoot();
    if (root.isEmpty()) return TsString();
    std::string tmpl = tsPalJoin(root, prefix + u"XXXXXX").toUtf8();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return TsString();
    return TsString(name.data());
}

TsString tsPalMakeTempSubFolder(const std::vector<TsString>& levels, unsigned mode) {
    TsString path = tsPalTempRoot();
    if (path.isEmpty()) return TsString();
    // Level by level from an open handle of the one above: no name is looked up twice, so no link
    // put in place meanwhile can redirect what is made.
    int dir = ::open(tsPalNativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const TsString& level : levels) {
        const std::string name = tsPalNativePath(level);
        bool valid = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
        if (dir < 0 || !valid) {
            if (dir >= 0) ::close(dir);
            return TsString();
        }
        bool made = mkdirat(dir, name.c_str(), mode & 0777) == 0;
        int next = (made || errno == EEXIST) ? openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        ::close(dir);
        dir = next;
        struct stat st;
        if (dir < 0 || fstat(dir, &st) != 0 || st.st_uid != getuid()) {
            if (dir >= 0) ::close(dir);
            return TsString();
        }
        if (made) fchmod(dir, mode & 0777);  // exactly the mode, whatever the umask
        path = tsPalJoin(path, level);
    }
    if (dir >= 0) ::close(dir);
    return path;
}

TsString tsPalCreateTempFile(const TsString& prefix, const TsString& extension) {
    TsString root = tsPalTempRoot();
    // A name part of the caller's must not lead out of the root.
    if (root.isEmpty() || prefix.find(u'/') != TsString::npos || extension.find(u'/') != TsString::npos)
        return TsString();
    return tsPalMakeUniquePath(tsPalJoin(root, prefix + u"%%%%%%%%%%%%" + extension));
}
