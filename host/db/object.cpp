/*
 * Runs the open and close protocol of database objects and what hangs on it: undo, notification,
 * erasing, copying, extended data and kept groups. Opening for write, or upgrading to it, records
 * the object in the undo journal and tells the database before the caller can change anything.
 * Setters then pass assertWriteEnabled, which marks the change, and close or downgradeOpen gives
 * up write access and announces the change if there was one. Erasing and detaching a copy both
 * walk forEachReference, where the reference kind decides what belongs to the object.
 */
#include "host/db/object.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/db/symtab.h"
#include "host/db/undo.h"

#include <stdexcept>

TS_RX_DEFINE_MEMBERS(TsDbObject, TsGiDrawable)

TsDbObject::TsDbObject() = default;
TsDbObject::~TsDbObject() = default;

// Database, handle and open state are left out, so the target remains the object its id names. The
// kept groups are copied deeply by their holder.
TsDbObject& TsDbObject::operator=(const TsDbObject& other) {
    if (this != &other) {
        m_ownerId = other.m_ownerId;
        m_erased = other.m_erased;
        m_extDict = other.m_extDict;
        m_xdata = other.m_xdata;
        m_kept = other.m_kept;
    }
    return *this;
}

TsRxObject* TsDbObject::clone() const {
    TsDbObject* copy = newOfSameClass();
    copy->copyDataFrom(*this);
    // Needed because copyDataFrom also brings the owner, the erased state and the ids of owned
    // objects.
    copy->detachData();
    return copy;
}

void TsDbObject::detachData() {
    m_ownerId = TsDbObjectId();
    m_erased = false;
    m_extDict = TsDbObjectId();
    // A copy outside the database owns nothing: sharing the original's owned objects (a
    // reference's attributes) would let a change of the copy move them in the drawing.
    forEachReference([](TsDbObjectId& ref, TsDb::ReferenceKind kind) {
        if (kind == TsDb::ReferenceKind::HardOwner) ref = TsDbObjectId();
    });
    // The walk above can only set ids to null; this lets classes with lists of owned ids drop the
    // empty entries.
    removeNullOwned();
}

TsDbObjectId TsDbObject::objectId() const { return m_db ? TsDbObjectId(m_db->serial(), m_handle) : TsDbObjectId(); }

Tsro::ErrorStatus TsDbObject::setOwnerId(TsDbObjectId owner) {
    if (m_db) return Tsro::eAlreadyInDb;
    m_ownerId = owner;
    return Tsro::eOk;
}

// Objects outside a database pass without being opened. For the others a missing write open is an
// exception, not a status, and it is thrown before the setter has stored anything.
void TsDbObject::assertWriteEnabled() {
    if (m_db && !m_writer)
        throw std::logic_error("a database object was changed without being open for write");
    m_modified = true;
    if (m_db) m_db->noteChange();
}

TsDb::OpenMode TsDbObject::openMode() const {
    if (m_writer) return TsDb::kForWrite;
    if (m_readers > 0) return TsDb::kForRead;
    return TsDb::kNotOpen;
}

bool TsDbObject::isReadEnabled() const { return !m_db || m_writer || m_readers > 0; }
bool TsDbObject::isWriteEnabled() const { return !m_db || m_writer; }

namespace {
void noteKindChange(TsDbObject* obj) {
    TsDbDatabase* db = obj->database();
    if (!db) return;
    if (TsDbSymbolTableRecord::cast(obj)) db->noteSymbolChange();
    if (TsDbBlockReference::cast(obj)) db->noteReferenceChange();
}

// False for anything that is not an entity, and for an entity whose layer id leads to no layer
// record.
bool onLockedLayer(const TsDbObject* obj) {
    auto* e = TsDbEntity::cast(obj);
    auto* layer = e ? TsDbLayerTableRecord::cast(e->layerId().object()) : nullptr;
    return layer && layer->isLocked();
}
}  // namespace

Tsro::ErrorStatus tsdbOpenObject(TsDbObject*& obj, TsDbObjectId id, TsDb::OpenMode mode, bool openErased,
                                 bool forceOnLockedLayer) {
    obj = nullptr;
    if (id.isNull()) return Tsro::eNullObjectId;
    TsDbObject* o = id.object();
    if (!o) return Tsro::eInvalidInput;
    if (o->isErased() && !openErased) return Tsro::eWasErased;
    // A writer excludes everyone, readers too. Any mode other than kForWrite, kForNotify included,
    // is counted as a reader below.
    if (o->m_writer) return Tsro::eWasOpenedForWrite;
    if (mode == TsDb::kForWrite) {
        if (o->m_readers > 0) return Tsro::eWasOpenedForRead;
        if (!forceOnLockedLayer && onLockedLayer(o)) return Tsro::eOnLockedLayer;
        o->m_writer = true;
        o->m_modified = false;
        // Must come before the caller gets the object, since the journal has to keep the state
        // from before the change.
        if (TsDbUndoJournal* j = o->m_db->undoJournal()) j->recordModify(o);
        o->m_db->fireObjectOpenedForModify(o);
    } else {
        ++o->m_readers;
    }
    if (TsDbBlockTable::cast(o)) ++tsdbCounters().blockTablesOpened;
    obj = o;
    return Tsro::eOk;
}

Tsro::ErrorStatus tsdbForceOpenObjectOnLockedLayer(TsDbObject*& obj, TsDbObjectId id, bool openErased) {
    return tsdbOpenObject(obj, id, TsDb::kForWrite, openErased, true);
}

Tsro::ErrorStatus TsDbObject::close() {
    if (!m_db) return Tsro::eOk;
    if (m_writer) {
        // Write access is given up before the reactors are told, so a reactor can open the object
        // again. A write open that changed nothing ends without a notification.
        m_writer = false;
        if (m_modified) {
            m_modified = false;
            noteKindChange(this);
            m_db->fireObjectModified(this);
        }
        return Tsro::eOk;
    }
    if (m_readers > 0) {
        --m_readers;
        return Tsro::eOk;
    }
    return Tsro::eInvalidOpenState;
}

Tsro::ErrorStatus TsDbObject::upgradeOpen() {
    if (!m_db || m_writer) return Tsro::eOk;
    if (m_readers == 0) return Tsro::eInvalidOpenState;
    // The caller's own read is the one allowed here. With two readers the upgrade fails and both
    // stay open for read.
    if (m_readers > 1) return Tsro::eWasOpenedForRead;
    if (onLockedLayer(this)) return Tsro::eOnLockedLayer;
    m_readers = 0;
    m_writer = true;
    m_modified = false;
    if (TsDbUndoJournal* j = m_db->undoJournal()) j->recordModify(this);
    m_db->fireObjectOpenedForModify(this);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbObject::downgradeOpen() {
    if (!m_db) return Tsro::eOk;
    if (!m_writer) return Tsro::eInvalidOpenState;
    m_writer = false;
    // The writer becomes the single reader before the change is announced, so during the
    // notification others can open the object for read but not for write.
    m_readers = 1;
    if (m_modified) {
        m_modified = false;
        noteKindChange(this);
        m_db->fireObjectModified(this);
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbObject::erase(bool erasing) {
    if (!m_db) return Tsro::eNotInDatabase;
    if (!m_writer) return Tsro::eNotOpenForWrite;
    if (m_erased == erasing) return Tsro::eOk;
    // Only records, tables and dictionaries can be among the required objects, so others skip the
    // comparisons. Unerasing is not restricted.
    if (erasing && (TsDbSymbolTableRecord::cast(this) || TsDbSymbolTable::cast(this) || TsDbDictionary::cast(this))) {
        const TsDbObjectId id = objectId();
        // What every drawing must have stays.
        if (id == m_db->blockTableId() || id == m_db->layerTableId() || id == m_db->linetypeTableId() ||
            id == m_db->textStyleTableId() || id == m_db->regAppTableId() || id == m_db->namedObjectsDictionaryId() ||
            id == m_db->modelSpaceId() || id == m_db->paperSpaceId() || id == m_db->layerZero() ||
            id == m_db->clayer() || id == m_db->linetypeByLayer() || id == m_db->linetypeByBlock() ||
            id == m_db->linetypeContinuous() || id == m_db->textStyleStandard())
            return Tsro::eCannotBeErased;
    }
    assertWriteEnabled();
    m_erased = erasing;
    noteKindChange(this);
    if (TsDbSymbolTableRecord::cast(this)) m_db->noteNameChange();
    // What the object owns goes (and comes back) with it.
    TsDbObjectIdArray owned;
    // The ids are gathered first, so the walk over the references is over before any child is
    // opened and reactors run.
    forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind kind) {
        if (kind == TsDb::ReferenceKind::HardOwner && !ref.isNull()) owned.push_back(ref);
    });
    for (TsDbObjectId child : owned) {
        TsDbObject* c = child.object();
        // A child already in the wanted state is skipped, and so is one that names another owner,
        // even if this object refers to it as owned.
        if (!c || c->isErased() == erasing || c->ownerId() != objectId()) continue;
        TsDbObject* opened = nullptr;
        // Opens erased children, which unerasing needs, and ignores locked layers, so that an
        // owned entity follows its owner. The call recurses into what the child owns.
        if (tsdbOpenObject(opened, child, TsDb::kForWrite, true, true) == Tsro::eOk) {
            opened->erase(erasing);
            opened->close();
        }
    }
    m_db->fireObjectErased(this, erasing);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbObject::createExtensionDictionary() {
    if (!m_db) return Tsro::eNotInDatabase;
    if (!m_writer) return Tsro::eNotOpenForWrite;
    if (!m_extDict.isNull() && m_extDict.isValid()) return Tsro::eAlreadyInDb;
    assertWriteEnabled();
    auto* dict = new TsDbDictionary();
    m_extDict = m_db->attach(dict, objectId());
    m_db->fireObjectAppended(dict);
    dict->close();
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbObject::releaseExtensionDictionary() {
    if (!m_db) return Tsro::eNotInDatabase;
    if (!m_writer) return Tsro::eNotOpenForWrite;
    if (m_extDict.isNull()) return Tsro::eOk;
    // Erased dictionaries are opened too, so that an id left pointing to one can still be cleared.
    TsDbObjectPointer<TsDbDictionary> dict(m_extDict, TsDb::kForWrite, true);
    if (!dict) return dict.openStatus();
    if (dict->numEntries() > 0) return Tsro::eInvalidInput;
    if (!dict->isErased()) dict->erase();
    assertWriteEnabled();
    m_extDict = TsDbObjectId();
    return Tsro::eOk;
}

TsDbTypedValues TsDbObject::xData(const TsString& appName) const {
    TsDbTypedValues out;
    if (appName.isEmpty()) {
        // An empty name joins the groups of all applications in the map's order, not in the order
        // they were set.
        for (auto& [app, values] : m_xdata) out.insert(out.end(), values.begin(), values.end());
        return out;
    }
    auto it = m_xdata.find(appName);
    if (it != m_xdata.end()) out = it->second;
    return out;
}

std::vector<TsString> TsDbObject::xDataApplications() const {
    std::vector<TsString> apps;
    for (auto& [app, values] : m_xdata) apps.push_back(app);
    return apps;
}

Tsro::ErrorStatus TsDbObject::setXData(const TsDbTypedValues& data) {
    // Split the data into the groups of each application.
    std::vector<std::pair<TsString, TsDbTypedValues>> groups;
    for (const TsDbTypedValue& v : data) {
        if (v.code() == TsDbXDataCode::AppName) {
            if (v.kind() != TsDbTypedValue::Kind::Text || v.textValue().isEmpty()) return Tsro::eInvalidInput;
            groups.push_back({v.textValue(), {v}});
            continue;
        }
        // Values before the first application name have no group to join, so the whole call is
        // refused.
        if (groups.empty() || v.code() < 1000 || v.kind() == TsDbTypedValue::Kind::None) return Tsro::eInvalidInput;
        groups.back().second.push_back(v);
    }
    if (m_db) {
        // Checked before anything is stored: one unregistered application leaves the existing data
        // unchanged. An object outside a database skips this check.
        TsDbObjectPointer<TsDbRegAppTable> apps(m_db->regAppTableId(), TsDb::kForRead);
        for (auto& [app, values] : groups)
            if (!apps || !apps->has(app)) return Tsro::eRegappIdNotFound;
    }
    assertWriteEnabled();
    for (auto& [app, values] : groups) {
        // The application name is itself the first value, so size 1 means no data. For 1001 "A",
        // 1000 "x", 1001 "B", A is stored with two values and B is removed.
        if (values.size() == 1) m_xdata.erase(app);
        else m_xdata[app] = values;
    }
    return Tsro::eOk;
}

// Ids are passed by reference, so a visitor can null or replace them in place. An override must
// call this version too, or the extension dictionary and kept groups are missed.
void TsDbObject::forEachReference(const TsDbReferenceVisitor& visit) {
    if (!m_extDict.isNull()) visit(m_extDict, TsDb::ReferenceKind::HardOwner);
    if (TsDbKeptGroups* kept = m_kept.get()) {
        for (TsDbKeptPart& part : kept->parts)
            for (TsDbKeptGroup& g : part.groups)
                if (!g.ref.isNull()) visit(g.ref, tsdbKeptGroupReferenceKind(g.code));
        for (TsDbKeptGroup& g : kept->reactors)
            if (!g.ref.isNull()) visit(g.ref, TsDb::ReferenceKind::SoftPointer);
    }
}

// ---- kept groups ----

TsDbKeptPart& TsDbKeptGroups::part(const std::string& marker, int markerCode) {
    // Only the last part is compared, which keeps the file's order: markers A, B, A give three
    // parts, not two.
    if (parts.empty() || parts.back().marker != marker || parts.back().markerCode != markerCode)
        parts.push_back(TsDbKeptPart{marker, markerCode, {}});
    return parts.back();
}

// Text codes answer false here, though a text group may still hold a ref to the record it names.
bool tsdbKeptGroupNamesObject(int code) {
    return (code >= 330 && code <= 369) || (code >= 390 && code <= 399) || code == 480 || code == 481;
}

TsDb::ReferenceKind tsdbKeptGroupReferenceKind(int code) {
    // Examples: 360 owns its target, 340 and 2 are hard pointers, and 330 falls through to a soft
    // pointer. Owned targets are erased with the object and dropped from a detached copy.
    if (code >= 350 && code <= 369) return TsDb::ReferenceKind::HardOwner;
    // A text group that names a record (the block of a dimension) makes the record travel along.
    if (code >= 0 && code <= 9) return TsDb::ReferenceKind::HardPointer;
    if ((code >= 340 && code <= 349) || (code >= 390 && code <= 399) || code == 480 || code == 481)
        return TsDb::ReferenceKind::HardPointer;
    return TsDb::ReferenceKind::SoftPointer;
}
