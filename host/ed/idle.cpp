#include "host/ed/idle.h"

#include "host/base/reactor_list.h"
#include "host/ed/onidle.h"

namespace {

TsReactorList<TsEdIdleHandler>& handlers() {
    static auto* list = new TsReactorList<TsEdIdleHandler>();
    return *list;
}

}  // namespace

void tsedAddIdleHandler(TsEdIdleHandler* handler) { handlers().add(handler); }
void tsedRemoveIdleHandler(const TsEdIdleHandler* handler) { handlers().remove(handler); }
bool tsedHasIdleHandler(const TsEdIdleHandler* handler) { return handlers().has(handler); }
size_t tsedIdleHandlerCount() { return handlers().size(); }

void tsedRunIdle() { tsedDeliverIdleMessage(); }

// Called by the idle message, inside its guard against passes within a pass.
void tsedRunIdleHandlers() {
    handlers().forEach([](TsEdIdleHandler* h) { h->onIdle(); });
}
