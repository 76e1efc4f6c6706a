/*
 * Opens one descriptor, checks it before any byte is read, then hands out pieces until the end, a
 * failure or the size bound. open() resets the count and the error; close() leaves both, so they
 * can still be asked for afterwards.
 */
#include "host/pal/filereader.h"

#include "host/pal/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

TsPalFileReader::~TsPalFileReader() { close(); }

bool TsPalFileReader::open(const TsString& path, std::size_t maxBytes) {
    close();
    m_limit = maxBytes;
    m_read = 0;
    m_errno = 0;
    if (path.isEmpty()) {
        m_errno = ENOENT;
        return false;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    m_fd = ::open(tsPalNativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_errno = errno;
        return false;
    }
    struct stat st;
    // Tested on the open descriptor, not the path, so the file checked is the file read.
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) m_errno = EINVAL;
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) m_errno = EFBIG;
    if (m_errno != 0) {
        close();
        return false;
    }
    return true;
}

bool TsPalFileReader::read(std::string& out, std::size_t maxPiece) {
    out.clear();
    if (m_fd < 0) return false;
    out.resize(maxPiece);
    for (;;) {
        ssize_t n = ::read(m_fd, out.data(), maxPiece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) m_errno = errno;
        else if (m_read + static_cast<std::size_t>(n) > m_limit) m_errno = EFBIG;  // it grew meanwhile
        // A read of 0 without an error is the end. With a limit of 100 and 90 read, a piece of 20
        // fails and bytesRead() stays 90.
        if (n <= 0 || m_errno != 0) {
            out.clear();
            return false;
        }
        out.resize(static_cast<std::size_t>(n));
        m_read += static_cast<std::size_t>(n);
        return true;
    }
}

void TsPalFileReader::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
