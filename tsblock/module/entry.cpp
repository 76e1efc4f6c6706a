#include "tsblock/module/entry.h"

#include "host/gs/gdiplus.h"
#include "host/rx/command.h"
#include "host/rx/dynlinker.h"
#include "host/rx/lisp.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/insert/block_data.h"
#include "tsblock/insert/cmdline_insert.h"
#include "tsblock/insert/drag_drop.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/insert/xplode.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/module/commands.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/module/recent_listeners.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_data_providers.h"
#include "tsblock/recent/recent_reactors.h"

#include <algorithm>
#include <cstdint>

namespace {

TsResourceHandle gBlockResources = nullptr;
TsResourceHandle gXplodeResources = nullptr;
std::uintptr_t gGdiplusToken = 0;
TsRxClass* gDialogParamsClass = nullptr;

const TsString kBlockResourceLibrary(u"TsBlockres.dll");

// The module's runtime classes: the module's own class stays in use, another class of the same
// name stops the host.
void ensureModuleClass(TsRxClass*& cls, const TsString& name, const TsString& parentName) {
    if (cls && tsrxFindTsRxClass(name)) {
        if (tsrxFindTsRxClass(name) != cls) tsrx_abort("Class mismatch");
    } else {
        cls = newTsRxClass(name, parentName, 0, nullptr);
    }
    tsrxBuildClassHierarchy();
}

void setUpService() {
    if (blockCMXServiceSetUp()) return;
    ensureModuleClass(blockCMXServiceClass(), u"BlockCMXService", u"TsRxService");
    const TsString& serviceName = TsBlockCmx::getTsBlockCmxServiceName();
    if (!tsrxServiceIsRegistered(serviceName))
        tsrxDynamicLinker()->registerService(serviceName, &blockCMXServiceObject());
    blockCMXServiceSetUp() = true;
}

void tearDownService() {
    if (!blockCMXServiceSetUp()) return;
    TsRxClass*& cls = blockCMXServiceClass();
    if (!cls) cls = tsrxFindTsRxClass(u"BlockCMXService");
    if (!cls) {
        blockCMXServiceSetUp() = false;
        return;
    }
    const TsString& serviceName = TsBlockCmx::getTsBlockCmxServiceName();
    // Only the object this module registered is withdrawn; another module's stays.
    tsrxWithdrawService(serviceName, &blockCMXServiceObject());
    deleteTsRxClass(cls);
    cls = nullptr;
    blockCMXServiceSetUp() = false;
}

// The notifier's listener is appended at every initialise; the unload removes every entry.
void addPalisadeListener() {
    TsDiPalisadeReactor*& listener = palisadeListener();
    if (!listener) listener = new TsDiPalisadeReactor();
    TsPalisadeDataChangeNotifier::addReactor(listener);
}

void removePalisadeListener() {
    TsDiPalisadeReactor*& listener = palisadeListener();
    if (!listener) return;
    TsPalisadeDataChangeNotifier::removeReactor(listener);
    delete listener;
    listener = nullptr;
}

// The data-item manager asks the module's recent-block host and tells its reactor when it has
// taken the list; the recent-list listener tells the manager to read it again.
void connectDataItemManager() {
    TsDiManager::getHost()->setRecentBlockHost(&dataItemRecentBlockHost());
    TsDiManager::addReactor(&dataItemManagerReactor());
    TsDiRecentBlockCollectionReactor*& listener = recentBlockCollectionReactor();
    if (!listener) listener = new TsDiRecentBlockCollectionReactor();
    std::vector<TsContentRecentBlockListReactor*>& listeners = recentBlockListReactors();
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

void removeRecentBlockCollectionListener() {
    TsDiRecentBlockCollectionReactor*& listener = recentBlockCollectionReactor();
    if (!listener) return;
    std::vector<TsContentRecentBlockListReactor*>& listeners = recentBlockListReactors();
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
    delete listener;
    listener = nullptr;
}

void disconnectDataItemManager() {
    TsDiManager::removeReactor(&dataItemManagerReactor());
    TsDiManager::getHost()->setRecentBlockHost(nullptr);
}

// What the module keeps per drawing for its recent list goes with the module.
void destroyRecentHolders() {
    destroyRecentBlockListHolders();
    TsDwgBlockNamesDataManager::destroy();
    destroyBlockModifyTimeDbDataHolder();
}

void freeResourceLibrary(TsResourceHandle& handle) {
    if (handle && TsUtResource::freeDll(handle, 0)) handle = nullptr;
}

// LISP functions of the XPLODE command, offered when the host's feature switch asks for them.
struct LispFunction {
    const char16_t* name;
    int (*handler)();
    bool registerHandler;
};
const LispFunction kLispFunctions[] = {
    {u"c:xplode", &xplodeLispFunction, false},
    {u"c:xp", &xplodeLispFunction, false},
};

void defineLispFunctions() {
    char16_t topic[256] = {};
    tsLoadString(xplodeResourceHandle(), 4, topic, 256);
    int code = 1;
    for (const LispFunction& f : kLispFunctions) {
        if (tsedDefun(f.name, code) == 0) return;
        if (f.registerHandler) tsedRegFunc(f.handler, code);
        tsedSetFunHelp(f.name, nullptr, topic, 0);
        ++code;
    }
}

void undefineLispFunctions() {
    int code = 1;
    for (const LispFunction& f : kLispFunctions) tsedUndef(f.name, code++);
}

void invokeLispFunction() {
    tsedRetVoid();
    int code = tsedGetFunCode();
    if (code >= 1 && code <= static_cast<int>(std::size(kLispFunctions))) kLispFunctions[code - 1].handler();
}

}  // namespace

TsResourceHandle& blockResourceHandle() { return gBlockResources; }
TsResourceHandle& xplodeResourceHandle() { return gXplodeResources; }
std::uintptr_t& gdiplusToken() { return gGdiplusToken; }
TsRxClass*& blockDialogParamsClass() { return gDialogParamsClass; }

TsResourceHandle hResDllTsBlock() {
    if (!gBlockResources) gBlockResources = TsUtResource::loadDll(kBlockResourceLibrary, 0, 0);
    return gBlockResources;
}

bool loadModuleOnce(const TsString& moduleFileName) { return tsrxLoadModule(moduleFileName, false, false); }

int blockModuleEntry(int message, void* packet) {
    if (message == 1) {
        TsRxDynamicLinker* linker = tsrxDynamicLinker();
        linker->unlockModule(packet);
        linker->registerModuleMdiAware(packet);
        registerCommandsOfPhase(TsBlockCommandPhase::Entry);
        installCommandLineInsertHandOver();
        setUpService();
        connectDataItemManager();
        connectRecentListSeam();
        addPalisadeListener();
        addContentBlockEventReactor();
        addBlockContentEditorReactor();
        installPalisadeNotifyTriggers();
        setPalisadeDocSwitchRefresh(&updateInsertUiGeoData);
    } else if (message == 2) {
        TsInsertUIModels::instance().clear();
        removeCommandLineInsertHandOver();
        tearDownService();
        tsedRegCmds()->removeGroup(kBlockCommandGroup);
        // The pool's reactors live in this module's code: they leave the host with it.
        TsDbSideDbPool::destoryPool();
        // The preview variables' reactors live in this module's code too.
        TsContentUtils::removePreviewSettingReactors();
        destroyRecentHolders();
        TsBlockOriginalFilepathDataManager::destroy();
        destroyBlockDataManagers();
        removeContentBlockEventReactor();
        removeBlockContentEditorReactor();
        removePalisadeNotifyTriggers();
        setPalisadeDocSwitchRefresh(nullptr);
        removePalisadeListener();
        removeRecentBlockCollectionListener();
        disconnectDataItemManager();
        disconnectRecentListSeam();
    }
    return 0;
}

void registerBlockCommands() {
    ensureModuleClass(gDialogParamsClass, u"TsApHostBlockDialogParams", u"TsApHostDialogParams");
    createPalisadeRegistryStores();
    // A second initialise keeps the running token: two starts would need two shutdowns.
    if (gGdiplusToken == 0) {
        GdiplusStartupInput input;
        if (GdiplusStartup(&gGdiplusToken, &input, nullptr) != 0) gGdiplusToken = 0;
    }
    registerCommandsOfPhase(TsBlockCommandPhase::Register);
    addBlockContentEditorReactor();  // made already: nothing happens
    TsLocalServer::getBlockResultsProcessFolder();
}

void unregisterBlockCommands() {
    tsedRegCmds()->removeGroup(kBlockCommandGroup);
    if (gDialogParamsClass) {
        deleteTsRxClass(gDialogParamsClass);
        gDialogParamsClass = nullptr;
    }
    tsrxBuildClassHierarchy();
    if (gGdiplusToken != 0) {
        GdiplusShutdown(gGdiplusToken);
        gGdiplusToken = 0;
    }
    destroyRecentHolders();
    TsDwgBlockNamesDataManager::destroy();
    destroyDragDropBlockIdsData();
    // The drop reactor lives in this module's code: no drawing keeps it once the module goes.
    dragDropReactor().leaveAll();
    // The jobs' children work in folders below the result folder: they end first.
    releaseKelNativeClientContext();
    TsBlockOriginalFilepathDataManager::destroy();
    destroyBlockDataManagers();
    removeContentBlockEventReactor();
    removeBlockContentEditorReactor();
    // The tracking reactor stays until the module goes; no drawing keeps its database reactors.
    detachContentBlockReactorsFromDatabases();
    TsLocalServer::cleanBlockResultsProcessFolder();
}

int tsrxEntryPoint(int message, void* packet) {
    blockModuleEntry(message, packet);
    switch (message) {
        case 1:
            if (!gBlockResources) gBlockResources = TsUtResource::loadDll(kBlockResourceLibrary, 0, 0);
            registerBlockCommands();
            registerXplodeCommands();
            break;
        case 2:
            unregisterBlockCommands();
            freeResourceLibrary(gBlockResources);
            freeResourceLibrary(gXplodeResources);
            break;
        case 3:
            if (xplodeAsLispFunction()) defineLispFunctions();
            break;
        case 4:
            if (xplodeAsLispFunction()) undefineLispFunctions();
            break;
        case 5:
            if (xplodeAsLispFunction()) invokeLispFunction();
            break;
        default:
            break;
    }
    return 0;
}
