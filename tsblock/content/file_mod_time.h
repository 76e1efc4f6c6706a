#pragma once
// The last-write times of drawing files, read from the file system or, while a caching scope
// is open, from a cache filled on first use. Paths are cache keys exactly as given.
//
// A time alone does not tell two versions of a file apart: the file system's clock moves in ticks
// of some milliseconds, and other programs put old times back. What was derived from a file is
// therefore kept with the file's whole version (identity, size, write and change time, by one
// stat), which a save (a new file) or an edit in place always changes.

#include "host/base/tsstring.h"
#include "host/pal/fs.h"

#include <cstdint>

class TsFileModTime {
public:
    TsFileModTime() = default;
    TsFileModTime(const TsFileModTime&) = default;
    // Assignments do nothing: the class holds no data.
    TsFileModTime& operator=(const TsFileModTime&) { return *this; }
    TsFileModTime& operator=(TsFileModTime&&) { return *this; }

    // The file's last-write time (nanoseconds since 1970, at the platform's full resolution),
    // 0 when it cannot be read. Served from the cache while caching is on.
    static std::int64_t getFileModifyTime(const TsString& path);
    // Records a time for a path while caching is on (a writer that knows the new time).
    static void setFileModifyTime(const TsString& path, std::int64_t time);
    // The file's version, served from the cache alike; its write time is getFileModifyTime's.
    static TsPalFileVersion getFileVersion(const TsString& path);
    // Whether what was read at version `then` still stands at `now`: the same file, size and change
    // time, and write times at most one unit apart. A missing file matches nothing.
    static bool isSameVersion(const TsPalFileVersion& then, const TsPalFileVersion& now);
};

// Turns caching on for its lifetime. Scopes nest: the outermost one starts with an empty cache
// and empties it again when it ends.
class TsFileModTimeCacheEnabler {
public:
    TsFileModTimeCacheEnabler();
    virtual ~TsFileModTimeCacheEnabler();
    TsFileModTimeCacheEnabler(const TsFileModTimeCacheEnabler& other) : m_previous(other.m_previous) {}
    TsFileModTimeCacheEnabler& operator=(const TsFileModTimeCacheEnabler& other) {
        m_previous = other.m_previous;
        return *this;
    }
    static bool isFileModTimeCacheEnabled();

private:
    bool m_previous;  // the caching flag when this scope began
};
