/*
 * Holds one process-wide pointer in a function-local static, null until set; the setter simply
 * overwrites it.
 */
#include "host/db/entitycache.h"

TS_RX_DEFINE_MEMBERS(TsDbEntityCachePE, TsRxObject)

namespace {
TsDbEntityCachePE*& registered() {
    static TsDbEntityCachePE* pe = nullptr;
    return pe;
}
}  // namespace

TsDbEntityCachePE* tsdbEntityCachePE() { return registered(); }
void tsdbSetEntityCachePE(TsDbEntityCachePE* pe) { registered() = pe; }
