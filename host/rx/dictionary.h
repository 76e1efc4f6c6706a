#pragma once
// Named objects. The system registry is the root dictionary through which modules reach the
// host's services by name ("DynamicLinker", "ServiceDictionary", "TsEditor", "TsRxEvent", ...).

#include "host/rx/object.h"

#include <map>
#include <vector>

class TsRxDictionary : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxDictionary)
public:
    TsRxObject* at(const TsString& key) const;
    // Puts an object under the key; returns the object it replaced, or null.
    TsRxObject* atPut(const TsString& key, TsRxObject* obj);
    // Takes the entry out; returns its object (the caller decides about its lifetime), or null.
    TsRxObject* remove(const TsString& key);
    bool has(const TsString& key) const { return m_entries.count(key) != 0; }
    size_t numEntries() const { return m_entries.size(); }
    std::vector<TsString> keys() const;

private:
    std::map<TsString, TsRxObject*> m_entries;  // keys are compared exactly
};

// Names of the system registry's entries.
namespace TsRxSysNames {
inline constexpr const char16_t* DynamicLinker = u"DynamicLinker";
inline constexpr const char16_t* ServiceDictionary = u"ServiceDictionary";
inline constexpr const char16_t* Editor = u"TsEditor";
inline constexpr const char16_t* Event = u"TsRxEvent";
inline constexpr const char16_t* CommandStack = u"TSRO_REGISTERED_COMMANDS";
inline constexpr const char16_t* Variables = u"TsRxVariablesDictionary";
}  // namespace TsRxSysNames

// The system registry, with the host's services in it.
TsRxDictionary* tsrxSysRegistry();
