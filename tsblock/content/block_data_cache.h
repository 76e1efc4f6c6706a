#pragma once
// The palette flags of blocks (dynamic, annotative, explodable, uniform scale, insertion units),
// cached per drawing file and keyed by the block's modify time, so that a changed block is never
// answered from an old entry. The cache keeps a bounded number of files (BLOCKMRULIST + 50) and
// drops the least recently used file with all its blocks.

#include "host/base/tsstring.h"
#include "host/db/object.h"
#include "host/pal/fs.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>

class TsContentBlockDataCache {
public:
    struct CacheKey {
        CacheKey() = default;
        CacheKey(TsString file, TsString block, std::int64_t time, TsPalFileVersion version = TsPalFileVersion())
            : filePath(std::move(file)), blockName(std::move(block)), modifyTime(time), fileVersion(version) {}
        TsString filePath;          // for a block of the working drawing, that drawing's file name
        TsString blockName;         // empty for the drawing as a whole
        std::int64_t modifyTime = 0;
        // The version of the file the data was read from; none for a drawing open as a document
        // (its blocks' modify times tell its changes). A rewrite within one tick of the clock keeps
        // the time but never the version.
        TsPalFileVersion fileVersion;
    };
    struct CacheData {
        bool dynamic = false;
        bool annotative = false;
        bool explodable = false;
        bool uniformScale = false;
        TsDb::UnitsValue insUnits = TsDb::kUnitsUndefined;
        bool operator==(const CacheData&) const = default;
    };
    struct Entry {
        TsPalFileVersion fileVersion;
        CacheData data;
    };
    // Blocks of one file by (name, modify time); names compared case-sensitively.
    using FileEntries = std::map<std::pair<TsString, std::int64_t>, Entry>;

    TsContentBlockDataCache();

    // A hit on the file (even without the block) makes it the most recently used. An entry of
    // another version of the file is a miss.
    bool lookup(const CacheKey& key, CacheData& data);
    // Stores the block's data, replacing its entries of other modify times.
    void insert(const CacheKey& key, const CacheData& data);
    // Drops every entry of the key's block name in its file (the time is not looked at); a file
    // left without entries leaves the cache.
    void remove(const CacheKey& key);
    void evictToCapacity();
    void touchFile(const TsString& filePath);
    static void eraseBlockEntries(FileEntries& entries, const TsString& blockName);

    // The number of files kept; at least 1, so that an insert never evicts its own file.
    int capacity() const { return m_capacity; }
    // Sets the bound (as BLOCKMRULIST + 50 does) and evicts down to it.
    void setCapacity(int files);
    size_t fileCount() const { return m_files.size(); }
    // The cached files, least recently used first.
    const std::deque<TsString>& recency() const { return m_recency; }

private:
    std::map<TsString, std::unique_ptr<FileEntries>> m_files;
    std::deque<TsString> m_recency;
    int m_capacity = 1;
};

// The process-wide cache, made on first use with the capacity BLOCKMRULIST + 50.
TsContentBlockDataCache& tsBlockDataCacheInstance();
