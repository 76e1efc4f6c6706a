// Reading files with a bound and writing them whole or not at all.

#include "host/pal/fs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Reads files up to a size limit and replaces files by way of a temporary one in the same folder.
// A TsPalAtomicFile is used in the order open, write, commit: open settles the real target, its
// mode and the temporary file, write gathers bytes that flush hands to the system, and commit
// syncs the data and renames it over the target. A failing step goes through fail(), which drops
// the temporary file and keeps the error for errorText(). Faults injected into a shared list can
// make chosen stages fail.
std::int64_t nanos(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// A positive count is the number of times the fault still strikes; zero or less lets it strike
// until the list is cleared. afterBytes matters only at the Write stage.
struct Fault {
    TsPalWriteStage stage;
    int err;
    int count;
    std::int64_t afterBytes;
};
std::vector<Fault>& faults() {
    static std::vector<Fault> f;
    return f;
}
// When false, open skips O_TMPFILE and takes the path with a named temporary file.
bool g_unnamedEnabled = true;

// The error an injected fault gives at this stage, or 0.
int takeFault(TsPalWriteStage stage, std::int64_t bytesSoFar = 0) {
    for (auto it = faults().begin(); it != faults().end(); ++it) {
        // The first match in order of injection wins. With afterBytes 100, a write that would
        // bring the total to 50 passes and one that would bring it to 100 fails.
        if (it->stage != stage || (stage == TsPalWriteStage::Write && bytesSoFar < it->afterBytes)) continue;
        // Copied first, because erasing the entry invalidates the iterator.
        int err = it->err;
        if (it->count > 0 && --it->count == 0) faults().erase(it);
        return err;
    }
    return 0;
}

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows a chain of links to the path that is finally written; empty when the chain loops.
std::string resolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that does not exist ends the chain too, so a link to a missing file yields the
        // place where that file will be created.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // Some file systems report a link size of 0, hence PATH_MAX. readlink adds no terminator,
        // so the text is built from the count it returns.
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) return path;
        std::string to(buf.data(), static_cast<size_t>(n));
        // A relative link counts from the folder of the link: "/a/l" pointing to "../b" becomes
        // "/a/../b".
        path = (!to.empty() && to[0] == '/') ? to : parentOf(path) + "/" + to;
    }
    errno = ELOOP;
    return std::string();
}

// Six characters from 36. They need not be unique, since both users of the name try again when it
// is taken; that also makes the process id and counter good enough when getrandom fails.
std::string randomSuffix() {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        std::uint64_t v = static_cast<std::uint64_t>(getpid()) * 2654435761u + ++counter;
        std::memcpy(bytes, &v, sizeof bytes);
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (unsigned char b : bytes) s.push_back(digits[b % 36]);
    return s;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The mode is not compared; a change of mode shows in changeTime.
bool TsPalFileVersion::operator==(const TsPalFileVersion& o) const {
    return exists == o.exists && isRegular == o.isRegular && isFolder == o.isFolder && device == o.device &&
           inode == o.inode && size == o.size && writeTime == o.writeTime && changeTime == o.changeTime;
}

TsPalFileVersion tsPalFileVersion(const TsString& path) {
    TsPalFileVersion v;
    struct stat st;
    // stat follows links, so the version describes the file a link leads to. A failure returns the
    // default version.
    if (path.isEmpty() || stat(tsPalNativePath(path).c_str(), &st) != 0) return v;
    v.exists = true;
    v.isRegular = S_ISREG(st.st_mode);
    v.isFolder = S_ISDIR(st.st_mode);
    v.device = static_cast<std::uint64_t>(st.st_dev);
    v.inode = static_cast<std::uint64_t>(st.st_ino);
    v.size = static_cast<std::int64_t>(st.st_size);
    // Kept in nanoseconds to tell apart writes within one second: 2 s and 5 ns give 2000000005.
    v.writeTime = nanos(st.st_mtim);
    v.changeTime = nanos(st.st_ctim);
    v.mode = st.st_mode & 07777;
    return v;
}

bool tsPalReadFile(const TsString& path, std::string& bytes, std::size_t maxBytes, int* errnoOut) {
    bytes.clear();
    // Empties the bytes on failure, so a caller does not get part of a file.
    auto fail = [&](int err) {
        bytes.clear();
        if (errnoOut) *errnoOut = err;
        return false;
    };
    if (errnoOut) *errnoOut = 0;
    if (path.isEmpty()) return fail(ENOENT);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    int fd = ::open(tsPalNativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(errno);
    struct stat st;
    // Asked of the open descriptor, so the file checked is the one that is read even if the path
    // changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(EINVAL);
    }
    // Tested before the reserve below, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(EFBIG);
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved because close may overwrite errno.
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (n == 0) break;
        // With a bound of 100 and 90 bytes held, a read of 20 is refused before it is appended.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {  // it grew past the bound meanwhile
            ::close(fd);
            return fail(EFBIG);
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

TsPalAtomicFile::~TsPalAtomicFile() { abandon(); }

// err arrives by value, so the close and unlink in abandon cannot disturb it. m_target stays for
// errorText.
bool TsPalAtomicFile::fail(TsPalWriteError error, int err) {
    abandon();
    m_error = error;
    m_errno = err;
    return false;
}

// Can be called in any state and repeatedly. An unnamed file vanishes with its descriptor, a named
// one is unlinked, and after a successful commit nothing is left to do.
void TsPalAtomicFile::abandon() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.empty()) ::unlink(m_tempName.c_str());
    m_tempName.clear();
    m_buffer.clear();
}

bool TsPalAtomicFile::open(const TsString& target, unsigned newMode, TsPalLinkPolicy links) {
    abandon();
    m_error = TsPalWriteError::None;
    m_errno = 0;
    m_written = 0;
    m_target = tsPalNativePath(target);
    if (m_target.empty() || m_target.back() == '/') return fail(TsPalWriteError::InvalidPath, EINVAL);
    struct stat st;
    // True only when the target is a link now; the rename then replaces the link itself, and the
    // checks and mode of the file behind it are not used.
    bool replaceLink = links == TsPalLinkPolicy::Replace && lstat(m_target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!replaceLink) {
        std::string resolved = resolveLinks(m_target);
        if (resolved.empty()) return fail(TsPalWriteError::InvalidPath, ELOOP);
        m_target = resolved;
    }
    // The temporary file goes here because rename cannot cross file systems.
    m_folder = parentOf(m_target);

    if (!replaceLink && stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail(TsPalWriteError::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        // A read-only file stays as it is, for every user: its mode says so, whoever could override it.
        if ((st.st_mode & 0222) == 0 || access(m_target.c_str(), W_OK) != 0) return fail(TsPalWriteError::ReadOnly, EACCES);
        m_mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A new file asked for
        // with 0666 under mask 022 gets 0644.
        mode_t mask = umask(0);
        umask(mask);
        m_mode = newMode & 0777 & ~mask;
    }

    if (int err = takeFault(TsPalWriteStage::Open)) return fail(TsPalWriteError::Open, err);
#ifdef O_TMPFILE
    if (g_unnamedEnabled) {
        // Having no name, this file leaves nothing behind if the process dies. It is private until
        // commit sets the mode.
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
        // EOPNOTSUPP, EISDIR and EINVAL can mean that O_TMPFILE is not supported here, so the
        // named file below is tried; a missing folder ends the attempt.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return fail(TsPalWriteError::Open, errno);
        if (errno == ENOENT) return fail(TsPalWriteError::Open, ENOENT);
    }
#endif
    m_unnamed = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = m_folder + "/." + baseName(m_target) + ".tswrite-" + randomSuffix();
        // O_EXCL makes sure the file is new; a name already taken gives EEXIST and another suffix
        // is tried.
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST) return fail(TsPalWriteError::Open, errno);
    }
    return fail(TsPalWriteError::Open, EEXIST);
}

bool TsPalAtomicFile::flush() {
    size_t done = 0;
    while (done < m_buffer.size()) {
        // The fault is asked about the total this write would reach: 100 written and 50 waiting
        // give 150.
        if (int err = takeFault(TsPalWriteStage::Write, m_written + static_cast<std::int64_t>(m_buffer.size() - done)))
            return fail(TsPalWriteError::Write, err);
        ssize_t w = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(TsPalWriteError::Write, errno);
        }
        // The system may take only part of the data, so the loop goes on from where it stopped.
        done += static_cast<size_t>(w);
        m_written += w;
    }
    m_buffer.clear();
    return true;
}

bool TsPalAtomicFile::write(const void* data, std::size_t n) {
    // After a failure the descriptor is gone, so later calls return false and the first error
    // stays recorded.
    if (m_fd < 0) return false;
    m_buffer.append(static_cast<const char*>(data), n);
    // Bytes are held until 1 MiB has gathered, so a full disk may show only at a later write or in
    // commit.
    return m_buffer.size() < (std::size_t(1) << 20) || flush();
}

bool TsPalAtomicFile::commit() {
    if (m_fd < 0) return false;
    if (!flush()) return false;
    // EPERM is passed over, so a mode that cannot be set does not stop the write.
    if (fchmod(m_fd, m_mode) != 0 && errno != EPERM) return fail(TsPalWriteError::Write, errno);
    int err = takeFault(TsPalWriteStage::Sync);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (err || fsync(m_fd) != 0) return fail(TsPalWriteError::Sync, err ? err : errno);
    if (m_unnamed) {
        // Give the unnamed file a name no one else can have taken, then move it over the target.
        std::string procPath = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 100 && m_tempName.empty(); ++attempt) {
            std::string name = m_folder + "/." + baseName(m_target) + ".tswrite-" + randomSuffix();
            // AT_SYMLINK_FOLLOW links the open file behind the /proc entry, not the entry itself.
            // Once m_tempName is set, a later failure unlinks it.
            if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) m_tempName = name;
            else if (errno != EEXIST) return fail(TsPalWriteError::Rename, errno);
        }
        if (m_tempName.empty()) return fail(TsPalWriteError::Rename, EEXIST);
    }
    err = takeFault(TsPalWriteStage::Rename);
    if (err || ::rename(m_tempName.c_str(), m_target.c_str()) != 0) return fail(TsPalWriteError::Rename, err ? err : errno);
    // The name is gone after the rename; cleared, it cannot make abandon unlink a file created
    // under it later.
    m_tempName.clear();
    ::close(m_fd);
    m_fd = -1;
    // The rename itself reaches the disk with the folder.
    int dir = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to sync the folder is not reported, because the target has already been replaced.
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

TsString TsPalAtomicFile::errorText() const {
    const char* what = "";
    switch (m_error) {
    case TsPalWriteError::None: return TsString();
    case TsPalWriteError::InvalidPath: what = "is not a file name that can be written"; break;
    case TsPalWriteError::ReadOnly: what = "is read-only"; break;
    case TsPalWriteError::NotAFile: what = "is not a regular file"; break;
    case TsPalWriteError::Open: what = "could not be created"; break;
    case TsPalWriteError::Write: what = "could not be written"; break;
    case TsPalWriteError::Sync: what = "could not be written to the disk"; break;
    case TsPalWriteError::Rename: what = "could not be replaced"; break;
    }
    // Gives, for example, "/d/a.txt" is read-only: Permission denied. When links are followed, the
    // path is the resolved one.
    std::string text = "\"" + m_target + "\" " + what;
    if (m_errno) text += std::string(": ") + std::strerror(m_errno);
    return tsPalPathFromNative(text);
}

bool tsPalWriteFileAtomic(const TsString& path, std::string_view bytes, TsString* errorText, TsPalLinkPolicy links) {
    TsPalAtomicFile f;
    // Stops at the first step that fails; the destructor of f removes what is left.
    bool ok = f.open(path, 0666, links) && f.write(bytes) && f.commit();
    if (!ok && errorText) *errorText = f.errorText();
    return ok;
}

void tsPalInjectWriteFault(TsPalWriteStage stage, int err, int count, std::int64_t afterBytes) {
    faults().push_back(Fault{stage, err, count, afterBytes});
}
void tsPalClearWriteFaults() { faults().clear(); }
void tsPalSetUnnamedTempFilesEnabled(bool enabled) { g_unnamedEnabled = enabled; }
