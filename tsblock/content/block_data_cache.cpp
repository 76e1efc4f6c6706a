/*
 * Answers a block's palette questions from a process-wide cache and reads the drawing only on a
 * miss. The question methods go through lookupCacheData, which builds a key, asks the cache, and
 * otherwise opens the drawing, works out all the flags together and stores them for the next
 * question. The cache keeps two structures in step: m_files holds the entries, m_recency the same
 * paths in order of use, so a path has to enter and leave both together.
 */
#include "tsblock/content/block_data_cache.h"

#include "host/db/database.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_tree.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/content/reuseable_database_ptr.h"

#include <algorithm>

// ---- the cache ----

TsContentBlockDataCache::TsContentBlockDataCache() {
    // With a list count of 5 the cache holds 55 files. The count is read once, here; a later
    // change takes effect only through setCapacity.
    setCapacity(TsContentUtils::getBlockMRUListCount() + 50);
}

TsContentBlockDataCache& tsBlockDataCacheInstance() {
    static TsContentBlockDataCache cache;
    return cache;
}

void TsContentBlockDataCache::setCapacity(int files) {
    // A request of 0 or -3 becomes 1. Lowering the bound evicts at once: going from 55 to 52 with
    // 54 files cached drops two.
    m_capacity = std::max(files, 1);
    evictToCapacity();
}

// Moves the path to the back, the most recent end. A path not yet listed is appended too, so the
// callers here first make sure that m_files has it.
void TsContentBlockDataCache::touchFile(const TsString& filePath) {
    auto it = std::find(m_recency.begin(), m_recency.end(), filePath);
    if (it != m_recency.end()) m_recency.erase(it);
    m_recency.push_back(filePath);
}

void TsContentBlockDataCache::evictToCapacity() {
    while (m_recency.size() > static_cast<size_t>(m_capacity)) {
        // The front string is the key for this erase, so it must be popped afterwards.
        m_files.erase(m_recency.front());
        m_recency.pop_front();
    }
}

void TsContentBlockDataCache::eraseBlockEntries(FileEntries& entries, const TsString& blockName) {
    // Keys sort by name, then time, so the smallest possible time finds the block's first entry.
    // With ("A", 5), ("A", 9), ("B", 1), erasing "A" removes two entries and stops at "B".
    auto it = entries.lower_bound({blockName, INT64_MIN});
    while (it != entries.end() && it->first.first == blockName) it = entries.erase(it);
}

bool TsContentBlockDataCache::lookup(const CacheKey& key, CacheData& data) {
    data = CacheData();
    auto file = m_files.find(key.filePath);
    if (file == m_files.end()) return false;
    touchFile(key.filePath);
    auto entry = file->second->find({key.blockName, key.modifyTime});
    // An entry of another file version stays in place; the insert that follows the miss replaces
    // it.
    if (entry == file->second->end() || !(entry->second.fileVersion == key.fileVersion)) return false;
    data = entry->second.data;
    return true;
}

void TsContentBlockDataCache::insert(const CacheKey& key, const CacheData& data) {
    auto file = m_files.find(key.filePath);
    if (file != m_files.end()) {
        touchFile(key.filePath);
        eraseBlockEntries(*file->second, key.blockName);
    } else {
        // The iterator survives the eviction below, because erasing other elements of a std::map
        // does not invalidate it.
        file = m_files.emplace(key.filePath, std::make_unique<FileEntries>()).first;
        m_recency.push_back(key.filePath);
        evictToCapacity();  // the capacity of at least 1 keeps this file
    }
    (*file->second)[{key.blockName, key.modifyTime}] = Entry{key.fileVersion, data};
}

void TsContentBlockDataCache::remove(const CacheKey& key) {
    auto file = m_files.find(key.filePath);
    if (file == m_files.end()) return;
    touchFile(key.filePath);
    eraseBlockEntries(*file->second, key.blockName);
    if (!file->second->empty()) return;
    m_files.erase(file);
    // The path is certain to be found, since touchFile has just put it at the back.
    m_recency.erase(std::find(m_recency.begin(), m_recency.end(), key.filePath));
}

// ---- the blocks' questions ----

namespace {

TsContentBlockDataCache::CacheData computeBlockData(TsDbObjectId id) {
    TsContentBlockDataCache::CacheData data;
    data.dynamic = TsContentUtils::isDynamicBlock(id);
    data.annotative = TsContentUtils::isAnnotativeBlock(id);
    data.explodable = TsContentUtils::isExplodableBlock(id);
    data.uniformScale = TsContentUtils::isScaleUniformBlock(id);
    data.insUnits = TsContentUtils::blockInsUnit(id);
    return data;
}

}  // namespace

bool TsContentBlock::blockDataCacheKey(const TsString& filePath, const TsString& blockName,
                                       TsContentBlockDataCache::CacheKey& key) {
    // The modify time is asked for with the path as given, before an empty path is replaced by the
    // working drawing's file name.
    key = TsContentBlockDataCache::CacheKey{filePath, blockName, TsContentUtils::getBlockModifyTime(filePath, blockName)};
    if (key.filePath.isEmpty()) {
        // A block of the working drawing: without one there is nothing to answer from.
        TsDbDatabase* working = tsdbWorkingDatabase();
        if (!working) return false;
        key.filePath = TsContentUtils::getDatabaseFileName(working);
        return true;
    }
    if (!TsContentUtils::getDocument(filePath)) key.fileVersion = TsFileModTime::getFileVersion(filePath);
    return true;
}

template <class T>
T TsContentBlock::lookupCacheData(const std::function<T(const TsContentBlockDataCache::CacheData&)>& select) const {
    TsContentBlockDataCache::CacheKey key;
    if (!blockDataCacheKey(m_filePath, m_blockName, key)) return select(TsContentBlockDataCache::CacheData());
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    TsContentBlockDataCache::CacheData data;
    if (cache.lookup(key, data)) return select(data);

    TsDbReuseableDatabasePtr db(m_filePath);
    // Failures return the defaults without storing them, so the next question tries the drawing
    // again.
    if (!db) return select(TsContentBlockDataCache::CacheData());
    TsDbObjectId id = m_blockName.isEmpty() ? findModelSpaceBlockId(db.get()) : findBlockIdByName(m_blockName, db.get(), true);
    if (!id.isAlive()) return select(TsContentBlockDataCache::CacheData());
    // For a drawing as a whole, the annotative flag and the units come from the database, not from
    // its model-space record.
    if (m_blockName.isEmpty()) {
        data.dynamic = TsContentUtils::isDynamicBlock(id);
        data.annotative = db->annotativeDwg();
        data.explodable = TsContentUtils::isExplodableBlock(id);
        data.uniformScale = TsContentUtils::isScaleUniformBlock(id);
        data.insUnits = db->insunits();
    } else {
        data = computeBlockData(id);
    }
    cache.insert(key, data);
    return select(data);
}

void TsContentBlock::fillBlockDataCache(const TsContentBlockDataCache::CacheKey& key, TsDbObjectId blockId) {
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    TsContentBlockDataCache::CacheData data;
    if (cache.lookup(key, data) || !blockId.isAlive()) return;
    cache.insert(key, computeBlockData(blockId));
}

bool TsContentBlock::isDynamic() const {
    return lookupCacheData<bool>([](const TsContentBlockDataCache::CacheData& d) { return d.dynamic; });
}

bool TsContentBlock::isAnnotative() const {
    return lookupCacheData<bool>([](const TsContentBlockDataCache::CacheData& d) { return d.annotative; });
}

bool TsContentBlock::explodable() const {
    return lookupCacheData<bool>([](const TsContentBlockDataCache::CacheData& d) { return d.explodable; });
}

bool TsContentBlock::uniformScale() const {
    return lookupCacheData<bool>([](const TsContentBlockDataCache::CacheData& d) { return d.uniformScale; });
}

TsDb::UnitsValue TsContentBlock::insunits() const {
    return lookupCacheData<TsDb::UnitsValue>([](const TsContentBlockDataCache::CacheData& d) { return d.insUnits; });
}
