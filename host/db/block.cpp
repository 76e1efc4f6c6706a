/*
 * Keeps a block's entity list and properties, and walks the graph that blocks form through their
 * references, downwards to what a block holds and upwards to where it is used. Appending runs its
 * checks before the entity is attached, among them one against a block that would come to hold
 * itself. Property setters with a limited range test the value first, then assert write access,
 * then store. Iterators work on their own copy of the id list.
 */
#include "host/db/block.h"

#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/db/text.h"

#include <algorithm>
#include <unordered_set>

TS_RX_DEFINE_MEMBERS(TsDbBlockTableRecord, TsDbSymbolTableRecord)
TS_RX_DEFINE_MEMBERS(TsDbBlockTable, TsDbSymbolTable)

const TsString TsDbBlockTableRecord::kModelSpace = u"*Model_Space";
const TsString TsDbBlockTableRecord::kPaperSpace = u"*Paper_Space";

// A depth-first walk with its own stack, so deep nesting does not use up the call stack. The test
// sees the targets of references, not the starting block itself. If A holds B and B holds C, a
// search from A for C tests B, expands it, then tests C and returns true.
bool tsdbBlockHoldsReference(TsDbObjectId block, const std::function<bool(TsDbObjectId)>& isTarget) {
    std::unordered_set<TsDbObjectId> seen;
    std::vector<TsDbObjectId> todo{block};
    while (!todo.empty()) {
        TsDbObjectId b = todo.back();
        todo.pop_back();
        // A block reached by several paths is expanded once, which also ends the walk should the
        // references form a loop.
        if (!seen.insert(b).second) continue;
        auto* btr = TsDbBlockTableRecord::cast(b.object());
        if (!btr) continue;
        for (TsDbObjectId e : btr->entityIds()) {
            auto* ref = TsDbBlockReference::cast(e.object());
            if (!ref || ref->isErased()) continue;
            if (isTarget(ref->blockTableRecord())) return true;
            todo.push_back(ref->blockTableRecord());
        }
    }
    return false;
}

// Model space must match whole, paper space by its beginning, because there can be several paper
// layouts: "*Paper_Space0" is a layout, "*Model_Space1" is not.
bool TsDbBlockTableRecord::isLayout() const {
    const TsString& n = getName();
    return n.equalsNoCase(kModelSpace) || n.startsWithNoCase(kPaperSpace);
}

// The flag wins over the name. Without it "*U12" is anonymous, while "*Paper_Space0" is a layout
// and so is not. The empty test must come before n[0] is read.
bool TsDbBlockTableRecord::isAnonymous() const {
    if (m_anonymous) return true;
    const TsString& n = getName();
    return !n.isEmpty() && n[0] == u'*' && !isLayout();
}

void TsDbBlockTableRecord::setAnonymous(bool on) { assertWriteEnabled(); m_anonymous = on; }
void TsDbBlockTableRecord::setIsFromExternalReference(bool on) { assertWriteEnabled(); m_xref = on; }
void TsDbBlockTableRecord::setIsFromOverlayReference(bool on) { assertWriteEnabled(); m_overlay = on; }
void TsDbBlockTableRecord::setPathName(const TsString& path) { assertWriteEnabled(); m_pathName = path; }

// The length test keeps the helper prefix and suffix, five characters each, from overlapping and
// asks for at least one character between them: "TSRO_A_TSRO" has 11 and is reserved, "TSRO__TSRO"
// has 10 and is not.
bool TsDbBlockTableRecord::isReservedName(const TsString& name) {
    if (name.equalsNoCase(kModelSpace) || name.startsWithNoCase(kPaperSpace)) return true;
    // The host's own helper blocks are named "TSRO_..._TSRO".
    return name.length() > 10 && name.startsWithNoCase(u"TSRO_") && name.endsWithNoCase(u"_TSRO");
}

Tsro::ErrorStatus TsDbBlockTableRecord::setComments(const TsString& text) { assertWriteEnabled(); m_comments = text; return Tsro::eOk; }
Tsro::ErrorStatus TsDbBlockTableRecord::setOrigin(const TsGePoint3d& p) {
    assertWriteEnabled();
    m_origin = p;
    // The block transform of a reference subtracts this origin, so a new origin shifts what the
    // references show although none of them was edited.
    if (database()) database()->noteReferenceChange();
    return Tsro::eOk;
}
Tsro::ErrorStatus TsDbBlockTableRecord::setExplodable(bool on) { assertWriteEnabled(); m_explodable = on; return Tsro::eOk; }
Tsro::ErrorStatus TsDbBlockTableRecord::setBlockScaling(TsDb::BlockScaling s) {
    if (s != TsDb::kAny && s != TsDb::kUniform) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_scaling = s;
    return Tsro::eOk;
}
Tsro::ErrorStatus TsDbBlockTableRecord::setBlockInsertUnits(TsDb::UnitsValue units) {
    if (units < TsDb::kUnitsUndefined || units > TsDb::kUnitsMax) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_units = units;
    return Tsro::eOk;
}
Tsro::ErrorStatus TsDbBlockTableRecord::setAnnotative(bool on) { assertWriteEnabled(); m_annotative = on; return Tsro::eOk; }
Tsro::ErrorStatus TsDbBlockTableRecord::setPaperOrientation(bool on) { assertWriteEnabled(); m_paperOrientation = on; return Tsro::eOk; }
Tsro::ErrorStatus TsDbBlockTableRecord::setPreviewIcon(const std::string& bytes) { assertWriteEnabled(); m_preview = bytes; return Tsro::eOk; }

// The refusals come before the entity is altered or attached. On failure id is null and the entity
// still belongs to the caller, which explodeToOwnerSpace relies on when it deletes the parts left
// over.
Tsro::ErrorStatus TsDbBlockTableRecord::appendTsDbEntity(TsDbObjectId& id, TsDbEntity* entity) {
    id = TsDbObjectId();
    if (!entity) return Tsro::eInvalidInput;
    if (entity->isDatabaseResident()) return Tsro::eAlreadyInDb;
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    if (!isWriteEnabled()) return Tsro::eNotOpenForWrite;
    if (auto* ref = TsDbBlockReference::cast(entity)) {
        TsDbObjectId target = ref->blockTableRecord();
        if (target.database() != db || !TsDbBlockTableRecord::cast(target.object())) return Tsro::eInvalidInput;
        const TsDbObjectId self = objectId();
        // If A holds a reference of B, appending a reference of A to B is refused: the walk starts
        // at A and finds B, which is this block.
        if (target == self || tsdbBlockHoldsReference(target, [&](TsDbObjectId b) { return b == self; }))
            return Tsro::eSelfReference;
    }
    bool foreign = false;
    entity->forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind) {
        // The visitor cannot stop the walk, so a flag gathers the result. Null ids pass, since
        // fillUnsetReferences runs afterwards.
        if (!ref.isNull() && ref.database() != db) foreign = true;
    });
    if (foreign) return Tsro::eWrongDatabase;
    entity->fillUnsetReferences(db);
    assertWriteEnabled();
    id = db->attach(entity, objectId());
    // Listed before the event is fired, so a listener that walks the record already finds the new
    // entity.
    m_entities.push_back(id);
    db->fireObjectAppended(entity);
    return Tsro::eOk;
}

// The iterator receives a copy of the list, so entities appended or removed during a loop do not
// disturb its position, and new ones are not visited.
std::unique_ptr<TsDbBlockTableRecordIterator> TsDbBlockTableRecord::newIterator(bool atBeginning, bool skipErased) const {
    return std::make_unique<TsDbBlockTableRecordIterator>(m_entities, atBeginning, skipErased);
}

bool TsDbBlockTableRecord::hasAttributeDefinitions() const {
    for (TsDbObjectId e : m_entities) {
        TsDbObject* obj = e.object();
        if (obj && !obj->isErased() && TsDbAttributeDefinition::cast(obj)) return true;
    }
    return false;
}

// Found ids are added to what the array already holds. The last parameter has no effect.
Tsro::ErrorStatus TsDbBlockTableRecord::getBlockReferenceIds(TsDbObjectIdArray& ids, bool directOnly, bool) const {
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    if (directOnly) {
        TsDbObjectIdArray refs = db->blockReferencesOf(objectId());
        ids.insert(ids.end(), refs.begin(), refs.end());
        return Tsro::eOk;
    }
    // This block counts as seen from the start, so it is not expanded twice; the second set keeps
    // a reference from being listed twice.
    std::unordered_set<TsDbObjectId> seenBlocks{objectId()}, seenRefs;
    std::vector<TsDbObjectId> todo{objectId()};
    while (!todo.empty()) {
        TsDbObjectId block = todo.back();
        todo.pop_back();
        for (TsDbObjectId ref : db->blockReferencesOf(block)) {
            if (!seenRefs.insert(ref).second) continue;
            ids.push_back(ref);
            TsDbObjectId owner = ref.object()->ownerId();
            auto* ownerBtr = TsDbBlockTableRecord::cast(owner.object());
            // The climb goes from a reference to the block that owns it and on to that block's
            // references. With r1 in block B and r2 placing B in model space, both are listed, and
            // the layout ends the climb.
            if (ownerBtr && !ownerBtr->isLayout() && seenBlocks.insert(owner).second) todo.push_back(owner);
        }
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbBlockTableRecord::getSortentsTable(TsDbSortentsTable*& table, TsDb::OpenMode mode,
                                                         bool createIfNotFound) {
    table = nullptr;
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    // An extension dictionary that is no longer alive counts as none, so a new one is made when
    // creation is allowed.
    if (extensionDictionary().isNull() || !extensionDictionary().isAlive()) {
        if (!createIfNotFound) return Tsro::eKeyNotFound;
        if (!isWriteEnabled()) return Tsro::eNotOpenForWrite;
        Tsro::ErrorStatus es = createExtensionDictionary();
        if (es != Tsro::eOk) return es;
    }
    TsDbObjectPointer<TsDbDictionary> dict(extensionDictionary(), TsDb::kForRead);
    if (!dict) return dict.openStatus();
    TsDbObjectId id;
    if (dict->getAt(TsDbSortentsTable::kDictionaryKey, id) != Tsro::eOk) {
        if (!createIfNotFound) return Tsro::eKeyNotFound;
        // The dictionary is opened for read and upgraded only when an entry must be added, so
        // finding an existing table needs no write access to it.
        Tsro::ErrorStatus es = dict->upgradeOpen();
        if (es != Tsro::eOk) return es;
        auto* sortents = new TsDbSortentsTable();
        sortents->setBlockId(objectId());
        es = dict->setAt(TsDbSortentsTable::kDictionaryKey, sortents, id);
        if (es != Tsro::eOk) {
            delete sortents;
            return es;
        }
        // Closed so that the open at the end can give it to the caller in the requested mode.
        sortents->close();
    }
    dict.close();
    return tsdbOpenObject(table, id, mode);
}

// The visitor gets the stored ids by reference and may rewrite them. One it sets to null stays in
// the list until removeNullOwned is called.
void TsDbBlockTableRecord::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbSymbolTableRecord::forEachReference(visit);
    for (TsDbObjectId& id : m_entities) visit(id, TsDb::ReferenceKind::HardOwner);
}

void TsDbBlockTableRecord::removeOwned(TsDbObjectId id) {
    // Searches from the back, so the last match is the one removed. A reverse iterator's base lies
    // one element further on: in {a, b, c}, with it at b, it.base() is c and std::next(it).base()
    // is b.
    auto it = std::find(m_entities.rbegin(), m_entities.rend(), id);
    if (it != m_entities.rend()) m_entities.erase(std::next(it).base());
}

bool TsDbBlockTable::acceptsRecord(const TsDbSymbolTableRecord* r) const { return TsDbBlockTableRecord::cast(r); }

// ---- iterator ----

TsDbBlockTableRecordIterator::TsDbBlockTableRecordIterator(TsDbObjectIdArray ids, bool atBeginning, bool skipErased)
    : m_ids(std::move(ids)), m_skipErased(skipErased) {
    start(atBeginning);
}

// Moves on in the direction of travel until a live id or an end is reached; when erased entities
// are wanted it does nothing.
void TsDbBlockTableRecordIterator::skip(bool forward) {
    while (!done() && m_skipErased && !m_ids[static_cast<size_t>(m_pos)].isAlive()) m_pos += forward ? 1 : -1;
}

void TsDbBlockTableRecordIterator::start(bool atBeginning) {
    // The position is signed because -1 means before the first entry. An empty list starts at 0 or
    // -1, and done() is true for both.
    m_pos = atBeginning ? 0 : static_cast<long long>(m_ids.size()) - 1;
    skip(atBeginning);
}

bool TsDbBlockTableRecordIterator::done() const {
    return m_pos < 0 || m_pos >= static_cast<long long>(m_ids.size());
}

void TsDbBlockTableRecordIterator::step(bool forward) {
    // Once past either end the iterator stays there, even for a step the other way; start() sets
    // it going again.
    if (done()) return;
    m_pos += forward ? 1 : -1;
    skip(forward);
}

Tsro::ErrorStatus TsDbBlockTableRecordIterator::getEntityId(TsDbObjectId& id) const {
    if (done()) return Tsro::eEndOfFile;
    id = m_ids[static_cast<size_t>(m_pos)];
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbBlockTableRecordIterator::getEntity(TsDbEntity*& entity, TsDb::OpenMode mode,
                                                          bool openErased) const {
    entity = nullptr;
    if (done()) return Tsro::eEndOfFile;
    return tsdbOpenObject(entity, m_ids[static_cast<size_t>(m_pos)], mode, openErased);
}

void TsDbBlockTableRecord::removeNullOwned() {
    m_entities.erase(std::remove(m_entities.begin(), m_entities.end(), TsDbObjectId()), m_entities.end());
}
