/*
 * Implements the named record tables of a database, the iterator over them and several kinds of
 * record. A table keeps its records as a list of ids and finds them by name through two indexes
 * built from that list. The indexes are a cache checked against the database's name-change count:
 * a rename raises the count and the next lookup rebuilds them, while add updates them itself. Both
 * add and the renaming of a resident record refuse a name that another live record has.
 */
#include "host/db/symtab.h"

#include "host/db/block.h"
#include "host/db/database.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsDbSymbolTable, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbSymbolTableRecord, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbLayerTableRecord, TsDbSymbolTableRecord)
TS_RX_DEFINE_MEMBERS(TsDbLayerTable, TsDbSymbolTable)
TS_RX_DEFINE_MEMBERS(TsDbLinetypeTableRecord, TsDbSymbolTableRecord)
TS_RX_DEFINE_MEMBERS(TsDbLinetypeTable, TsDbSymbolTable)
TS_RX_DEFINE_MEMBERS(TsDbTextStyleTableRecord, TsDbSymbolTableRecord)
TS_RX_DEFINE_MEMBERS(TsDbTextStyleTable, TsDbSymbolTable)
TS_RX_DEFINE_MEMBERS(TsDbRegAppTableRecord, TsDbSymbolTableRecord)
TS_RX_DEFINE_MEMBERS(TsDbRegAppTable, TsDbSymbolTable)

// ---- tables ----

void TsDbSymbolTable::refreshIndex() const {
    const TsDbDatabase* db = database();
    // The indexes hold for one database at one name-change count. A table in no database has no
    // count to compare, so it rebuilds them at every lookup.
    if (db && m_indexDb == db && m_indexChange == db->nameChangeCount()) return;
    m_index.clear();
    m_anyIndex.clear();
    for (TsDbObjectId id : m_records) {
        auto* rec = TsDbSymbolTableRecord::cast(id.object());
        if (!rec) continue;
        // When two records share a name, m_index keeps the first live one, since emplace does not
        // overwrite, and m_anyIndex keeps the last one, erased or not.
        if (!rec->isErased()) m_index.emplace(rec->getName(), id);
        m_anyIndex[rec->getName()] = id;
    }
    m_indexDb = db;
    m_indexChange = db ? db->nameChangeCount() : 0;
}

Tsro::ErrorStatus TsDbSymbolTable::getAt(const TsString& name, TsDbObjectId& id, bool getErased) const {
    id = TsDbObjectId();
    if (name.isEmpty()) return Tsro::eKeyNotFound;
    refreshIndex();
    auto it = m_index.find(name);
    if (it != m_index.end()) {
        id = it->second;
        return Tsro::eOk;
    }
    // Reached only when no live record has the name, so a live record wins over an erased one even
    // if erased ones are asked for.
    if (getErased) {
        auto any = m_anyIndex.find(name);
        if (any != m_anyIndex.end()) {
            id = any->second;
            return Tsro::eOk;
        }
    }
    return Tsro::eKeyNotFound;
}

Tsro::ErrorStatus TsDbSymbolTable::getAt(const TsString& name, TsDbSymbolTableRecord*& record, TsDb::OpenMode mode,
                                         bool openErased) const {
    record = nullptr;
    TsDbObjectId id;
    Tsro::ErrorStatus es = getAt(name, id, openErased);
    if (es != Tsro::eOk) return es;
    return tsdbOpenObject(record, id, mode, openErased);
}

bool TsDbSymbolTable::has(const TsString& name) const {
    TsDbObjectId id;
    return getAt(name, id) == Tsro::eOk;
}

bool TsDbSymbolTable::has(TsDbObjectId id) const {
    return !id.isErased() && std::find(m_records.begin(), m_records.end(), id) != m_records.end();
}

namespace {
// "*U" and the like ask for a generated anonymous name: the letter and the next free number.
TsString anonymousName(const TsDbSymbolTable* table, const TsString& requested) {
    TsString prefix = requested.toUpper();
    for (long long n = 1;; ++n) {
        TsString candidate = TsString::format(u"%s%lld", prefix, n);
        TsDbObjectId id;
        // Erased records count as taken, so an unerased one does not meet its name in use: with
        // *U1 live and *U2 erased, the answer is *U3.
        if (table->getAt(candidate, id, true) != Tsro::eOk) return candidate;
    }
}
}  // namespace

Tsro::ErrorStatus TsDbSymbolTable::add(TsDbObjectId& id, TsDbSymbolTableRecord* record) {
    id = TsDbObjectId();
    if (!record) return Tsro::eInvalidInput;
    if (record->isDatabaseResident()) return Tsro::eAlreadyInDb;
    if (!acceptsRecord(record)) return Tsro::eWrongObjectType;
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    if (!isWriteEnabled()) return Tsro::eNotOpenForWrite;
    if (auto* btr = TsDbBlockTableRecord::cast(record)) {
        const TsString& n = btr->getName();
        // A two-character block name that starts with * asks for a generated name, except on a
        // layout. This comes before the name checks below, so that they see the final name.
        if (n.length() == 2 && n[0] == u'*' && !btr->isLayout()) {
            btr->setName(anonymousName(this, n));
            btr->setAnonymous(true);
        }
    }
    if (record->getName().isEmpty()) return Tsro::eInvalidInput;
    if (has(record->getName())) return Tsro::eDuplicateRecordName;
    if (auto* layer = TsDbLayerTableRecord::cast(record))
        if (layer->linetypeObjectId().isNull()) layer->setLinetypeObjectId(db->linetypeContinuous());
    assertWriteEnabled();
    // The index stays current across the add (a rebuild per added record would make building a
    // table of n records take n * n steps).
    refreshIndex();
    id = db->attach(record, objectId());
    m_records.push_back(id);
    m_index[record->getName()] = id;
    m_anyIndex[record->getName()] = id;
    // The two entries just made are current, so the count is taken over as it stands after the
    // attach; a rise during it then causes no rebuild.
    m_indexChange = db->nameChangeCount();
    // Called last, so that a reactor already finds the record in the list and by name.
    db->fireObjectAppended(record);
    return Tsro::eOk;
}

std::unique_ptr<TsDbSymbolTableIterator> TsDbSymbolTable::newIterator(bool atBeginning, bool skipErased) const {
    // The iterator gets its own copy of the ids, so records added to the table later do not join a
    // walk under way. Whether a record is erased is asked during the walk.
    return std::make_unique<TsDbSymbolTableIterator>(m_records, atBeginning, skipErased);
}

void TsDbSymbolTable::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    for (TsDbObjectId& id : m_records) visit(id, TsDb::ReferenceKind::HardOwner);
}

void TsDbSymbolTable::removeOwned(TsDbObjectId id) {
    auto it = std::find(m_records.rbegin(), m_records.rend(), id);
    // base() of a reverse iterator lies one past the element it names, hence the step before
    // converting. With three records and the last one found, next(it).base() is at index 2.
    if (it != m_records.rend()) m_records.erase(std::next(it).base());
}

// ---- iterator ----

TsDbSymbolTableIterator::TsDbSymbolTableIterator(TsDbObjectIdArray ids, bool atBeginning, bool skipErased)
    : m_ids(std::move(ids)), m_skipErased(skipErased) {
    start(atBeginning);
}

// Moves from the current position to the nearest live record in the given direction. With ids that
// are live, erased and live, a step forward from 0 lands on 1, and this takes it on to 2.
void TsDbSymbolTableIterator::skip(bool forward) {
    while (!done() && m_skipErased && !m_ids[static_cast<size_t>(m_pos)].isAlive()) m_pos += forward ? 1 : -1;
}

void TsDbSymbolTableIterator::start(bool atBeginning) {
    // The position is signed because a walk may leave the list at either end. Starting at the end
    // of an empty list gives -1, which done() takes as finished.
    m_pos = atBeginning ? 0 : static_cast<long long>(m_ids.size()) - 1;
    skip(atBeginning);
}

bool TsDbSymbolTableIterator::done() const { return m_pos < 0 || m_pos >= static_cast<long long>(m_ids.size()); }

void TsDbSymbolTableIterator::step(bool forward) {
    if (done()) return;
    m_pos += forward ? 1 : -1;
    skip(forward);
}

Tsro::ErrorStatus TsDbSymbolTableIterator::getRecordId(TsDbObjectId& id) const {
    if (done()) return Tsro::eEndOfFile;
    id = m_ids[static_cast<size_t>(m_pos)];
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbSymbolTableIterator::getRecord(TsDbSymbolTableRecord*& record, TsDb::OpenMode mode,
                                                     bool openErased) const {
    record = nullptr;
    if (done()) return Tsro::eEndOfFile;
    return tsdbOpenObject(record, m_ids[static_cast<size_t>(m_pos)], mode, openErased);
}

// ---- records ----

Tsro::ErrorStatus TsDbSymbolTableRecord::setName(const TsString& name) {
    if (name.isEmpty()) return Tsro::eInvalidInput;
    // Only a record in a database is checked for duplicates here; for one that is not, add makes
    // the check.
    if (TsDbDatabase* db = database()) {
        auto* table = TsDbSymbolTable::cast(ownerId().object());
        TsDbObjectId other;
        // The lookup may find this very record, as when it is given its own name again, and that
        // is no duplicate.
        if (table && table->getAt(name, other) == Tsro::eOk && other != objectId()) return Tsro::eDuplicateRecordName;
        assertWriteEnabled();
        m_name = name;
        // Makes the table's indexes stale; without it they would go on finding the record under
        // its old name.
        db->noteNameChange();
        return Tsro::eOk;
    }
    m_name = name;
    return Tsro::eOk;
}

void TsDbLayerTableRecord::setColorIndex(short aci) { assertWriteEnabled(); m_color = aci; }
// 0xFF8000 is stored as given; 0x1000000 and -2 are out of range and become -1.
void TsDbLayerTableRecord::setTrueColor(std::int32_t rgb) { assertWriteEnabled(); m_trueColor = rgb < -1 || rgb > 0xFFFFFF ? -1 : rgb; }
void TsDbLayerTableRecord::setIsFrozen(bool on) { assertWriteEnabled(); m_frozen = on; }
void TsDbLayerTableRecord::setIsOff(bool on) { assertWriteEnabled(); m_off = on; }
void TsDbLayerTableRecord::setIsLocked(bool on) { assertWriteEnabled(); m_locked = on; }
void TsDbLayerTableRecord::setLinetypeObjectId(TsDbObjectId id) { assertWriteEnabled(); m_linetype = id; }
void TsDbLayerTableRecord::setLineWeight(int weight) { assertWriteEnabled(); m_lineWeight = weight; }
void TsDbLayerTableRecord::setIsPlottable(bool on) { assertWriteEnabled(); m_plottable = on; }

void TsDbLayerTableRecord::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbSymbolTableRecord::forEachReference(visit);
    visit(m_linetype, TsDb::ReferenceKind::HardPointer);
}

bool TsDbLayerTable::acceptsRecord(const TsDbSymbolTableRecord* r) const { return TsDbLayerTableRecord::cast(r); }

void TsDbLinetypeTableRecord::setComments(const TsString& text) { assertWriteEnabled(); m_comments = text; }
void TsDbLinetypeTableRecord::setDashes(const std::vector<double>& dashes) { assertWriteEnabled(); m_dashes = dashes; }
double TsDbLinetypeTableRecord::patternLength() const {
    double total = 0;
    // Negative entries count by their size: 0.5, -0.25, 0 and -0.25 give 1.0.
    for (double d : m_dashes) total += d < 0 ? -d : d;
    return total;
}

bool TsDbLinetypeTable::acceptsRecord(const TsDbSymbolTableRecord* r) const {
    return TsDbLinetypeTableRecord::cast(r);
}

void TsDbTextStyleTableRecord::setTextSize(double h) { assertWriteEnabled(); m_size = h; }
void TsDbTextStyleTableRecord::setXScale(double f) { assertWriteEnabled(); m_xScale = f; }
void TsDbTextStyleTableRecord::setObliquingAngle(double a) { assertWriteEnabled(); m_oblique = a; }
void TsDbTextStyleTableRecord::setFileName(const TsString& font) { assertWriteEnabled(); m_font = font; }
void TsDbTextStyleTableRecord::setBigFontFileName(const TsString& font) { assertWriteEnabled(); m_bigFont = font; }

bool TsDbTextStyleTable::acceptsRecord(const TsDbSymbolTableRecord* r) const {
    return TsDbTextStyleTableRecord::cast(r);
}

bool TsDbRegAppTable::acceptsRecord(const TsDbSymbolTableRecord* r) const { return TsDbRegAppTableRecord::cast(r); }

Tsro::ErrorStatus tsdbRegApp(TsDbDatabase* db, const TsString& appName) {
    if (!db) return Tsro::eNullDatabase;
    if (appName.isEmpty()) return Tsro::eInvalidInput;
    TsDbObjectPointer<TsDbRegAppTable> apps(db->regAppTableId(), TsDb::kForRead);
    if (!apps) return apps.openStatus();
    if (apps->has(appName)) return Tsro::eOk;
    // The table is opened for read and raised to write only when the name is missing, so
    // registering a known application needs no write access to it.
    Tsro::ErrorStatus es = apps->upgradeOpen();
    if (es != Tsro::eOk) return es;
    auto* rec = new TsDbRegAppTableRecord();
    rec->setName(appName);
    es = apps->add(rec);
    if (es != Tsro::eOk) {
        // add fails only before it attaches the record, so the record still belongs to this
        // function.
        delete rec;
        return es;
    }
    return rec->close();
}

void TsDbSymbolTable::removeNullOwned() {
    // The remaining ids keep their order, and with it the order in which an iterator visits them.
    m_records.erase(std::remove(m_records.begin(), m_records.end(), TsDbObjectId()), m_records.end());
}
