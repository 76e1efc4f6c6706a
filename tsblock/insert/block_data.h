#pragma once
// The settings of the define-block, insert and write-block dialogs, one record per drawing and
// dialog, so that each dialog opens in a drawing with the values last used there. A record goes
// with its drawing.

#include "host/base/tsstring.h"
#include "host/db/reactor.h"

#include <memory>
#include <unordered_map>
#include <vector>

class TsDbDatabase;

class CDrawingData {
public:
    virtual ~CDrawingData() = default;
};

// What follows a dialog's action.
enum BLOCK_POSTPROCESS : int {
    kBlockPostConvertToReference = 0,  // the source objects become a reference of the new block
    kBlockPostDelete = 1,              // the source objects are deleted
    kBlockPostExplode = 2,             // the inserted block is exploded
    kBlockPostNone = 3,                // nothing
};

class CBlockData : public CDrawingData {
public:
    // The defaults; the units are the current drawing's INSUNITS.
    CBlockData();
    CBlockData(const CBlockData&) = default;
    CBlockData(CBlockData&& other) noexcept;
    CBlockData& operator=(const CBlockData&) = default;
    CBlockData& operator=(CBlockData&& other) noexcept;
    ~CBlockData() override = default;

    // Sets the block path and the original block path.
    void setBlockPath(const TsString& path);

    bool bUseGeoData = false;         // insert: placed by the source's geographic location
    bool bPointOnScreen = true;       // insert: the point is picked on screen
    bool bRotationOnScreen = false;
    bool bScaleOnScreen = false;
    bool bUniformScale = false;       // insert: one scale; BLOCK: the block scales uniformly
    bool bWriteObjects = false;       // WBLOCK: the selected objects
    bool bWriteEntireDrawing = false; // WBLOCK: the whole drawing
    bool bReserved = false;           // kept for the dialogs
    bool bExplodable = false;
    bool bAnnotative = false;
    bool bMatchOrientation = false;   // BLOCK: match orientation to layout
    int iconKind = 0;                 // BLOCK: 0 no icon, 1 or 2 the icon bytes
    BLOCK_POSTPROCESS postProcess = kBlockPostNone;
    TsString name;
    TsString newName;                 // insert: the name the definition is copied under
    TsString blockPath;               // insert: the drawing that holds the block; WBLOCK: the file
    TsString originalBlockPath;       // insert: the path the recent list records for a whole file
    TsString iconText;
    TsString description;
    TsString reservedText;
    double point[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    double rotation = 0;
    int units = 0;
    std::vector<unsigned char> iconBytes;
    int saveFormat = 64;
    bool bRepeat = false;
    bool bAutoPlacement = true;
};

class CDrawingDataManager;

class CDrawingDatabaseReactor : public TsDbDatabaseReactor {
public:
    explicit CDrawingDatabaseReactor(CDrawingDataManager* manager) : m_manager(manager) {}
    void goingAway(const TsDbDatabase* db) override;

private:
    CDrawingDataManager* m_manager;
};

class CDrawingDataManager {
public:
    CDrawingDataManager();
    virtual ~CDrawingDataManager();
    CDrawingDataManager(const CDrawingDataManager&) = delete;
    CDrawingDataManager& operator=(const CDrawingDataManager&) = delete;

    virtual CDrawingData* createDrawingData() = 0;
    // The working drawing's record, made on first use. Without a working drawing, the one record
    // the manager keeps for that case.
    CDrawingData* current();
    // Replaces the database's record (the manager owns the new one); null removes it.
    void setDrawingData(TsDbDatabase* db, CDrawingData* data);
    size_t recordCount() const { return m_records.size(); }

private:
    CDrawingDatabaseReactor m_reactor;
    std::unordered_map<TsDbDatabase*, std::unique_ptr<CDrawingData>> m_records;
    std::unique_ptr<CDrawingData> m_noDrawing;
};

class CBlockDataManager : public CDrawingDataManager {
public:
    CDrawingData* createDrawingData() override { return new CBlockData(); }
};

// The records of the working drawing for the three dialogs.
CBlockData* CurrentBlockData();
CBlockData* CurrentInsertData();
CBlockData* CurrentWBlockData();
// Deletes the three managers (block, insert, write-block); the accessors make them again.
void destroyBlockDataManagers();
// Whether a manager exists, for the unload's checks.
bool blockDataManagersExist();
