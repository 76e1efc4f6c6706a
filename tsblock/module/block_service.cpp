#include "tsblock/module/block_service.h"

#include "host/rx/resource.h"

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

TsString loadBlockResourceString(unsigned id) {
    static const TsRxResourceInstance* resources = new TsRxResourceInstance(u"TsBlockRes.dll");
    TsString text;
    if (!resources->tryLoadString(id, text)) return TsString();
    return text;
}
