/*
 * Keeps named objects of a drawing in dictionaries and works out the order in which a block's
 * entities are drawn. A dictionary maps keys to object ids; lookups and counts pass over erased
 * objects, though their entries can still sit in the map. The draw order table stores exceptions
 * only: an entity without an entry sorts by its own handle, and every move rebuilds the entries
 * from the full current order. The reference walks hand ids out for rewriting in place, so a
 * visitor can change what these objects hold. Changes go through assertWriteEnabled before a field
 * is touched.
 */
#include "host/db/dictionary.h"

#include "host/db/block.h"
#include "host/db/database.h"

#include <algorithm>
#include <unordered_map>

TS_RX_DEFINE_MEMBERS(TsDbDictionary, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbXrecord, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbSortentsTable, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbGeoData, TsDbObject)

const TsString TsDbSortentsTable::kDictionaryKey = u"TSRO_SORTENTS";
const TsString TsDbGeoData::kDictionaryKey = u"TSRO_GEOGRAPHICDATA";

// ---- dictionary ----

Tsro::ErrorStatus TsDbDictionary::getAt(const TsString& key, TsDbObjectId& id) const {
    id = TsDbObjectId();
    auto it = m_entries.find(key);
    // The entry of an erased object counts as absent here although it is still in the map, so
    // setAt can reuse its key.
    if (it == m_entries.end() || it->second.isErased() || !it->second.isValid()) return Tsro::eKeyNotFound;
    id = it->second;
    return Tsro::eOk;
}

bool TsDbDictionary::has(const TsString& key) const {
    TsDbObjectId id;
    return getAt(key, id) == Tsro::eOk;
}

// Searches by value, so the cost grows with the number of entries. An erased id is never found,
// even when an entry still holds it.
bool TsDbDictionary::has(TsDbObjectId id) const {
    for (auto& [key, value] : m_entries)
        if (value == id && !id.isErased()) return true;
    return false;
}

// Every refusal comes before the first change, so a failed call leaves the old entry and its
// object alone and hands back a null id.
Tsro::ErrorStatus TsDbDictionary::setAt(const TsString& key, TsDbObject* obj, TsDbObjectId& id) {
    id = TsDbObjectId();
    if (key.isEmpty() || !obj) return Tsro::eInvalidInput;
    if (obj->isDatabaseResident()) return Tsro::eAlreadyInDb;
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    if (!isWriteEnabled()) return Tsro::eNotOpenForWrite;
    TsDbObjectId old;
    // Only a live object needs erasing; an entry whose object is already erased fails this lookup
    // and is simply replaced below.
    if (getAt(key, old) == Tsro::eOk) {
        TsDbObjectPointer<TsDbObject> previous(old, TsDb::kForWrite);
        if (previous) previous->erase();
    }
    assertWriteEnabled();
    id = db->attach(obj, objectId());
    // Assigning through an existing key would keep the old spelling, since the map ignores case.
    // Erasing first lets "ABC" take the place of "Abc" as the stored key.
    m_entries.erase(key);
    m_entries[key] = id;
    // Fired last, so whoever is told about the object already finds it under its key.
    db->fireObjectAppended(obj);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbDictionary::remove(const TsString& key) {
    // Looks in the map itself rather than through getAt, so the leftover entry of an erased object
    // can be taken out too.
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return Tsro::eKeyNotFound;
    assertWriteEnabled();
    m_entries.erase(it);
    return Tsro::eOk;
}

// Unlike has(id), this does not test for erasure: the key of an erased object is still given while
// its entry remains.
TsString TsDbDictionary::nameAt(TsDbObjectId id) const {
    for (auto& [key, value] : m_entries)
        if (value == id) return key;
    return TsString();
}

size_t TsDbDictionary::numEntries() const {
    size_t n = 0;
    for (auto& [key, value] : m_entries)
        if (value.isAlive()) ++n;
    return n;
}

std::vector<std::pair<TsString, TsDbObjectId>> TsDbDictionary::entries() const {
    std::vector<std::pair<TsString, TsDbObjectId>> out;
    for (auto& [key, value] : m_entries)
        if (value.isAlive()) out.push_back({key, value});
    return out;
}

void TsDbDictionary::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    // The ids are passed as the map's own values, so a visitor that rewrites one changes the
    // entry. The keys stay as they are.
    for (auto& [key, value] : m_entries) visit(value, TsDb::ReferenceKind::HardOwner);
}

void TsDbDictionary::removeOwned(TsDbObjectId id) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->second == id) {
            // Erasing invalidates the iterator, so the loop has to end here; only the first entry
            // with this id goes.
            m_entries.erase(it);
            return;
        }
}

// ---- xrecord ----

Tsro::ErrorStatus TsDbXrecord::setData(const TsDbTypedValues& data) {
    // The whole list is checked before anything is stored. With codes 40, 102, 70 the second value
    // is refused and the earlier data stays complete.
    for (const TsDbTypedValue& v : data) {
        int c = v.code();
        if (c <= 0 || c >= 1000 || c == 5 || c == 100 || c == 102 || c == 105 || v.kind() == TsDbTypedValue::Kind::None)
            return Tsro::eInvalidInput;
    }
    assertWriteEnabled();
    m_data = data;
    return Tsro::eOk;
}

void TsDbXrecord::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    for (TsDbTypedValue& v : m_data)
        if (v.kind() == TsDbTypedValue::Kind::ObjectId) visit(v.objectIdRef(), TsDb::ReferenceKind::SoftPointer);
}

// ---- draw order ----

void TsDbSortentsTable::setBlockId(TsDbObjectId block) { assertWriteEnabled(); m_block = block; }

bool TsDbSortentsTable::sortAs(TsDbObjectId entity, TsDbHandle& handle) const {
    for (const Entry& e : m_entries)
        if (e.entity == entity) {
            // While the key object is valid its present handle counts; the stored number is the
            // fallback when it is not.
            handle = e.key.isValid() ? e.key.handle() : e.keyHandle;
            return true;
        }
    handle = entity.handle();
    return false;
}

Tsro::ErrorStatus TsDbSortentsTable::setSortAs(TsDbObjectId entity, TsDbHandle handle) {
    if (entity.isNull() || handle.isNull()) return Tsro::eInvalidInput;
    assertWriteEnabled();
    // The handle is looked up in the entity's database, and the number is stored beside the result
    // so that the order survives without a key object.
    TsDbObjectId key = entity.database() ? entity.database()->getObjectId(handle) : TsDbObjectId();
    for (Entry& e : m_entries)
        if (e.entity == entity) {
            e.key = key;
            e.keyHandle = handle;
            return Tsro::eOk;
        }
    m_entries.push_back(Entry{entity, key, handle});
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbSortentsTable::getFullDrawOrder(TsDbObjectIdArray& ids) const {
    auto* btr = TsDbBlockTableRecord::cast(m_block.object());
    if (!btr) return Tsro::eInvalidInput;
    std::unordered_map<TsDbObjectId, std::uint64_t> keys;
    // Collected once into a map, so that each entity below needs one lookup instead of a pass over
    // all entries.
    for (const Entry& e : m_entries) keys[e.entity] = (e.key.isValid() ? e.key.handle() : e.keyHandle).value();
    std::vector<std::pair<std::uint64_t, TsDbObjectId>> order;
    for (TsDbObjectId id : btr->entityIds()) {
        if (!id.isAlive()) continue;
        auto it = keys.find(id);
        order.push_back({it == keys.end() ? id.handle().value() : it->second, id});
    }
    // Two entities can share a key, for example when one is set to sort by the other's handle. The
    // stable sort then leaves them in the block's order.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The ids are appended; whatever the caller's array already held stays in front.
    for (auto& [key, id] : order) ids.push_back(id);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbSortentsTable::getRelativeDrawOrder(TsDbObjectIdArray& ids, bool) const {
    std::unordered_map<TsDbObjectId, std::uint64_t> keys;
    for (const Entry& e : m_entries) keys[e.entity] = (e.key.isValid() ? e.key.handle() : e.keyHandle).value();
    std::vector<std::pair<std::uint64_t, TsDbObjectId>> order;
    order.reserve(ids.size());
    for (TsDbObjectId id : ids) {
        auto it = keys.find(id);
        order.push_back({it == keys.end() ? id.handle().value() : it->second, id});
    }
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The sorted ids overwrite the given ones position by position. No id is dropped, not even an
    // erased one, so both lists have the same length.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = order[i].second;
    return Tsro::eOk;
}

// Shared by the three moves: where is 0 for top, 1 for bottom and 2 for above the target. Take
// handles 10, 11, 12 drawn in that order and move 10 to the top: the order becomes 11, 12, 10, and
// the entries say 11 sorts as 10, 12 as 11, and 10 as 12.
Tsro::ErrorStatus TsDbSortentsTable::reorder(const TsDbObjectIdArray& moved, int where, TsDbObjectId target) {
    TsDbObjectIdArray full;
    Tsro::ErrorStatus es = getFullDrawOrder(full);
    if (es != Tsro::eOk) return es;
    for (TsDbObjectId id : moved)
        if (std::find(full.begin(), full.end(), id) == full.end()) return Tsro::eInvalidInput;
    if (where == 2 && std::find(full.begin(), full.end(), target) == full.end()) return Tsro::eInvalidInput;
    // The order's keys are the entities' own handles, given out again in the new order.
    std::vector<std::uint64_t> keys;
    for (TsDbObjectId id : full) keys.push_back(id.handle().value());
    // Sorted ascending, the smallest handle goes to the entity drawn first. As handles are only
    // swapped among the block's live entities, no new values are needed.
    std::sort(keys.begin(), keys.end());
    TsDbObjectIdArray rest;
    for (TsDbObjectId id : full)
        if (std::find(moved.begin(), moved.end(), id) == moved.end()) rest.push_back(id);
    TsDbObjectIdArray order;
    if (where == 0) {  // top
        order = rest;
        order.insert(order.end(), moved.begin(), moved.end());
    } else if (where == 1) {  // bottom
        order = moved;
        order.insert(order.end(), rest.begin(), rest.end());
    } else {  // above the target
        // A target that is itself moved is not in rest, so the loop below would never reach the
        // place where the moved entities go in.
        if (std::find(moved.begin(), moved.end(), target) != moved.end()) return Tsro::eInvalidInput;
        for (TsDbObjectId id : rest) {
            order.push_back(id);
            if (id == target) order.insert(order.end(), moved.begin(), moved.end());
        }
    }
    assertWriteEnabled();
    // The old entries could be dropped only now, because getFullDrawOrder read them to build the
    // order.
    m_entries.clear();
    TsDbDatabase* db = database() ? database() : m_block.database();
    for (size_t i = 0; i < order.size(); ++i) {
        TsDbHandle key(keys[i]);
        // An entity that gets its own handle back needs no entry, since that is how it sorts
        // without one.
        if (order[i].handle() == key) continue;
        m_entries.push_back(Entry{order[i], db ? db->getObjectId(key) : TsDbObjectId(), key});
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbSortentsTable::moveToTop(const TsDbObjectIdArray& ids) { return reorder(ids, 0, TsDbObjectId()); }
Tsro::ErrorStatus TsDbSortentsTable::moveToBottom(const TsDbObjectIdArray& ids) { return reorder(ids, 1, TsDbObjectId()); }
Tsro::ErrorStatus TsDbSortentsTable::moveAbove(const TsDbObjectIdArray& ids, TsDbObjectId target) {
    return reorder(ids, 2, target);
}

void TsDbSortentsTable::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    visit(m_block, TsDb::ReferenceKind::SoftPointer);
    for (Entry& e : m_entries) {
        visit(e.entity, TsDb::ReferenceKind::SoftPointer);
        // Remembered because the visitor may replace the key in place; the stored handle is
        // refreshed only if it did.
        TsDbObjectId before = e.key;
        visit(e.key, TsDb::ReferenceKind::SoftPointer);
        // A key left behind by a copy gives way to the entity's own handle.
        if (e.key != before) e.keyHandle = e.key.isNull() ? e.entity.handle() : e.key.handle();
    }
    // Entries of entities that did not come along with a copy mean nothing.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.entity.isNull(); }),
                    m_entries.end());
}

// ---- geographic data ----

void TsDbGeoData::setCoordinateSystem(const TsString& id) { assertWriteEnabled(); m_coordinateSystem = id; }
void TsDbGeoData::setDesignPoint(const TsGePoint3d& p) { assertWriteEnabled(); m_designPoint = p; }
void TsDbGeoData::setReferencePoint(const TsGePoint3d& p) { assertWriteEnabled(); m_referencePoint = p; }
void TsDbGeoData::setHorizontalUnits(TsDb::UnitsValue u) { assertWriteEnabled(); m_horizontalUnits = u; }
void TsDbGeoData::setHorizontalUnitScale(double s) { assertWriteEnabled(); m_unitScale = s; }
// Stored as given: an angle beyond a full turn is not reduced.
void TsDbGeoData::setNorthDirection(double a) { assertWriteEnabled(); m_north = a; }

// Goes from model space to its extension dictionary and from there to the fixed key. The id is set
// only on success and is null after any failure.
Tsro::ErrorStatus tsdbGetGeoDataObjId(TsDbDatabase* db, TsDbObjectId& id) {
    id = TsDbObjectId();
    if (!db) return Tsro::eNullDatabase;
    auto* ms = TsDbBlockTableRecord::cast(db->modelSpaceId().object());
    if (!ms) return Tsro::eKeyNotFound;
    auto* dict = TsDbDictionary::cast(ms->extensionDictionary().object());
    if (!dict || dict->isErased()) return Tsro::eKeyNotFound;
    TsDbObjectId found;
    // An object of another type under the key counts as no geographic data.
    if (dict->getAt(TsDbGeoData::kDictionaryKey, found) != Tsro::eOk || !TsDbGeoData::cast(found.object()))
        return Tsro::eKeyNotFound;
    id = found;
    return Tsro::eOk;
}

void TsDbDictionary::removeNullOwned() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Erasing returns the next entry, so the loop steps forward only when it keeps one. All
        // null entries go, where removeOwned stops at its first match.
        if (it->second.isNull()) it = m_entries.erase(it);
        else ++it;
    }
}
