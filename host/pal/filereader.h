#pragma once
// Reading a file piece by piece, for readers that stop as soon as they have what they need. Only
// regular files are read (a folder, FIFO, device or socket is refused without waiting on it), and
// never more than a bound.

#include "host/base/tsstring.h"

#include <cstddef>
#include <string>

class TsPalFileReader {
public:
    TsPalFileReader() = default;
    ~TsPalFileReader();
    TsPalFileReader(const TsPalFileReader&) = delete;
    TsPalFileReader& operator=(const TsPalFileReader&) = delete;

    // False, with the system's reason in error(), when the file cannot be opened: EINVAL when it
    // is not a regular file, EFBIG when it is larger than maxBytes.
    bool open(const TsString& path, std::size_t maxBytes);
    // The next piece (at most maxPiece bytes) in out; false at the end of the file or on a failure
    // (error() then says which; 0 at the end). A file that grows past the bound fails with EFBIG.
    bool read(std::string& out, std::size_t maxPiece = 65536);
    void close();
    int error() const { return m_errno; }
    std::size_t bytesRead() const { return m_read; }

private:
    int m_fd = -1;
    std::size_t m_limit = 0;
    std::size_t m_read = 0;
    int m_errno = 0;
};
