#pragma once
// File-system helpers. Paths are native '/' paths; the helpers that split paths accept '\' as a
// separator too, so that Windows-style examples can be tested as tables.

#include "host/base/tsstring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A path as the operating system takes it. File names are bytes: what is not UTF-8 travels as lone
// surrogates U+DC80..U+DCFF (one per byte), so every name read from a folder names its file again.
std::string tsPalNativePath(const TsString& path);
TsString tsPalPathFromNative(std::string_view native);

bool tsPalExists(const TsString& path);        // anything, a dangling link excepted
bool tsPalIsFile(const TsString& path);        // a regular file (links followed)
bool tsPalIsFolder(const TsString& path);      // a folder (links followed)
bool tsPalIsSymlink(const TsString& path);

// The last component ("c.dwg" of "a/b\c.dwg"); the whole text when there is no separator.
TsString tsPalFileName(const TsString& path);
// Everything before the last separator, without trailing separators; empty when there is none.
TsString tsPalParentFolder(const TsString& path);
// Joins with one '/'.
TsString tsPalJoin(const TsString& folder, const TsString& name);

// The entry of the folder whose name equals the given one ignoring case (an exact match first),
// as a full path; empty when there is none.
TsString tsPalFindInFolderNoCase(const TsString& folder, const TsString& name);

// Creates the folder and its missing parents with the given mode.
bool tsPalCreateFolders(const TsString& path, unsigned mode = 0777);
// Removes a file, or a folder with its contents; links are removed, never followed.
// True when nothing is left at the path.
bool tsPalRemoveAll(const TsString& path);
bool tsPalRemoveFile(const TsString& path);
bool tsPalRename(const TsString& from, const TsString& to);
bool tsPalCopyFile(const TsString& from, const TsString& to);

// Entry names of a folder (no "." or ".."), sorted; empty on failure.
std::vector<TsString> tsPalListFolder(const TsString& path);

// Last-write time in nanoseconds since 1970, 0 when it cannot be read.
std::int64_t tsPalFileWriteTime(const TsString& path);
bool tsPalSetFileWriteTime(const TsString& path, std::int64_t nanoseconds);
std::int64_t tsPalFileSize(const TsString& path);  // -1 when it cannot be read

// What one stat says of a file: its identity (device, inode) and its version. Two versions differ when
// the file was rewritten, even within one tick of the file system's clock (a save makes a new inode,
// an edit in place moves the change time or the size).
struct TsPalFileVersion {
    bool exists = false;
    bool isRegular = false;
    bool isFolder = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t writeTime = 0;   // nanoseconds since 1970
    std::int64_t changeTime = 0;  // nanoseconds since 1970
    unsigned mode = 0;
    bool sameFile(const TsPalFileVersion& o) const { return exists && o.exists && device == o.device && inode == o.inode; }
    bool operator==(const TsPalFileVersion& o) const;
    bool operator!=(const TsPalFileVersion& o) const { return !(*this == o); }
};
TsPalFileVersion tsPalFileVersion(const TsString& path);  // links followed

// Reads a whole regular file, never more than maxBytes; a folder, FIFO, device or socket is refused
// without waiting on it. errnoOut (when given) says why it failed: EFBIG past the bound, EINVAL not a
// regular file, else the system's error.
inline constexpr std::size_t kTsPalDefaultReadLimit = std::size_t(1) << 30;
bool tsPalReadFile(const TsString& path, std::string& bytes, std::size_t maxBytes = kTsPalDefaultReadLimit,
                   int* errnoOut = nullptr);

// The one way a file is written. The bytes go to an unnamed file (or, where the file system has none,
// an exclusively created one) in the target's folder, are synced, and then take the target's name in
// one rename: the target is the old content or the new, never a cut one, and a killed writer leaves
// nothing behind. A link is written through to its target; an existing target keeps its mode; a
// read-only target, a folder or a device is refused.
enum class TsPalWriteError { None, InvalidPath, ReadOnly, NotAFile, Open, Write, Sync, Rename };
// What a link at the target's path becomes: written through to its target (drawings, settings), or
// replaced by the new file (outputs whose path a link must not redirect, such as previews).
enum class TsPalLinkPolicy { WriteThrough, Replace };
class TsPalAtomicFile {
public:
    TsPalAtomicFile() = default;
    ~TsPalAtomicFile();  // an uncommitted write is abandoned
    TsPalAtomicFile(const TsPalAtomicFile&) = delete;
    TsPalAtomicFile& operator=(const TsPalAtomicFile&) = delete;

    // newMode is the mode of a file that does not exist yet (the umask applies); a link that is
    // replaced counts as no file.
    bool open(const TsString& target, unsigned newMode = 0666, TsPalLinkPolicy links = TsPalLinkPolicy::WriteThrough);
    bool write(const void* data, std::size_t n);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    bool commit();
    void abandon();

    bool isOpen() const { return m_fd >= 0; }
    TsPalWriteError error() const { return m_error; }
    int systemError() const { return m_errno; }
    // The file written: the target, or what its links lead to.
    const std::string& targetPath() const { return m_target; }
    // One line for the user: what failed and the system's reason.
    TsString errorText() const;

private:
    bool fail(TsPalWriteError error, int err);
    bool flush();
    int m_fd = -1;
    bool m_unnamed = false;
    std::string m_target;
    std::string m_folder;
    std::string m_tempName;
    unsigned m_mode = 0;
    std::string m_buffer;
    std::int64_t m_written = 0;
    TsPalWriteError m_error = TsPalWriteError::None;
    int m_errno = 0;
};
bool tsPalWriteFileAtomic(const TsString& path, std::string_view bytes, TsString* errorText = nullptr,
                          TsPalLinkPolicy links = TsPalLinkPolicy::WriteThrough);

// Failure seam of the writer, for tests (also when they run as root, whom permissions do not stop):
// the next `count` writes (-1: every one) fail at the stage with the error; a Write fault strikes once
// afterBytes bytes went out.
enum class TsPalWriteStage { Open, Write, Sync, Rename };
void tsPalInjectWriteFault(TsPalWriteStage stage, int err, int count = 1, std::int64_t afterBytes = 0);
void tsPalClearWriteFaults();
// Test seam: the writer does without unnamed files, as on a file system that has none.
void tsPalSetUnnamedTempFilesEnabled(bool enabled);

// The canonical absolute path (links resolved), empty when it does not exist.
TsString tsPalCanonicalPath(const TsString& path);
// The absolute, lexically normal form of a path (links kept, the file need not exist); the path
// itself when the working folder cannot be read.
TsString tsPalAbsolutePath(const TsString& path);
// True when path lies inside folder (both canonical), or is that folder.
bool tsPalIsInside(const TsString& path, const TsString& folder);
