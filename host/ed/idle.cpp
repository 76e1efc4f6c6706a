#include "host/ed/idle.h"

#include "host/base/reactor_list.h"

namespace {

TsReactorList<TsEdIdleHandler>& handlers() {
    static auto* list = new TsReactorList<TsEdIdleHandler>();
    return *list;
}

bool gInPass = false;

}  // namespace

void tsedAddIdleHandler(TsEdIdleHandler* handler) { handlers().add(handler); }
void tsedRemoveIdleHandler(const TsEdIdleHandler* handler) { handlers().remove(handler); }
bool tsedHasIdleHandler(const TsEdIdleHandler* handler) { return handlers().has(handler); }
size_t tsedIdleHandlerCount() { return handlers().size(); }

void tsedRunIdle() {
    if (gInPass) return;
    gInPass = true;
    struct EndPass {
        ~EndPass() { gInPass = false; }
    } endPass;
    handlers().forEach([](TsEdIdleHandler* h) { h->onIdle(); });
}
