/*
 * Wraps the POSIX file calls and std::filesystem behind TsString paths. A path given to the system
 * goes through tsPalNativePath, and names coming back go through tsPalPathFromNative, so that a
 * listed name can be used again to reach its entry. The splitting and joining helpers work on the
 * text alone; the search ignoring case and the folder creation are built from them and the stat
 * tests. Failures come back as false, an empty value or a sentinel.
 */
#include "host/pal/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::string tsPalNativePath(const TsString& path) {
    const std::u16string& s = path.str();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char16_t c = s[i];
        // U+DCE9, for example, goes out as the single byte 0xE9.
        if (c >= 0xDC80 && c <= 0xDCFF) {  // a byte that was not UTF-8 when the name was read
            out.push_back(static_cast<char>(c - 0xDC00));
            ++i;
            continue;
        }
        tsAppendUtf8(out, tsNextUtf16CodePoint(s, i));
    }
    return out;
}

TsString tsPalPathFromNative(std::string_view native) {
    std::u16string out;
    out.reserve(native.size());
    for (size_t i = 0; i < native.size();) {
        size_t start = i;
        char32_t cp = tsNextUtf8CodePoint(native, i);
        if (cp == kTsBadCodePoint) {
            // One bad byte is taken at a time, whatever the decoder skipped, so each gets its own
            // surrogate and decoding resumes at the next byte.
            i = start + 1;
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(native[start])));
        } else if (cp >= 0x10000) {
            // Split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and
            // 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return TsString(std::move(out));
}

namespace {
std::string native(const TsString& p) { return tsPalNativePath(p); }
bool isSep(char16_t c) { return c == u'/' || c == u'\\'; }
}  // namespace

bool tsPalExists(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && stat(native(path).c_str(), &st) == 0;
}

bool tsPalIsFile(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && stat(native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool tsPalIsFolder(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && stat(native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool tsPalIsSymlink(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && lstat(native(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TsString tsPalFileName(const TsString& path) {
    const auto& s = path.str();
    for (size_t i = s.size(); i > 0; --i)
        if (isSep(s[i - 1])) return TsString(s.substr(i));
    return path;
}

TsString tsPalParentFolder(const TsString& path) {
    const auto& s = path.str();
    size_t i = s.size();
    while (i > 0 && !isSep(s[i - 1])) --i;
    if (i == 0) return TsString();
    size_t end = i - 1;
    while (end > 0 && isSep(s[end - 1])) --end;
    // end reaches 0 when only separators come before the name, so "/a" gives "/" rather than the
    // empty text that means no parent.
    if (end == 0) return TsString(s.substr(0, 1));  // the root
    return TsString(s.substr(0, end));
}

TsString tsPalJoin(const TsString& folder, const TsString& name) {
    if (folder.isEmpty()) return name;
    if (isSep(folder[folder.length() - 1])) return folder + name;
    return folder + u"/" + name;
}

TsString tsPalFindInFolderNoCase(const TsString& folder, const TsString& name) {
    if (folder.isEmpty() || name.isEmpty()) return TsString();
    TsString exact = tsPalJoin(folder, name);
    if (tsPalExists(exact)) return exact;
    // The list is sorted, so among names that differ only in case the first in that order wins on
    // every run.
    for (const TsString& entry : tsPalListFolder(folder))
        if (entry.equalsNoCase(name)) return tsPalJoin(folder, entry);
    return TsString();
}

bool tsPalCreateFolders(const TsString& path, unsigned mode) {
    if (path.isEmpty()) return false;
    if (tsPalIsFolder(path)) return true;
    TsString parent = tsPalParentFolder(path);
    // The parent of "/" is "/" itself, so the comparison with path ends the recursion there.
    if (!parent.isEmpty() && parent != path && !tsPalIsFolder(parent) && !tsPalCreateFolders(parent, mode)) return false;
    if (mkdir(native(path).c_str(), mode) == 0) return true;
    // Another process may have made the folder since the test above; that counts as success, a
    // file of that name does not.
    return errno == EEXIST && tsPalIsFolder(path);
}

bool tsPalRemoveAll(const TsString& path) {
    if (path.isEmpty()) return false;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(native(path)), ec);  // does not follow links
    struct stat st;
    // Judged by what is left, not by ec, so a path that was already absent also gives true.
    return lstat(native(path).c_str(), &st) != 0;
}

bool tsPalRemoveFile(const TsString& path) { return !path.isEmpty() && unlink(native(path).c_str()) == 0; }

bool tsPalRename(const TsString& from, const TsString& to) {
    return rename(native(from).c_str(), native(to).c_str()) == 0;
}

bool tsPalCopyFile(const TsString& from, const TsString& to) {
    std::string bytes;
    // The whole content passes through memory, so a source above kTsPalDefaultReadLimit is
    // refused.
    return tsPalReadFile(from, bytes) && tsPalWriteFileAtomic(to, bytes);
}

std::vector<TsString> tsPalListFolder(const TsString& path) {
    std::vector<TsString> names;
    DIR* dir = opendir(native(path).c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names.push_back(tsPalPathFromNative(n));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t tsPalFileWriteTime(const TsString& path) {
    struct stat st;
    if (path.isEmpty() || stat(native(path).c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool tsPalSetFileWriteTime(const TsString& path, std::int64_t ns) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; times[1] is the write time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ns / 1000000000LL);
    times[1].tv_nsec = static_cast<long>(ns % 1000000000LL);
    return utimensat(AT_FDCWD, native(path).c_str(), times, 0) == 0;
}

std::int64_t tsPalFileSize(const TsString& path) {
    struct stat st;
    if (path.isEmpty() || stat(native(path).c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

TsString tsPalAbsolutePath(const TsString& path) {
    if (path.isEmpty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(native(path)), ec);
    if (ec) return path;
    return tsPalPathFromNative(p.lexically_normal().string());
}

TsString tsPalCanonicalPath(const TsString& path) {
    if (path.isEmpty()) return TsString();
    // With a null buffer realpath allocates the result, which must be freed here.
    char* resolved = realpath(native(path).c_str(), nullptr);
    if (!resolved) return TsString();
    TsString r = tsPalPathFromNative(resolved);
    free(resolved);
    return r;
}

bool tsPalIsInside(const TsString& path, const TsString& folder) {
    // Links are resolved first, so a link in the folder that leads elsewhere counts as outside; a
    // path that does not exist is never inside.
    TsString p = tsPalCanonicalPath(path), f = tsPalCanonicalPath(folder);
    if (p.isEmpty() || f.isEmpty()) return false;
    if (p == f) return true;
    // The closing '/' keeps "/a/bc" out of "/a/b"; the root already ends in one, and "//" would
    // match nothing.
    TsString prefix = f.endsWith(u"/") ? f : f + u"/";
    return p.startsWith(prefix);
}
