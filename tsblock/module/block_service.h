#pragma once
// The module's service object, through which other modules reach it ("TsroBlockDialogs_CMX").

#include "host/base/errorstatus.h"
#include "host/db/objectid.h"
#include "host/rx/service.h"
#include "tsblock/module/constants.h"

#include <cstdint>
#include <vector>

class TsDbDatabase;
struct TsGePoint3d;

struct TsRecentBlockEntryInfo {
    TsString filePath;
    TsString blockName;
    std::int64_t modifyTime = 0;
    std::int64_t insertTime = 0;
    std::int32_t insunits = 0;
    bool annotative = false;
    bool dynamic = false;
    bool explodable = false;
    bool uniformScale = false;
};

struct TsRecentWBlockRecord {
    TsString hostFile;
    TsString blockName;
    TsString snapshotPath;
    std::uint32_t flags = 0;  // bit 0 annotative, bit 1 dynamic, bit 2 serialised
};

class BlockCMXService
    : public TsRxServiceBase<BlockCMXService, TsBlockCmx::getTsBlockCmxServiceName, TsBlockCmx::getTsBlockCmxModuleName> {
public:
    // The runtime class made at initialisation; looked up by name while the pointer is null.
    TsRxClass* isA() const override;

    // Other modules call these in this order.
    virtual void replaceObjectsWithBlockReference(const TsString& drawingPath, const TsGePoint3d& basePoint,
                                                  TsDbDatabase* db, const TsDbObjectId* drawOrderOf);
    virtual TsDbObjectId insertBlock(TsDbObjectId& result, TsDbDatabase* db, const TsString& blockName,
                                     const TsString& filePath, double x, double y, double z, double scaleX,
                                     double scaleY, double scaleZ, double rotation, bool explode);
    virtual Tsro::ErrorStatus copyBlockRecordTo(const TsString& filePath, const TsString& blockName,
                                                TsDbDatabase* target, bool keepExisting, const TsString& newName);
    virtual unsigned loadBlockDefFromFile(TsDbDatabase* db, const TsString& blockName, const TsString& filePath);
    virtual int resolveDuplicateBlockName(const TsString& blockName, const TsString& sourcePath, TsString& newName);
    virtual bool isLoggedIn();
    virtual TsRecentBlockEntryInfo parseRecentBlockEntry(const char16_t* itemText);
    virtual void removeRecentBlock(const TsString& filePath, const TsString& blockName);
    virtual void cleanupSnapshotFromRecentBlockList(const TsString& filePath);
    // By name, through the host's dynamic linker: false when the module has no such function.
    virtual bool searchSimilarBlockInLibrary(void* task);
    virtual bool abortSimilarBlockSearchInLibrary(void* task);
    virtual bool createBlockThumbnail(void* task);
    virtual bool abortBlockThumbnailCreation(void* task);
    virtual bool createBlockSVG(void* task);
    virtual bool abortBlockSVGCreation(void* task);
    virtual void ensureLocalServerStarted(int value);
    virtual std::vector<TsRecentWBlockRecord> getRecentWBlockList();
};

extern "C" {
// The recent written blocks the host's managed module keeps, while it is loaded; the arrays stay
// as they were otherwise.
void getRecentWBlockList(std::vector<TsString>& hostFiles, std::vector<TsString>& blockNames,
                         std::vector<TsString>& snapshotPaths, std::vector<std::int32_t>& flags);
}

// The module-wide service object.
BlockCMXService& blockCMXServiceObject();

// The runtime class "BlockCMXService" of this module, null while it is not registered.
TsRxClass*& blockCMXServiceClass();
// True once the class exists and the service object has been offered to the host.
bool& blockCMXServiceSetUp();

// A numbered string of the block resource library; empty when it cannot be loaded.
TsString loadBlockResourceString(unsigned id);
