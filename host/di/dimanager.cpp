#include "host/di/dimanager.h"

#include "host/base/reactor_list.h"

#include <algorithm>

namespace {

struct DiState {
    TsDiHost host;
    TsReactorList<TsDiManagerReactor> reactors;
    std::vector<TsString> recentBlocks;
};

DiState& state() {
    static auto* s = new DiState();
    return *s;
}

template <class F>
void forEachReactor(F f) {
    state().reactors.forEach(f);
}

}  // namespace

void TsDiHost::setRecentBlockHost(TsDiRecentBlockHost* host) {
    m_recentBlockHost = host;
    if (host) return;
    state().recentBlocks.clear();
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionCleared(); });
}

TsDiHost* TsDiManager::getHost() { return &state().host; }

void TsDiManager::addReactor(TsDiManagerReactor* reactor) {
    state().reactors.add(reactor);
}

void TsDiManager::removeReactor(TsDiManagerReactor* reactor) {
    state().reactors.remove(reactor);
}

bool TsDiManager::hasReactor(const TsDiManagerReactor* reactor) {
    return state().reactors.has(reactor);
}

const std::vector<TsString>& TsDiManager::recentBlocks() { return state().recentBlocks; }

void TsDiNotifyRecentBlockCollectionReset() {
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionWillReset(); });
    std::vector<TsString> items;
    if (TsDiRecentBlockHost* host = state().host.recentBlockHost()) host->getRecentBlocks(items);
    state().recentBlocks = std::move(items);
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionReset(); });
}
