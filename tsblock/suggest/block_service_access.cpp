/*
 * Finds the module's service in the host's service dictionary, loading the module on demand, and
 * holds the list of test searches that the replacement test's start and cancel commands share.
 */
#include "tsblock/suggest/block_service_access.h"

#include "tsblock/module/block_service.h"
#include "tsblock/module/entry.h"
#include "tsblock/suggest/search_task.h"

namespace {
std::vector<std::shared_ptr<IBlockSearchTask>> gPendingSearches;
bool gTriedLoad = false;
}  // namespace

BlockCMXService* getBlockCMXService() {
    const TsString& name = TsBlockCmx::getTsBlockCmxServiceName();
    // The load is tried once per session; the dictionary is still read on each call.
    if (!tsrxServiceIsRegistered(name) && !gTriedLoad) {
        gTriedLoad = true;
        loadModuleOnce(TsBlockCmx::getTsBlockCmxModuleName());
    }
    TsRxDictionary* services = tsrxServiceDictionary();
    TsRxObject* obj = services ? services->at(name) : nullptr;
    TsRxClass* cls = tsrxFindTsRxClass(u"BlockCMXService");
    // The class check makes the cast below valid.
    if (!obj || !cls || !obj->isKindOf(cls)) return nullptr;
    return static_cast<BlockCMXService*>(obj);
}

std::vector<std::shared_ptr<IBlockSearchTask>>& pendingReplaceTestSearches() { return gPendingSearches; }
