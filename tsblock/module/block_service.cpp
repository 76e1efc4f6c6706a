#include "tsblock/module/block_service.h"

#include "host/base/clock.h"
#include "host/base/resultcodes.h"
#include "host/db/database.h"
#include "host/rx/dynlinker.h"
#include "host/rx/resource.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/insert/insert_core.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/recent/recent_block.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_data_providers.h"

#include <algorithm>
#include <map>

namespace {
TsRxClass* gServiceClass = nullptr;
bool gServiceSetUp = false;
BlockCMXService gService;
}  // namespace

BlockCMXService& blockCMXServiceObject() { return gService; }
TsRxClass*& blockCMXServiceClass() { return gServiceClass; }
bool& blockCMXServiceSetUp() { return gServiceSetUp; }

TsRxClass* BlockCMXService::isA() const {
    if (!gServiceClass) gServiceClass = tsrxFindTsRxClass(u"BlockCMXService");
    return gServiceClass;
}

namespace {
// An exported function of the module that offers the service, looked up at each call.
template <class Fn>
Fn serviceFunction(const char* name) {
    return reinterpret_cast<Fn>(
        tsrxDynamicLinker()->getSymbolAddressOfService(TsBlockCmx::getTsBlockCmxServiceName(), name));
}

bool callByName(const char* name, void* task) {
    auto fn = serviceFunction<bool (*)(void*)>(name);
    return fn ? fn(task) : false;
}

const TsString kManagedModule(u"tsmgd.dll");
using ManagedWblocksFn = void (*)(std::vector<TsString>&, std::vector<TsString>&, std::vector<TsString>&,
                                  std::vector<std::int32_t>&);
ManagedWblocksFn gManagedWblocks = nullptr;
using RecentWblocksFn = decltype(&getRecentWBlockList);
RecentWblocksFn gRecentWblocks = nullptr;
}  // namespace

void BlockCMXService::replaceObjectsWithBlockReference(const TsString& drawingPath, const TsGePoint3d& basePoint,
                                                       TsDbDatabase* db, const TsDbObjectId* drawOrderOf) {
    ::replaceObjectsWithBlockReference(drawingPath.c_str(), basePoint.x, basePoint.y, basePoint.z, db, drawOrderOf);
}

TsDbObjectId BlockCMXService::insertBlock(TsDbObjectId& result, TsDbDatabase* db, const TsString& blockName,
                                          const TsString& filePath, double x, double y, double z, double scaleX,
                                          double scaleY, double scaleZ, double rotation, bool explode) {
    result = TsDbObjectId();
    bool needInput = false;
    unsigned code = 0;
    ::insertBlock(&result, db, blockName.c_str(), filePath.c_str(), x, y, z, scaleX, scaleY, scaleZ, rotation, explode,
                  needInput, code, false);
    if (needInput) useAttributeEditDialogOnLastEntity(true);
    return result;
}

Tsro::ErrorStatus BlockCMXService::copyBlockRecordTo(const TsString& filePath, const TsString& blockName,
                                                     TsDbDatabase* target, bool keepExisting, const TsString& newName) {
    return TsContentUtils::copyBlockRecordTo(filePath, blockName, target, keepExisting, newName);
}

unsigned BlockCMXService::loadBlockDefFromFile(TsDbDatabase* db, const TsString& blockName, const TsString& filePath) {
    return LoadBlockDefFromFile(db, blockName.c_str(), filePath.c_str());
}

int BlockCMXService::resolveDuplicateBlockName(const TsString& blockName, const TsString& sourcePath,
                                               TsString& newName) {
    return ::resolveDuplicateBlockName(blockName, sourcePath, newName);
}

bool BlockCMXService::isLoggedIn() {
    TsVarValue id;
    if (tsedGetVar(u"ONLINEUSERID", id) != TsRt::Normal) return true;
    return !(id.isString() && id.text.isEmpty()) && id.isString();
}

TsRecentBlockEntryInfo BlockCMXService::parseRecentBlockEntry(const char16_t* itemText) {
    TsContentRecentBlockWithSerializeState item(itemText ? TsString(itemText) : TsString());
    TsRecentBlockEntryInfo info;
    info.filePath = item.filePath();
    info.blockName = item.blockName();
    info.modifyTime = TsContentUtils::getBlockModifyTime(info.filePath, info.blockName);
    info.insertTime = item.insertTime();
    info.insunits = item.insunits();
    info.annotative = item.isAnnotative();
    info.dynamic = item.isDynamic();
    info.explodable = item.explodable();
    info.uniformScale = item.uniformScale();
    return info;
}

void BlockCMXService::removeRecentBlock(const TsString& filePath, const TsString& blockName) {
    TsContentRecentBlock item(filePath, blockName);
    item.setInsertTime(tsClockNowSeconds());
    if (TsContentRecentBlockList::isRemovingOfRecentItemDisabled()) return;
    const bool found = TsContentRecentBlockList(tsdbWorkingDatabase()).removeFromRecentBlockList(item);
    if (found) {
        getNotifierDirtyFlag(1) = true;
        TsPalisadeDataChangeNotifier::notify();
    }
}

void BlockCMXService::cleanupSnapshotFromRecentBlockList(const TsString& filePath) {
    TsContentRecentBlock item(filePath, TsString());
    item.setInsertTime(tsClockNowSeconds());
    TsContentRecentBlockList::cleanupSnapshotFromRecentBlockList(item);
}

bool BlockCMXService::searchSimilarBlockInLibrary(void* task) { return callByName("searchSimilarBlockInLibrary", task); }
bool BlockCMXService::abortSimilarBlockSearchInLibrary(void* task) {
    return callByName("abortSimilarBlockSearchInLibrary", task);
}
bool BlockCMXService::createBlockThumbnail(void* task) { return callByName("createBlockThumbnail", task); }
bool BlockCMXService::abortBlockThumbnailCreation(void* task) { return callByName("abortBlockThumbnailCreation", task); }
bool BlockCMXService::createBlockSVG(void* task) { return callByName("createBlockSVG", task); }
bool BlockCMXService::abortBlockSVGCreation(void* task) { return callByName("abortBlockSVGCreation", task); }
void BlockCMXService::ensureLocalServerStarted(int value) {
    if (auto fn = serviceFunction<void (*)(int)>("ensureLocalServerStarted")) fn(value);
}

std::vector<TsRecentWBlockRecord> BlockCMXService::getRecentWBlockList() {
    if (!gRecentWblocks) gRecentWblocks = serviceFunction<RecentWblocksFn>("getRecentWBlockList");
    std::vector<TsRecentWBlockRecord> records;
    if (!gRecentWblocks) return records;
    std::vector<TsString> files, names, snapshots;
    std::vector<std::int32_t> flags;
    gRecentWblocks(files, names, snapshots, flags);
    // Arrays of unequal length give the records all four hold.
    const size_t n = std::min({files.size(), names.size(), snapshots.size(), flags.size()});
    records.resize(n);
    for (size_t i = 0; i < n; ++i)
        records[i] = {files[i], names[i], snapshots[i], static_cast<std::uint32_t>(flags[i])};
    return records;
}

extern "C" void getRecentWBlockList(std::vector<TsString>& hostFiles, std::vector<TsString>& blockNames,
                                    std::vector<TsString>& snapshotPaths, std::vector<std::int32_t>& flags) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    // A kept address is used only while its module is loaded: after an unload it would dangle.
    if (!linker->isModuleLoaded(kManagedModule)) {
        gManagedWblocks = nullptr;
        return;
    }
    if (!gManagedWblocks)
        gManagedWblocks = reinterpret_cast<ManagedWblocksFn>(linker->getSymbolAddress(kManagedModule, "tsmgdGetRecentWblocks"));
    if (gManagedWblocks) gManagedWblocks(hostFiles, blockNames, snapshotPaths, flags);
}

TsString loadBlockResourceString(unsigned id) {
    static const TsRxResourceInstance* resources = new TsRxResourceInstance(u"TsBlockRes.dll");
    // The table does not change while the module is loaded; a string once looked up is kept (a
    // missing one as empty), so that a message printed at every insertion does not look for its
    // table every time.
    static auto* seen = new std::map<unsigned, TsString>();
    if (auto it = seen->find(id); it != seen->end()) return it->second;
    TsString text;
    if (!resources->tryLoadString(id, text)) text.clear();
    (*seen)[id] = text;
    return text;
}
