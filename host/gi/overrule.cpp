/*
 * Keeps, for each runtime class, an ordered list of the overrules registered on it, and answers
 * which ones an object of a class gets by walking from that class up through its parents. The one
 * table holds plain pointers and owns neither classes nor overrules, so entries have to go when
 * either is destroyed: the overrule's destructor and a class deletion hook see to that. A class
 * whose last overrule is removed loses its entry as well.
 */
#include "host/gi/overrule.h"

#include <algorithm>
#include <map>

TS_RX_DEFINE_MEMBERS(TsRxOverrule, TsRxObject)

namespace {

// The overrules on each class, in their order. Host singletons are never destroyed.
std::map<const TsRxClass*, std::vector<TsRxOverrule*>>& registry() {
    static auto* table = new std::map<const TsRxClass*, std::vector<TsRxOverrule*>>();
    return *table;
}

void dropClass(TsRxClass* cls) { registry().erase(cls); }

}  // namespace

TsRxOverrule::~TsRxOverrule() {
    // An overrule that goes while registered must not be called afterwards.
    auto& table = registry();
    // An overrule may be registered on several classes, so every list is searched. Going on from
    // erase's return value keeps the iterator valid.
    for (auto it = table.begin(); it != table.end();) {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        it = list.empty() ? table.erase(it) : std::next(it);
    }
}

Tsro::ErrorStatus TsRxOverrule::addOverrule(TsRxClass* cls, TsRxOverrule* overrule, bool addAtLast) {
    if (!cls || !overrule) return Tsro::eInvalidInput;
    // The static initializer runs once, so the hook is installed a single time, before the first
    // entry is made.
    static const bool hooked = (tsrxAddClassDeletionHook(&dropClass), true);
    (void)hooked;
    auto& list = registry()[cls];
    if (std::find(list.begin(), list.end(), overrule) != list.end()) return Tsro::eDuplicateKey;
    // By default the newest goes first: adding A and then B gives B, A.
    if (addAtLast) list.push_back(overrule);
    else list.insert(list.begin(), overrule);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsRxOverrule::removeOverrule(TsRxClass* cls, TsRxOverrule* overrule) {
    auto& table = registry();
    auto it = table.find(cls);
    if (it == table.end()) return Tsro::eKeyNotFound;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), overrule);
    if (pos == list.end()) return Tsro::eKeyNotFound;
    list.erase(pos);
    if (list.empty()) table.erase(it);
    return Tsro::eOk;
}

std::vector<TsRxOverrule*> TsRxOverrule::overrulesOf(const TsRxClass* cls) {
    // The result is a copy, so changing the registry doesn't upset a caller's loop over it.
    std::vector<TsRxOverrule*> out;
    const auto& table = registry();
    if (table.empty()) return out;
    // Bounded, like every walk up the class tree.
    for (int depth = 0; cls && depth < 256; ++depth, cls = cls->myParent()) {
        auto it = table.find(cls);
        if (it == table.end()) continue;
        // An overrule on both a class and its base keeps the earlier place, that of the derived
        // class. An overrule that looks for its successor thus finds itself at one position only.
        for (TsRxOverrule* o : it->second)
            if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    }
    return out;
}

// A null overruleClass accepts overrules of any kind.
bool TsRxOverrule::hasOverrule(const TsRxObject* subject, const TsRxClass* overruleClass) {
    if (!subject) return false;
    for (TsRxOverrule* o : overrulesOf(subject->isA()))
        if ((!overruleClass || o->isKindOf(overruleClass)) && o->isApplicable(subject)) return true;
    return false;
}
