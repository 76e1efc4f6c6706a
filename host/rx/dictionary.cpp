/*
 * Maps exact names to object pointers it does not own, and builds the root dictionary that holds
 * the host's services. Replacing or removing an entry hands the old object back instead of
 * deleting it.
 */
#include "host/rx/dictionary.h"

#include "host/rx/command.h"
#include "host/rx/dynlinker.h"
#include "host/rx/event.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "host/ed/editor.h"

TS_RX_DEFINE_MEMBERS(TsRxDictionary, TsRxObject)

TsRxObject* TsRxDictionary::at(const TsString& key) const {
    // A key stored with a null object looks the same here as a missing key; has() tells them
    // apart.
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

TsRxObject* TsRxDictionary::atPut(const TsString& key, TsRxObject* obj) {
    // A new key gets a null slot first, so null is returned when nothing was replaced.
    TsRxObject*& slot = m_entries[key];
    TsRxObject* old = slot;
    slot = obj;
    return old;
}

TsRxObject* TsRxDictionary::remove(const TsString& key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return nullptr;
    TsRxObject* obj = it->second;
    m_entries.erase(it);
    return obj;
}

std::vector<TsString> TsRxDictionary::keys() const {
    std::vector<TsString> k;
    for (auto& [key, obj] : m_entries) k.push_back(key);
    return k;
}

TsRxDictionary* tsrxSysRegistry() {
    // Made once with the host's services in it; never destroyed, so that modules unloading at
    // process exit still reach them.
    static TsRxDictionary* registry = [] {
        // Constructors called here must not call tsrxSysRegistry(): entering a static's
        // initialiser again while it runs is undefined.
        auto* reg = new TsRxDictionary();
        reg->atPut(TsRxSysNames::ServiceDictionary, new TsRxDictionary());
        reg->atPut(TsRxSysNames::DynamicLinker, new TsRxDynamicLinker());
        reg->atPut(TsRxSysNames::CommandStack, new TsEdCommandStack());
        reg->atPut(TsRxSysNames::Event, new TsRxEvent());
        reg->atPut(TsRxSysNames::Editor, new TsEditor());
        reg->atPut(TsRxSysNames::Variables, new TsRxVariablesDictionary());
        return reg;
    }();
    return registry;
}
