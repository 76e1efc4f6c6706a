#pragma once
// The last-write times of drawing files, read from the file system or, while a caching scope
// is open, from a cache filled on first use. Paths are cache keys exactly as given.

#include "host/base/tsstring.h"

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
