// Validation of the recent list: entries of files that are gone or no longer define their block,
// and of blocks erased from open drawings, are dropped. A drawing whose examination ended the host
// is remembered in "LastCrashedRecentDrawing" and not examined again.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/dwgstrings.h"
#include "host/pal/fs.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_list_state.h"
#include "tsblock/recent/recent_registry_store.h"

#include <map>
#include <set>

namespace {

const TsString kLastCrashedRecentDrawing(u"LastCrashedRecentDrawing");

// The block names read from drawing files, by file; names and paths compared exactly.
using DrawingBlockNameCache = std::map<TsString, std::set<TsString>>;

DrawingBlockNameCache& drawingBlockNameCache() {
    static DrawingBlockNameCache cache;
    return cache;
}

// Collects the block names a drawing file's strings hold.
class TsHsBlockNameNotifier : public TsHsObjStringNotifier {
public:
    explicit TsHsBlockNameNotifier(bool includeAnonymous) : m_includeAnonymous(includeAnonymous) {}
    void stringFound(const TsString& text, int kind, std::uint64_t, int) override {
        if (kind != TsHsStringKind::BlockName || text.isEmpty()) return;
        if (!m_includeAnonymous && text[0] == u'*') return;
        m_names.insert(text);
    }
    std::set<TsString>& names() { return m_names; }

private:
    std::set<TsString> m_names;
    bool m_includeAnonymous;
};

void forgetDrawingBlockNames(DrawingBlockNameCache& cache, const TsString& path) { cache.erase(path); }

bool readDrawingBlockNames(DrawingBlockNameCache& cache, const TsString& path) {
    forgetDrawingBlockNames(cache, path);
    TsHsBlockNameNotifier notifier(false);
    if (!TsHsUtil::readDwgStrings(path, &notifier)) return false;
    cache[path] = std::move(notifier.names());
    return true;
}

bool cachedDrawingHasBlock(const DrawingBlockNameCache& cache, const TsString& path, const TsString& name) {
    auto it = cache.find(path);
    return it != cache.end() && it->second.count(name) != 0;
}

bool drawingFileHasBlock(const TsString& path, const TsString& name) {
    TsDbReuseableDatabasePtr db(path);
    if (!db) return false;
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    TsDbObjectId id;
    return table && table->getAt(name, id) == Tsro::eOk;
}

}  // namespace

size_t drawingBlockNameCacheSize() { return drawingBlockNameCache().size(); }
void clearDrawingBlockNameCache() { drawingBlockNameCache().clear(); }

bool recentBlockSourceExists(const TsString& path, const TsString& name) {
    TsDbDatabase* db = nullptr;
    if (TsApDocument* doc = TsContentUtils::getDocument(path)) db = doc->database();
    else db = TsDbSideDbPool::pool().getDb(path, TsDbSideDbPool::kOpenedAsSideDb);
    if (db) {
        TsDbObjectId id = findBlockIdByName(name, db, true);
        return !id.isNull() && !id.isErased();
    }
    DrawingBlockNameCache& cache = drawingBlockNameCache();
    if (cache.count(path)) return cachedDrawingHasBlock(cache, path, name);
    // The path comes from the settings store: only a regular file can define a block, and nothing
    // else is read or opened (a FIFO or a device could keep the host waiting).
    if (!tsPalIsFile(path)) return false;
    if (readDrawingBlockNames(cache, path)) return cachedDrawingHasBlock(cache, path, name);
    return drawingFileHasBlock(path, name);
}

// ---- the crash guard ----

void TsContentRecentBlockList::setLastCrashedRecentDrawingFile(const TsString& path) {
    TsPalisadeUIRegistryUtils::write(kLastCrashedRecentDrawing, path);
}

void TsContentRecentBlockList::resetLastCrashedRecentDrawingFile() { setLastCrashedRecentDrawingFile(TsString()); }

TsString TsContentRecentBlockList::getLastCrashedRecentDrawingFile() {
    TsString path;
    return TsPalisadeUIRegistryUtils::read(kLastCrashedRecentDrawing, path) ? path : TsString();
}

// ---- the filters ----

void TsContentRecentBlockList::filterInvalidRegistryRecentBlocks(TsContentRecentBlocks& list) {
    TsContentRecentBlocks all;
    all.swap(list);
    TsContentRecentBlocks dropped;
    const TsString crashed = getLastCrashedRecentDrawingFile();
    if (!crashed.isEmpty()) resetLastCrashedRecentDrawingFile();
    // The guard's key is found once for the whole check; each write is then one of the store's.
    const TsString guardKey = buildPalisadeProfileKeyPath();
    auto guard = [&](const TsString& path) {
        if (!guardKey.isEmpty())
            TsPalisadeRepository::instance_currentUser()->writeString(guardKey, kLastCrashedRecentDrawing, path);
    };
    TsString previous;
    for (TsContentRecentBlock& x : all) {
        const TsString path = x.filePath();
        // While a drawing is examined its path stands in the guard: should the examination end
        // the host, the next start drops the drawing's entries without touching the file.
        const bool another = !path.equalsNoCase(previous);
        if (another) guard(path);
        const bool drop = path.equalsNoCase(crashed) || !TsContentUtils::FindFile(path.c_str()) ||
                          (!x.blockName().isEmpty() && !recentBlockSourceExists(path, x.blockName()));
        (drop ? dropped : list).push_back(std::move(x));
        if (another) guard(TsString());
        previous = path;
    }
    if (!dropped.empty()) saveRecentBlockListToRegistry(list);
    for (const TsContentRecentBlock& x : dropped) removeFromInMemoryRecentBlockList(x, tsdbWorkingDatabase());
}

void TsContentRecentBlockList::filterInvalidCurDwgRecentBlocks() {
    if (!m_db) return;
    TsContentRecentBlocks& own = getDwgRecentBlocks(m_db);
    std::erase_if(own, [](const TsContentRecentBlock& x) {
        const TsDbObjectId id = x.blockId();
        if (id.isNull()) return false;
        if (id.isErased() || !id.isValid()) return true;
        const TsString name = TsContentUtils::getBlockName(id);
        return name.isEmpty() || !(x.blockName().isEmpty() || x.blockName().equalsNoCase(name));
    });
}

void TsContentRecentBlockList::removeInvalidItemsFromCurDwgRecentBlockList(TsDbDatabase* db) {
    if (!db) return;
    TsDbObjectIdArray ids;
    TsContentUtils::BlockFilterConditions conditions;
    conditions.setExcludeReservedBlocks(true);
    TsContentUtils::getDwgBlocksWithFilter(db, TsString(), ids, conditions);
    bool removed = false;
    for (TsDbObjectId id : ids)
        if (!id.isValid() || id.isErased()) removed = removeFromDwgRecentBlockList(id) || removed;
    if (removed) markRecentListChanged();
}
