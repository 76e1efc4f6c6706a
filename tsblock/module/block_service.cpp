#include "tsblock/module/block_service.h"

#include "host/rx/dynlinker.h"
#include "host/rx/resource.h"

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
// The module's exported function of a slot, looked up anew at each call.
template <class Fn>
Fn serviceFunction(const char* name) {
    return reinterpret_cast<Fn>(
        tsrxDynamicLinker()->getSymbolAddressOfService(TsBlockCmx::getTsBlockCmxServiceName(), name));
}
using ThumbnailTaskFn = bool (*)(IBlockThumbnailCreationTask*);
}  // namespace

bool BlockCMXService::createBlockThumbnail(IBlockThumbnailCreationTask* task) {
    auto fn = serviceFunction<ThumbnailTaskFn>("createBlockThumbnail");
    return fn ? fn(task) : false;
}

bool BlockCMXService::abortBlockThumbnailCreation(IBlockThumbnailCreationTask* task) {
    auto fn = serviceFunction<ThumbnailTaskFn>("abortBlockThumbnailCreation");
    return fn ? fn(task) : false;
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
