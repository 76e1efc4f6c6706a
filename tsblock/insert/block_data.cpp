/*
 * Keeps one settings record per open drawing for each of three managers, so a dialog finds the
 * values last used in the working drawing. The Current accessors make their manager on demand and
 * ask it for the working drawing's record, which is created at the first request. One reactor per
 * manager is attached to each drawing that has a record and drops that record when the drawing
 * goes away. Destroying the managers detaches the reactors, and a later accessor call starts again
 * with default records.
 */
#include "tsblock/insert/block_data.h"

#include "host/base/resultcodes.h"
#include "host/db/database.h"
#include "host/rx/sysvar.h"

namespace {

// Answers 0 when the variable cannot be read or is no integer, so a new record can be made in any
// state of the host.
int currentInsUnits() {
    TsVarValue v;
    return tsedGetVar(u"INSUNITS", v) == TsRt::Normal && v.isInteger() ? static_cast<int>(v.integer) : 0;
}

std::unique_ptr<CBlockDataManager> gBlockManager, gInsertManager, gWBlockManager;

CBlockData* currentOf(std::unique_ptr<CBlockDataManager>& manager) {
    if (!manager) manager = std::make_unique<CBlockDataManager>();
    return static_cast<CBlockData*>(manager->current());
}

}  // namespace

CBlockData::CBlockData() : units(currentInsUnits()) {}

// The const cast selects the copy constructor, so the numbers and flags are copied and stay in the
// source; only its strings and icon bytes are emptied afterwards.
CBlockData::CBlockData(CBlockData&& other) noexcept : CBlockData(static_cast<const CBlockData&>(other)) {
    other.name.clear();
    other.newName.clear();
    other.blockPath.clear();
    other.originalBlockPath.clear();
    other.iconText.clear();
    other.description.clear();
    other.reservedText.clear();
    other.iconBytes.clear();
}

CBlockData& CBlockData::operator=(CBlockData&& other) noexcept {
    if (this == &other) return *this;
    *this = static_cast<const CBlockData&>(other);
    // The temporary exists for its side effect: moving into it clears the strings of other, by the
    // same rule as the move constructor.
    CBlockData emptied(std::move(other));
    return *this;
}

void CBlockData::setBlockPath(const TsString& path) {
    blockPath = path;
    originalBlockPath = path;
}

void CDrawingDatabaseReactor::goingAway(const TsDbDatabase* db) {
    if (db) m_manager->setDrawingData(const_cast<TsDbDatabase*>(db), nullptr);
}

CDrawingDataManager::CDrawingDataManager() : m_reactor(this) {}

CDrawingDataManager::~CDrawingDataManager() {
    for (auto& [db, record] : m_records) db->removeReactor(&m_reactor);
}

CDrawingData* CDrawingDataManager::current() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) {
        // One record serves every call without a drawing, and goes with the manager.
        if (!m_noDrawing) m_noDrawing.reset(createDrawingData());
        return m_noDrawing.get();
    }
    if (auto it = m_records.find(db); it != m_records.end()) return it->second.get();
    CDrawingData* record = createDrawingData();
    setDrawingData(db, record);
    return record;
}

void CDrawingDataManager::setDrawingData(TsDbDatabase* db, CDrawingData* data) {
    if (!db) return;
    auto it = m_records.find(db);
    // Storing the record already held must do nothing: the erase below would delete the very
    // object about to be stored.
    if (it != m_records.end() && it->second.get() == data) return;
    if (it != m_records.end()) {
        db->removeReactor(&m_reactor);
        m_records.erase(it);
    }
    if (!data) return;
    // The reactor is attached once for each record and removed with it, so replacing a record
    // never leaves the drawing with two registrations.
    db->addReactor(&m_reactor);
    m_records[db].reset(data);
}

CBlockData* CurrentBlockData() { return currentOf(gBlockManager); }
CBlockData* CurrentInsertData() { return currentOf(gInsertManager); }
CBlockData* CurrentWBlockData() { return currentOf(gWBlockManager); }

void destroyBlockDataManagers() {
    gBlockManager.reset();
    gInsertManager.reset();
    gWBlockManager.reset();
}

bool blockDataManagersExist() { return gBlockManager || gInsertManager || gWBlockManager; }
