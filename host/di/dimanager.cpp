#include "host/di/dimanager.h"

#include <algorithm>

namespace {

struct DiState {
    TsDiHost host;
    std::vector<TsDiManagerReactor*> reactors;
    std::vector<TsString> recentBlocks;
};

DiState& state() {
    static auto* s = new DiState();
    return *s;
}

template <class F>
void forEachReactor(F f) {
    std::vector<TsDiManagerReactor*> copy = state().reactors;
    for (TsDiManagerReactor* r : copy)
        if (TsDiManager::hasReactor(r)) f(r);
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
    if (reactor && !hasReactor(reactor)) state().reactors.push_back(reactor);
}

void TsDiManager::removeReactor(TsDiManagerReactor* reactor) {
    auto& r = state().reactors;
    r.erase(std::remove(r.begin(), r.end(), reactor), r.end());
}

bool TsDiManager::hasReactor(const TsDiManagerReactor* reactor) {
    const auto& r = state().reactors;
    return std::find(r.begin(), r.end(), reactor) != r.end();
}

const std::vector<TsString>& TsDiManager::recentBlocks() { return state().recentBlocks; }

void TsDiNotifyRecentBlockCollectionReset() {
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionWillReset(); });
    std::vector<TsString> items;
    if (TsDiRecentBlockHost* host = state().host.recentBlockHost()) host->getRecentBlocks(items);
    state().recentBlocks = std::move(items);
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionReset(); });
}
