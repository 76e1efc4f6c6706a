/*
 * Finds block definitions by name through a map per database and falls back on the drawing when
 * the map has no live answer. findBlockIdByName tries the map, drops a dead id it meets there,
 * then either enters the whole block table or asks for the one name. findModelSpaceBlockId shares
 * the same map under a fixed key. The maps live in gHolder, so a reference from getBlockNameMap
 * must not be used after destroy().
 */
#include "tsblock/content/block_names_data_manager.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "tsblock/content/block_record_reader.h"
#include "tsblock/content/content_utils.h"

#include <algorithm>

namespace {

using Holder = TsDbDatabaseData<TsDwgBlockNamesDataManager::BlockNameToIdMap>;
std::unique_ptr<Holder> gHolder;

const TsString kModelSpaceKey = u"*Model_Space";

// Looks at the object behind the id without opening it, so the test does not depend on who has the
// record open.
bool isLiveBlock(TsDbObjectId id) {
    auto* btr = TsDbBlockTableRecord::cast(id.object());
    return btr && !btr->isErased();
}

}  // namespace

bool TsDwgBlockNamesDataManager::BlockNameToIdMapComparator::operator()(const TsString& a, const TsString& b) const {
    // Keys are stored lowered, so most units compare equal as they are; only units that differ
    // are folded. The order is that of the folded texts.
    auto fold = [](char16_t c) -> char16_t {
        if (c < 128) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        return tsFoldCase(c);
    };
    const size_t n = std::min(a.length(), b.length());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (x == y) continue;
        x = fold(x);
        y = fold(y);
        if (x != y) return x < y;
    }
    // When one name begins the other, the shorter sorts first: "door" before "door2". For "Door"
    // and "DOOR" neither is less, so the map treats them as one key.
    return a.length() < b.length();
}

TsDwgBlockNamesDataManager::BlockNameToIdMap& TsDwgBlockNamesDataManager::getBlockNameMap(TsDbDatabase* db) {
    return tsDbDatabaseDataOf(gHolder).getData(db);
}

void TsDwgBlockNamesDataManager::insertRecordName(TsDbObjectId blockId, BlockNameToIdMap& map) {
    // Also inside the notice of a record being appended, which its maker holds open for write.
    TsBlockRecordReader btr(blockId, false);
    if (!btr) return;
    const TsString& name = btr->getName();
    if (blockId.isNull() || name.isEmpty()) return;
    map.insert_or_assign(name.toLower(), blockId);
}

void TsDwgBlockNamesDataManager::rebuildBlockNameMap(TsDbDatabase* db) {
    TsDbBlockTable* table = nullptr;
    if (!db || db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return;
    BlockNameToIdMap& map = getBlockNameMap(db);
    for (auto it = table->newIterator(true, true); !it->done(); it->step()) {
        TsDbObjectId id;
        if (it->getRecordId(id) == Tsro::eOk) insertRecordName(id, map);
    }
    table->close();
}

bool TsDwgBlockNamesDataManager::exists() { return gHolder != nullptr; }

void TsDwgBlockNamesDataManager::destroy() { gHolder.reset(); }

TsDbObjectId findBlockIdByName(const TsString& name, TsDbDatabase* db, bool rebuild) {
    if (!db || name.isEmpty()) return TsDbObjectId();
    const TsString key = name.toLower();
    auto& map = TsDwgBlockNamesDataManager::getBlockNameMap(db);
    if (auto it = map.find(key); it != map.end()) {
        // A definition an undo took away (or erased since) is no answer: it is looked up again.
        if (isLiveBlock(it->second)) return it->second;
        map.erase(it);
    }
    if (!rebuild) {
        TsDbObjectIdArray ids;
        TsContentUtils::getDwgBlocksWithFilter(db, name, ids, TsContentUtils::BlockFilterConditions());
        TsDbObjectId id = ids.empty() ? TsDbObjectId() : ids.front();
        if (!id.isNull()) map[key] = id;
        return id;
    }
    // The map reference taken above stays good, as the rebuild adds to the same map. The id is
    // tested again because the rebuild leaves entries of vanished names in place.
    TsDwgBlockNamesDataManager::rebuildBlockNameMap(db);
    auto it = map.find(key);
    return it == map.end() || !isLiveBlock(it->second) ? TsDbObjectId() : it->second;
}

TsDbObjectId findModelSpaceBlockId(TsDbDatabase* db) {
    if (!db) return TsDbObjectId();
    auto& map = TsDwgBlockNamesDataManager::getBlockNameMap(db);
    // The mixed-case key also finds an entry that insertRecordName stored lowered, because the
    // comparator folds case.
    if (auto it = map.find(kModelSpaceKey); it != map.end()) return it->second;
    TsDbBlockTable* table = nullptr;
    if (db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return TsDbObjectId();
    TsDbObjectId id;
    Tsro::ErrorStatus es = table->getAt(kModelSpaceKey, id, false);
    table->close();
    if (es != Tsro::eOk || id.isNull()) return TsDbObjectId();
    map[kModelSpaceKey] = id;
    return id;
}

void eraseCachedBlockName(const TsString& name, TsDbDatabase* db) {
    if (!db) return;
    // The name needs no lowering here, for the same comparator does the search.
    TsDwgBlockNamesDataManager::getBlockNameMap(db).erase(name);
}
