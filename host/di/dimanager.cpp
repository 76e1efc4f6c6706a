/*
 * Keeps one process-wide list of recent block texts and merges it with a saved list held in the
 * registry. A reset asks the recent-block host for its texts, works out which are saved, lets them
 * replace earlier saved texts of the same block, writes the saved list back if it changed and
 * publishes the list to show. Reactors are called before the host is asked and again once both
 * lists are in place. The saved list is read on first need, so code that uses it must call
 * ensureLoaded first.
 */
#include "host/di/dimanager.h"

#include "host/base/reactor_list.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"

#include <algorithm>
#include <cstring>

namespace {

// The value type of a list of texts: each ends with a zero, and the list with one more.
constexpr unsigned kTypeTextList = 7;

struct DiState {
    TsDiHost host;
    TsReactorList<TsDiManagerReactor> reactors;
    std::vector<TsString> recentBlocks;
    std::vector<TsString> saved;
    bool loaded = false;
};

// Allocated once and never deleted, so references to it and its lists stay valid until the process
// ends, even while other statics are being destroyed.
DiState& state() {
    static auto* s = new DiState();
    return *s;
}

template <class F>
void forEachReactor(F f) {
    state().reactors.forEach(f);
}

// ---- what the manager reads of an item text ----

struct ItemIdentity {
    TsString path, blockName, serializeState;
};

// The pairs are split at '&' before "?amp;" is turned back, so that an '&' inside a name does not
// cut it: "a.dwg?BlockName=A?amp;B" gives the path "a.dwg" and the name "A&B". A text without '?'
// gives an empty identity, which does not count as saved.
ItemIdentity identityOf(const TsString& text) {
    ItemIdentity id;
    size_t question = text.find(u'?');
    if (question == TsString::npos) return id;
    id.path = text.left(question);
    for (TsString piece : text.mid(question + 1).split(u'&')) {
        piece.replace(u"?amp;", u"&");
        size_t eq = piece.find(u'=');
        if (eq == TsString::npos || eq == 0) continue;
        TsString key = piece.left(eq);
        if (key == u"BlockName") id.blockName = piece.mid(eq + 1);
        else if (key == u"SerializeState") id.serializeState = piece.mid(eq + 1);
    }
    return id;
}

// Only these three states count; a text with no state, or with any other, is dropped at the next
// reset unless the host hands it again.
bool isSaved(const ItemIdentity& id) {
    return id.serializeState == u"SERIALIZABLE" || id.serializeState == u"SERIALIZING" ||
           id.serializeState == u"SERIALIZED";
}

bool sameBlock(const ItemIdentity& a, const ItemIdentity& b) {
    return a.path.equalsNoCase(b.path) && a.blockName.equalsNoCase(b.blockName);
}

// ---- the store ----

TsString storeKey() {
    TsHostApplicationServices* services = TsHostApplicationServices::current();
    TsString profile;
    if (!services->currentProfile(profile) || profile.isEmpty()) return TsString();
    return services->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\" + kTsDiStoreKey;
}

std::vector<TsString> loadSaved() {
    std::vector<TsString> texts;
    TsString path = storeKey();
    TsHKey key = nullptr;
    if (path.isEmpty() || tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, path, 0, TsReg::Read, &key) != TsReg::Success)
        return texts;
    unsigned type = 0, bytes = 0;
    std::string data;
    // The first call asks for the type and size alone, the second fills the buffer. A value of
    // another type is ignored and leaves the list empty.
    if (tsRegGetValue(key, kTsDiRecentBlocksValue, 0, &type, nullptr, &bytes) == TsReg::Success &&
        type == kTypeTextList) {
        data.resize(bytes);
        if (tsRegGetValue(key, kTsDiRecentBlocksValue, 0, &type, data.data(), &bytes) != TsReg::Success) data.clear();
        data.resize(std::min<size_t>(bytes, data.size()));
    }
    tsRegCloseKey(key);
    std::u16string units(data.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
    // For the units A 0 B 0 0 the pieces start at 0, 2 and 4; the one at 4 is empty and ends the
    // list. A last text without its zero is still taken.
    size_t start = 0;
    while (start < units.size()) {
        size_t end = units.find(u'\0', start);
        if (end == std::u16string::npos) end = units.size();
        if (end == start) break;  // the list's end
        texts.emplace_back(units.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

// One write of one value: the store keeps the old list or the new one, never a part.
void storeSaved(const std::vector<TsString>& texts) {
    TsString path = storeKey();
    if (path.isEmpty()) return;
    std::u16string units;
    for (const TsString& t : texts) {
        units += t.str();
        units += u'\0';
    }
    units += u'\0';
    TsHKey key = nullptr;
    if (tsRegCreateKeyEx(TS_HKEY_CURRENT_USER, path, 0, TsString(), 0, TsReg::Write, nullptr, &key, nullptr) !=
        TsReg::Success)
        return;
    tsRegSetValueEx(key, kTsDiRecentBlocksValue, 0, kTypeTextList, units.data(),
                    static_cast<unsigned>(units.size() * sizeof(char16_t)));
    tsRegCloseKey(key);
}

void ensureLoaded() {
    DiState& s = state();
    if (s.loaded) return;
    s.loaded = true;
    s.saved = loadSaved();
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

const std::vector<TsString>& TsDiManager::savedRecentBlocks() {
    ensureLoaded();
    return state().saved;
}

void TsDiNotifyRecentBlockCollectionReset() {
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionWillReset(); });
    std::vector<TsString> items;
    if (TsDiRecentBlockHost* host = state().host.recentBlockHost()) host->getRecentBlocks(items);

    DiState& s = state();
    ensureLoaded();
    // The saved texts handed now, the later of two of one block winning, then the kept ones they
    // do not replace.
    std::vector<TsString> saved;
    std::vector<ItemIdentity> savedIds;
    auto keep = [&](const TsString& text, const ItemIdentity& id) {
        for (const ItemIdentity& k : savedIds)
            if (sameBlock(k, id)) return;
        saved.push_back(text);
        savedIds.push_back(id);
    };
    // Walking from the back lets the first text met for a block be its latest; the reversal
    // afterwards restores the host's order, in both vectors so that they stay parallel.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        ItemIdentity id = identityOf(*it);
        if (isSaved(id)) keep(*it, id);
    }
    std::reverse(saved.begin(), saved.end());
    std::reverse(savedIds.begin(), savedIds.end());
    std::vector<TsString> older;
    // With a1, b, a2 from the host (a1 and a2 saved texts of one block, b without a state) and a0,
    // c0 kept before, saved becomes a2, c0 and the list shown b, a2, c0.
    for (const TsString& text : s.saved) {
        ItemIdentity id = identityOf(text);
        if (std::none_of(savedIds.begin(), savedIds.end(), [&](const ItemIdentity& k) { return sameBlock(k, id); }))
            older.push_back(text);
    }
    saved.insert(saved.end(), older.begin(), older.end());

    std::vector<TsString> shown;
    for (const TsString& text : items) {
        ItemIdentity id = identityOf(text);
        // A saved text that a later one of its block replaced is not shown twice.
        if (isSaved(id) && std::find(saved.begin(), saved.end(), text) == saved.end()) continue;
        if (std::find(shown.begin(), shown.end(), text) == shown.end()) shown.push_back(text);
    }
    for (const TsString& text : older) shown.push_back(text);

    // The order counts in this comparison too, so a mere reordering is also written; an unchanged
    // list costs no registry write.
    if (saved != s.saved) {
        s.saved = saved;
        storeSaved(s.saved);
    }
    // Both lists are replaced before the reactors are told, so a reactor that reads them sees the
    // new state.
    s.recentBlocks = std::move(shown);
    forEachReactor([](TsDiManagerReactor* r) { r->recentBlockCollectionReset(); });
}
