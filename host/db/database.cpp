/*
 * Keeps one drawing's objects in a store keyed by handle and gives out ids made of the database's
 * serial and that handle. A process-wide registry turns a serial back into its database, so an id
 * stops resolving once its slot is cleared. Objects enter the store through adopt, and attach adds
 * the undo record and the change counts on top. Header setters save the old header to the journal
 * before they change it. Reading a file fills a second, silent database first and moves its
 * content over only on success, and writing reports its start and its completion to the event
 * service.
 */
#include "host/db/database.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/dictionary.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/kept.h"
#include "host/db/objectcontext.h"
#include "host/db/reactor.h"
#include "host/db/scalelist.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"
#include "host/db/undo.h"
#include "host/db/units.h"
#include "host/db/viewport.h"
#include "host/rx/event.h"
#include "host/rx/sysvar.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Databases by serial. Heap-allocated and never destroyed: ids are resolved at process exit too.
std::vector<TsDbDatabase*>& registry() {
    // The index in this vector is the serial. Slots are set to null when a database ends but are
    // not reused, so an id left over from a dead drawing cannot reach a newer one.
    static auto* r = new std::vector<TsDbDatabase*>(1, nullptr);  // serial 0 is the null id's
    return *r;
}

std::uint32_t newSerial(TsDbDatabase* db) {
    std::vector<TsDbDatabase*>& r = registry();
    // The new serial will be r.size(), so the check is made before the push: the last one accepted
    // equals kMaxSerial.
    if (r.size() > TsDbObjectId::kMaxSerial) tsrx_abort("too many drawing databases in one process");
    r.push_back(db);
    return static_cast<std::uint32_t>(r.size() - 1);
}

TsDbDatabase*& working() {
    static TsDbDatabase* db = nullptr;
    return db;
}

// Drawing variables follow the working database.
void bindDrawingVariables() {
    // Latched only once the variable dictionary exists. Until then each call tries again, which is
    // why both the constructor and tsdbSetWorkingDatabase call this.
    static bool bound = false;
    if (bound) return;
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (!dict) return;
    bound = true;
    if (TsRxVariable* v = dict->getVariable(u"INSUNITS")) {
        // Holds INSUNITS while no drawing is current. Both lambdas share it through the pointer,
        // so a value set without a drawing is read back later; a value set with a drawing goes to
        // that drawing and leaves this one as it was.
        auto fallback = std::make_shared<short>(static_cast<short>(v->storedValue().integer));
        v->bind(
            [fallback] {
                TsDbDatabase* db = tsdbWorkingDatabase();
                return TsVarValue::ofShort(db ? static_cast<int>(db->insunits()) : *fallback);
            },
            [fallback](const TsVarValue& value) {
                // Checked before the choice of target, so the fallback can hold only a valid unit
                // as well.
                if (!TsDbUnits::isValid(static_cast<int>(value.integer))) return false;
                TsDbDatabase* db = tsdbWorkingDatabase();
                if (!db) {
                    *fallback = static_cast<short>(value.integer);
                    return true;
                }
                return db->setInsunits(static_cast<TsDb::UnitsValue>(value.integer)) == Tsro::eOk;
            });
    }
    if (TsRxVariable* v = dict->getVariable(u"CLAYER")) {
        // CLAYER has no fallback store: without a working drawing it reads as layer zero's name
        // and refuses to be set. With one, the setter turns the name into an id through the layer
        // table, and setClayer then has the last word, so a frozen layer is refused here too.
        v->bind(
            [] {
                TsDbDatabase* db = tsdbWorkingDatabase();
                if (!db) return TsVarValue::ofString(TsDbSymbolUtilities::layerZeroName());
                TsDbObjectPointer<TsDbLayerTableRecord> layer(db->clayer(), TsDb::kForRead);
                return TsVarValue::ofString(layer ? layer->getName() : TsDbSymbolUtilities::layerZeroName());
            },
            [](const TsVarValue& value) {
                TsDbDatabase* db = tsdbWorkingDatabase();
                if (!db) return false;
                TsDbObjectPointer<TsDbLayerTable> layers(db->layerTableId(), TsDb::kForRead);
                TsDbObjectId id;
                if (!layers || layers->getAt(value.text, id) != Tsro::eOk) return false;
                return db->setClayer(id) == Tsro::eOk;
            });
    }
}

}  // namespace

TS_RX_DEFINE_MEMBERS(TsDbDatabase, TsRxObject)

TsDbDatabase* TsDbDatabase::fromSerial(std::uint32_t serial) {
    // Null for a serial never given out, for serial 0 and for a database that has ended.
    std::vector<TsDbDatabase*>& r = registry();
    return serial < r.size() ? r[serial] : nullptr;
}

TsDbDatabase::TsDbDatabase(bool buildDefault, bool noDocument) : TsDbDatabase(buildDefault, noDocument, true) {}

// With announce false the event service hears neither of the construction nor of the end nor of
// saves. readFile uses this for its staging database.
TsDbDatabase::TsDbDatabase(bool buildDefault, bool noDocument, bool announce)
    : m_noDocument(noDocument), m_announced(announce) {
    // Must come before the default drawing is built: adopt puts m_serial into each id it returns,
    // and those ids are resolved through the registry.
    m_serial = newSerial(this);
    bindDrawingVariables();
    if (buildDefault) buildDefaultDrawing();
    // A freshly built drawing counts as unmodified, whatever building it has noted.
    m_dbmod = false;
    if (m_announced)
        if (TsRxEvent* ev = tsrxEvent()) ev->fireDatabaseConstructed(this);
}

TsDbDatabase::~TsDbDatabase() {
    // Reactors and then the event service are told first, while the objects and ids of the drawing
    // can still be used.
    m_reactors.forEach([&](TsDbDatabaseReactor* r) { r->goingAway(this); });
    if (m_announced)
        if (TsRxEvent* ev = tsrxEvent()) ev->fireDatabaseToBeDestroyed(this);
    if (working() == this) working() = nullptr;
    // Cleared before the objects go, so that ids resolve to null during their destruction. After
    // takeContentOf the source has serial 0 and skips this, otherwise it would clear the slot that
    // now belongs to the receiver.
    if (m_serial != 0 && m_serial < registry().size() && registry()[m_serial] == this) registry()[m_serial] = nullptr;
    m_journal.reset();
    m_objects.clear();
}

// ---- the default drawing ----


void TsDbDatabase::buildDefaultDrawing() {
    // Uses adopt rather than attach, so nothing is journalled or left open for write. Handles
    // follow the order of creation: the named objects dictionary gets 1, the block table 2, the
    // viewport table 7 and the three kept tables 8 to 10. Reordering these lines changes the
    // handles of every new drawing.
    auto* nod = new TsDbDictionary();
    m_namedObjects = adopt(nod, TsDbObjectId());
    auto table = [&](TsDbSymbolTable* t) { return adopt(t, TsDbObjectId()); };
    m_blockTable = table(new TsDbBlockTable());
    m_layerTable = table(new TsDbLayerTable());
    m_linetypeTable = table(new TsDbLinetypeTable());
    m_textStyleTable = table(new TsDbTextStyleTable());
    m_regAppTable = table(new TsDbRegAppTable());
    m_viewportTable = table(new TsDbViewportTable());
    // The tables every drawing file has that this host does not model, empty.
    for (const char* name : {"VIEW", "UCS", "DIMSTYLE"}) m_keptTables.push_back(adopt(new TsDbKeptTable(name), TsDbObjectId()));

    // The record needs its id before the table can list it, so it goes into the store first and is
    // then appended. The static_cast relies on tableId being one of the symbol tables adopted
    // above.
    auto addRecord = [&](TsDbObjectId tableId, TsDbSymbolTableRecord* rec, const TsString& name) {
        rec->setName(name);
        TsDbObjectId id = adopt(rec, tableId);
        static_cast<TsDbSymbolTable*>(tableId.object())->appendRecordId(id);
        return id;
    };
    addRecord(m_linetypeTable, new TsDbLinetypeTableRecord(), u"ByLayer");
    addRecord(m_linetypeTable, new TsDbLinetypeTableRecord(), u"ByBlock");
    auto* continuous = new TsDbLinetypeTableRecord();
    continuous->setComments(u"Solid line");
    // Made before layer zero, which needs this id as its linetype.
    TsDbObjectId contId = addRecord(m_linetypeTable, continuous, u"Continuous");
    auto* zero = new TsDbLayerTableRecord();
    zero->setLinetypeObjectId(contId);
    m_header.clayer = addRecord(m_layerTable, zero, TsDbSymbolUtilities::layerZeroName());
    addRecord(m_textStyleTable, new TsDbTextStyleTableRecord(), u"Standard");
    addRecord(m_blockTable, new TsDbBlockTableRecord(), TsDbBlockTableRecord::kModelSpace);
    addRecord(m_blockTable, new TsDbBlockTableRecord(), TsDbBlockTableRecord::kPaperSpace);
    addRecord(m_viewportTable, new TsDbViewportTableRecord(), TsDbViewportTableRecord::kActive);
    tsdbAddStandardScaleList(this);
}

// Looks the name up on every call instead of caching the id. A null or missing table, or a name it
// does not hold, gives the null id.
TsDbObjectId TsDbDatabase::recordOf(TsDbObjectId tableId, const TsString& name) const {
    auto* table = TsDbSymbolTable::cast(tableId.object());
    TsDbObjectId id;
    if (table) table->getAt(name, id);
    return id;
}

TsDbObjectId TsDbDatabase::modelSpaceId() const { return recordOf(m_blockTable, TsDbBlockTableRecord::kModelSpace); }
TsDbObjectId TsDbDatabase::paperSpaceId() const { return recordOf(m_blockTable, TsDbBlockTableRecord::kPaperSpace); }
TsDbObjectId TsDbDatabase::layerZero() const { return recordOf(m_layerTable, TsDbSymbolUtilities::layerZeroName()); }
TsDbObjectId TsDbDatabase::linetypeByLayer() const { return recordOf(m_linetypeTable, u"ByLayer"); }
TsDbObjectId TsDbDatabase::linetypeByBlock() const { return recordOf(m_linetypeTable, u"ByBlock"); }
TsDbObjectId TsDbDatabase::linetypeContinuous() const { return recordOf(m_linetypeTable, u"Continuous"); }
TsDbObjectId TsDbDatabase::textStyleStandard() const { return recordOf(m_textStyleTable, u"Standard"); }

Tsro::ErrorStatus TsDbDatabase::getBlockTable(TsDbBlockTable*& table, TsDb::OpenMode mode) {
    return tsdbOpenObject(table, m_blockTable, mode);
}

Tsro::ErrorStatus TsDbDatabase::getSymbolTable(TsDbSymbolTable*& table, TsDbObjectId tableId, TsDb::OpenMode mode) {
    if (tableId.database() != this) return Tsro::eWrongDatabase;
    return tsdbOpenObject(table, tableId, mode);
}

TsDbObjectContextCollection* TsDbDatabase::annotationScaleCollection() {
    // Made on the first request and owned by the database; callers must not delete it.
    if (!m_annotationScales)
        m_annotationScales = std::make_unique<TsDbObjectContextCollection>(kTsDbAnnotationScalesCollection, this);
    return m_annotationScales.get();
}

TsDbObjectId TsDbDatabase::geoDataId() const {
    // The status of the lookup is dropped: the id starts null and stays so unless the lookup fills
    // it in.
    TsDbObjectId id;
    tsdbGetGeoDataObjId(const_cast<TsDbDatabase*>(this), id);
    return id;
}

// ---- header ----

void TsDbDatabase::saveHeaderForUndo() {
    // Must run before the member is assigned, since it records the header as it is now. Calling it
    // afterwards would make undo restore the new value.
    if (m_journal) m_journal->recordHeader(m_header);
    noteChange();
}

Tsro::ErrorStatus TsDbDatabase::setInsunits(TsDb::UnitsValue units) {
    if (!TsDbUnits::isValid(units)) return Tsro::eInvalidInput;
    // Setting the same units again adds no undo step and does not mark the drawing modified. The
    // other header setters record even an equal value.
    if (units == m_header.insunits) return Tsro::eOk;
    saveHeaderForUndo();
    m_header.insunits = units;
    return Tsro::eOk;
}

void TsDbDatabase::setInsbase(const TsGePoint3d& p) {
    saveHeaderForUndo();
    m_header.insbase = p;
}

void TsDbDatabase::setAnnotativeDwg(bool on) {
    saveHeaderForUndo();
    m_header.annotativeDwg = on;
}

Tsro::ErrorStatus TsDbDatabase::setClayer(TsDbObjectId layer) {
    // The layer must be a live, unfrozen record of this database; on refusal neither the header
    // nor the journal is touched.
    auto* rec = TsDbLayerTableRecord::cast(layer.object());
    if (!rec || layer.database() != this || rec->isErased()) return Tsro::eInvalidInput;
    if (rec->isFrozen()) return Tsro::eInvalidInput;
    saveHeaderForUndo();
    m_header.clayer = layer;
    return Tsro::eOk;
}

void TsDbDatabase::setSummaryInfo(const TsDbDatabaseSummaryInfo& info) {
    saveHeaderForUndo();
    m_header.summary = info;
}

void TsDbDatabase::setThumbnailBitmap(const std::string& imageBytes) {
    saveHeaderForUndo();
    m_header.thumbnail = imageBytes;
}

// ---- the object store ----

TsDbObject* TsDbDatabase::objectAt(TsDbHandle handle) const {
    auto it = m_objects.find(handle.value());
    return it == m_objects.end() ? nullptr : it->second.get();
}

TsDbObjectId TsDbDatabase::getObjectId(TsDbHandle handle) const {
    return objectAt(handle) ? TsDbObjectId(m_serial, handle) : TsDbObjectId();
}

// Takes ownership of the object. A wanted handle is used only if it is not null, within kMaxHandle
// and free; otherwise a new one is given, so callers must use the returned id. m_nextHandle is
// kept above the handles stored here: with 10 next, adopting under 25 makes it 26, while adopting
// under a free 5 leaves it at 10.
TsDbObjectId TsDbDatabase::adopt(TsDbObject* obj, TsDbObjectId owner, TsDbHandle handle) {
    if (handle.isNull() || handle.value() > TsDbObjectId::kMaxHandle || m_objects.count(handle.value()))
        handle = allocateHandle();
    else if (handle.value() >= m_nextHandle)
        m_nextHandle = handle.value() + 1;
    obj->m_db = this;
    obj->m_handle = handle;
    obj->m_ownerId = owner;
    m_objects[handle.value()].reset(obj);
    return TsDbObjectId(m_serial, handle);
}

std::unique_ptr<TsDbObject> TsDbDatabase::release(TsDbHandle handle) {
    auto it = m_objects.find(handle.value());
    if (it == m_objects.end()) return nullptr;
    // Moved out before the erase, which would otherwise delete the object. The open state is
    // reset, but the handle and owner id stay on the object.
    std::unique_ptr<TsDbObject> obj = std::move(it->second);
    m_objects.erase(it);
    obj->m_db = nullptr;
    obj->m_readers = 0;
    obj->m_writer = false;
    return obj;
}

TsDbObjectId TsDbDatabase::attach(TsDbObject* obj, TsDbObjectId owner) {
    TsDbObjectId id = adopt(obj, owner);
    // A new object starts open for write, so the caller must close it. It is journalled before the
    // counts move, and only one of the counts does: symbol records and block references have their
    // own, so caches of the one kind survive changes of the other.
    obj->m_writer = true;
    obj->m_modified = false;
    if (m_journal) m_journal->recordAppend(obj);
    if (TsDbSymbolTableRecord::cast(obj)) noteSymbolChange();
    else if (TsDbBlockReference::cast(obj)) noteReferenceChange();
    else noteChange();
    return id;
}

Tsro::ErrorStatus TsDbDatabase::addTsDbObject(TsDbObjectId& id, TsDbObject* obj) {
    if (!obj) return Tsro::eInvalidInput;
    if (obj->isDatabaseResident()) return Tsro::eAlreadyInDb;
    // The object only states its owner here; the owner's own list is not touched. A null owner is
    // accepted. On an error the object was not stored and still belongs to the caller.
    TsDbObjectId owner = obj->ownerId();
    if (!owner.isNull() && owner.database() != this) return Tsro::eWrongDatabase;
    id = attach(obj, owner);
    fireObjectAppended(obj);
    return Tsro::eOk;
}

TsDbObjectIdArray TsDbDatabase::blockReferencesOf(TsDbObjectId blockId) const {
    // m_refIndexChange starts at the largest 64-bit value while the change count starts at 0, so
    // the first call always builds the index. Later calls scan the whole store again only if a
    // reference change was noted in between, so code that changes a reference must call
    // noteReferenceChange.
    if (m_refIndexChange != m_referenceChanges) {
        m_refIndex.clear();
        for (auto& [handle, obj] : m_objects) {
            auto* ref = TsDbBlockReference::cast(obj.get());
            if (ref && !ref->isErased()) m_refIndex[ref->blockTableRecord()].push_back(ref->objectId());
        }
        // Ids in handle order, so that answers do not depend on the store's order.
        for (auto& [block, ids] : m_refIndex) std::sort(ids.begin(), ids.end());
        m_refIndexChange = m_referenceChanges;
    }
    auto it = m_refIndex.find(blockId);
    return it == m_refIndex.end() ? TsDbObjectIdArray() : it->second;
}

Tsro::ErrorStatus TsDbDatabase::purge(TsDbObjectIdArray& ids) const {
    std::unordered_set<TsDbObjectId> used;
    for (auto& [handle, obj] : m_objects) {
        if (obj->isErased()) continue;
        obj->forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind kind) {
            // Only hard pointers keep an object; other kinds of reference do not. Objects in the
            // caller's list count as referrers too: if one candidate hard-points to another, the
            // second is dropped now and can pass in a later call, after the first was erased.
            if (kind == TsDb::ReferenceKind::HardPointer) used.insert(ref);
        });
    }
    used.insert(m_header.clayer);
    // Objects every drawing relies on, kept even when nothing points to them. Ids that come back
    // null here do no harm, as they match no object.
    for (TsDbObjectId fixed : {modelSpaceId(), paperSpaceId(), layerZero(), linetypeByLayer(), linetypeByBlock(),
                               linetypeContinuous(), textStyleStandard(), m_blockTable, m_layerTable,
                               m_linetypeTable, m_textStyleTable, m_regAppTable, m_namedObjects, m_viewportTable,
                               tsdbActiveViewportId(this)})
        used.insert(fixed);
    TsDbObjectIdArray keep;
    // The order of the list is kept, and ids of other databases are dropped along with the used
    // ones.
    for (TsDbObjectId id : ids)
        if (id.database() == this && !used.count(id)) keep.push_back(id);
    ids = keep;
    return Tsro::eOk;
}

// ---- reactors ----

void TsDbDatabase::addReactor(TsDbDatabaseReactor* reactor) {
    m_reactors.add(reactor);
}

void TsDbDatabase::removeReactor(TsDbDatabaseReactor* reactor) {
    m_reactors.remove(reactor);
}

bool TsDbDatabase::hasReactor(const TsDbDatabaseReactor* reactor) const {
    return m_reactors.has(reactor);
}

// The lambda captures by reference, so the macro works only inside a member function with the
// call's arguments in scope. It is undefined again after the last use.
#define TS_FOR_EACH_DB_REACTOR(call) m_reactors.forEach([&](TsDbDatabaseReactor* r) { r->call; })

void TsDbDatabase::fireObjectOpenedForModify(TsDbObject* obj) { TS_FOR_EACH_DB_REACTOR(objectOpenedForModify(this, obj)); }
void TsDbDatabase::fireObjectModified(TsDbObject* obj) { TS_FOR_EACH_DB_REACTOR(objectModified(this, obj)); }
void TsDbDatabase::fireObjectErased(TsDbObject* obj, bool erased) { TS_FOR_EACH_DB_REACTOR(objectErased(this, obj, erased)); }
void TsDbDatabase::fireObjectAppended(TsDbObject* obj) { TS_FOR_EACH_DB_REACTOR(objectAppended(this, obj)); }
void TsDbDatabase::fireObjectUnAppended(TsDbObject* obj) { TS_FOR_EACH_DB_REACTOR(objectUnAppended(this, obj)); }

#undef TS_FOR_EACH_DB_REACTOR

void TsDbDatabase::enableUndoRecording(bool on) {
    // Switching on twice keeps the existing journal and its history; switching off discards both.
    if (on && !m_journal) m_journal = std::make_unique<TsDbUndoJournal>(this);
    if (!on) m_journal.reset();
}

// ---- files ----

void TsDbDatabase::takeContentOf(TsDbDatabase& other) {
    // The old content's ids die with the old serial; the new content keeps the serial it was
    // read under.
    if (m_serial < registry().size() && registry()[m_serial] == this) registry()[m_serial] = nullptr;
    // Done after the slot was cleared, so old ids no longer resolve while their objects are
    // destroyed.
    m_objects.clear();
    m_serial = other.m_serial;
    registry()[m_serial] = this;
    // The slot now points here, so the source must give up the serial or its destructor would
    // clear it.
    other.m_serial = 0;
    m_objects = std::move(other.m_objects);
    // The objects still point to the source, which is about to be destroyed.
    for (auto& [handle, obj] : m_objects) obj->m_db = this;
    m_nextHandle = other.m_nextHandle;
    m_blockTable = other.m_blockTable;
    m_layerTable = other.m_layerTable;
    m_linetypeTable = other.m_linetypeTable;
    m_textStyleTable = other.m_textStyleTable;
    m_regAppTable = other.m_regAppTable;
    m_viewportTable = other.m_viewportTable;
    m_namedObjects = other.m_namedObjects;
    m_keptTables = other.m_keptTables;
    m_header = other.m_header;
    m_dbmod = false;
    // The counts are moved on, not copied from the source: a copied count could equal the one a
    // cache remembers, and the cache would then keep answers about the old content. Reactors stay
    // registered across the exchange.
    ++m_symbolChanges;
    ++m_referenceChanges;
    ++m_nameChanges;
    m_refIndex.clear();
    // Its steps refer to the objects just destroyed; recording itself stays on.
    if (m_journal) m_journal->clear();
}

Tsro::ErrorStatus TsDbDatabase::readFile(const TsString& path) {
    // Counted before the attempt, so failed reads count too.
    ++tsdbCounters().filesRead;
    m_lastReadMessage.clear();
    // No default drawing, no document, no announcement. If the read fails, this is destroyed with
    // whatever was read, and only the message has changed in the database itself.
    TsDbDatabase staged(false, true, false);
    Tsro::ErrorStatus es = tsdbDxfReadFile(path, staged, m_lastReadMessage);
    if (es != Tsro::eOk) return es;
    takeContentOf(staged);
    m_fileName = path;
    // With this empty, originalFileName() answers with the path just read.
    m_originalFileName.clear();
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbDatabase::readDwgFile(const TsString& path, int, bool, const TsString&) { return readFile(path); }

Tsro::ErrorStatus TsDbDatabase::dxfIn(const TsString& path, const TsString&) { return readFile(path); }

Tsro::ErrorStatus TsDbDatabase::dxfOut(const TsString& path, int precision, int, bool) const {
    (void)precision;  // numbers are always written to round-trip exactly
    // The event service hears of every write; only a whole one completes.
    auto* self = const_cast<TsDbDatabase*>(this);
    // A silent database reports no saves. If the write fails, listeners have heard the beginning
    // without a completion. Neither the modified flag nor the file name changes here, unlike in
    // saveAs.
    TsRxEvent* ev = m_announced ? tsrxEvent() : nullptr;
    if (ev) ev->fireBeginSave(self, path);
    m_lastWriteMessage.clear();
    Tsro::ErrorStatus es = tsdbDxfWriteFile(*this, path, &m_lastWriteMessage);
    if (es == Tsro::eOk && ev) ev->fireSaveComplete(self, path);
    return es;
}

std::string TsDbDatabase::dxfVersion() const {
    const std::string v = m_header.file ? m_header.file->version : std::string();
    // The codes have equal length, so comparing text orders them by version. No version gives
    // "AC1032", "AC1009" is raised to "AC1015", "AC1024" is kept and anything above "AC1032" is
    // lowered to it.
    if (v < "AC1015" || v > "AC1032") return v.empty() ? "AC1032" : (v < "AC1015" ? "AC1015" : "AC1032");
    return v;
}

Tsro::ErrorStatus TsDbDatabase::saveAs(const TsString& path, int, bool) {
    TsRxEvent* ev = m_announced ? tsrxEvent() : nullptr;
    if (ev) ev->fireBeginSave(this, path);
    m_lastWriteMessage.clear();
    Tsro::ErrorStatus es = tsdbDxfWriteFile(*this, path, &m_lastWriteMessage);
    // On failure the file name and the modified flag stay as they were, so the drawing still
    // counts as unsaved.
    if (es != Tsro::eOk) return es;
    m_fileName = path;
    m_dbmod = false;
    if (ev) ev->fireSaveComplete(this, path);
    return Tsro::eOk;
}

// ---- free functions ----

TsDbDatabase* tsdbWorkingDatabase() { return working(); }

// Null is allowed and leaves no working drawing. The database is not owned here; its destructor
// clears the setting if it is still current.
void tsdbSetWorkingDatabase(TsDbDatabase* db) {
    bindDrawingVariables();
    working() = db;
}

Tsro::ErrorStatus tsdbGetSummaryInfo(TsDbDatabase* db, TsDbDatabaseSummaryInfo& info) {
    if (!db) return Tsro::eNullDatabase;
    info = db->summaryInfo();
    return Tsro::eOk;
}

Tsro::ErrorStatus tsdbPutSummaryInfo(TsDbDatabase* db, const TsDbDatabaseSummaryInfo& info) {
    if (!db) return Tsro::eNullDatabase;
    db->setSummaryInfo(info);
    return Tsro::eOk;
}

bool tsdbUcsMatrix(TsGeMatrix3d& matrix, TsDbDatabase* db) {
    // The matrix is set even when the result is false. A null db stands for the working drawing.
    matrix = TsGeMatrix3d::kIdentity;
    return (db ? db : tsdbWorkingDatabase()) != nullptr;
}

bool tsdbSetDbmod(TsDbDatabase* db, bool modified) {
    // A null database also gives false, the same answer as for an unmodified drawing.
    if (!db) return false;
    bool old = db->isModified();
    db->setModified(modified);
    return old;
}

Tsro::ErrorStatus tsdbInitDynConstrDimStyles(TsDbDatabase* db) {
    if (!db) return Tsro::eNullDatabase;
    db->setDynConstrDimStylesInitialized();
    return Tsro::eOk;
}

TsDbCounters& tsdbCounters() {
    // Never destroyed, like the registry, so it can still be used while the process exits.
    static auto* counters = new TsDbCounters();
    return *counters;
}
