/*
 * Holds the table of runtime classes and answers kind questions by walking parent pointers. A
 * class names its parent by text, and the pointer is worked out when the class is added and again
 * at each hierarchy build, so a class may arrive before its parent. Host classes enter through
 * desc(), which asks for the parent's desc() first and so registers a branch from the root down.
 */
#include "host/rx/object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The class dictionary owns its classes. Host singletons are never destroyed, so a module's
// static destructors at process exit always find them.
std::map<TsString, TsRxClass*>& classTable() {
    static auto* table = new std::map<TsString, TsRxClass*>();
    return *table;
}

std::vector<TsRxClassDeletionHook>& deletionHooks() {
    static auto* hooks = new std::vector<TsRxClassDeletionHook>();
    return *hooks;
}

}  // namespace

TsRxObject::~TsRxObject() = default;

TsRxClass* TsRxObject::desc() {
    static TsRxClass* cls = tsrxBuiltinClass(u"TsRxObject", nullptr);
    return cls;
}

TsRxClass* TsRxObject::isA() const { return desc(); }

// isA is virtual, so the walk starts at the object's most derived class.
bool TsRxObject::isKindOf(const TsRxClass* cls) const {
    const TsRxClass* mine = isA();
    return mine && cls && mine->isDerivedFrom(cls);
}

TS_RX_DEFINE_MEMBERS(TsRxClass, TsRxObject)

TsRxClass::TsRxClass(const TsString& name, const TsString& parentName, int proxyFlags, TsRxPseudoConstructor ctor,
                     const TsString& dxfName, const TsString& appName)
    : m_name(name), m_parentName(parentName), m_dxfName(dxfName), m_appName(appName), m_proxyFlags(proxyFlags),
      m_ctor(ctor) {}

TsRxClass::~TsRxClass() = default;

bool TsRxClass::isDerivedFrom(const TsRxClass* other) const {
    // Bounded walk: a broken hierarchy must not hang the host.
    const TsRxClass* c = this;
    // Starts at the class itself, so a class counts as derived from itself. A loop such as A, B, A
    // ends after 256 steps with false.
    for (int depth = 0; c && depth < 256; ++depth, c = c->m_parent)
        if (c == other) return true;
    return false;
}

TsRxClass* tsrxBuiltinClass(const char16_t* name, TsRxClass* parent) {
    auto& table = classTable();
    auto it = table.find(TsString(name));
    if (it != table.end()) return it->second;
    auto* cls = new TsRxClass(name, parent ? parent->name() : TsString(), 0, nullptr, TsString(), TsString());
    table[cls->name()] = cls;
    // Links the new class and also those added earlier that name it as their parent.
    tsrxBuildClassHierarchy();
    return cls;
}

TsRxClass* newTsRxClass(const TsString& name, const TsString& parentName, int proxyFlags, TsRxPseudoConstructor ctor,
                        const TsString& dxfName, const TsString& appName) {
    // Registers the root first, so that a parent name of TsRxObject is found below.
    TsRxObject::desc();
    auto& table = classTable();
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    auto* cls = new TsRxClass(name, parentName, proxyFlags, ctor, dxfName, appName);
    table[name] = cls;
    auto parent = table.find(parentName);
    // Links upwards only; classes already waiting for this name are linked at the next hierarchy
    // build.
    if (parent != table.end()) cls->m_parent = parent->second;
    return cls;
}

void deleteTsRxClass(TsRxClass* cls) {
    if (!cls) return;
    auto& table = classTable();
    auto it = table.find(cls->name());
    if (it == table.end() || it->second != cls) return;  // not ours to delete
    // Hooks run while the class is still in the table and linked to its parent, so they can look
    // it up.
    for (TsRxClassDeletionHook hook : deletionHooks()) hook(cls);
    table.erase(it);
    // Only the pointer is cleared. The parent name stays, so a new class of the same name gets
    // these children back at the next hierarchy build.
    for (auto& [name, other] : table)
        if (other->m_parent == cls) other->m_parent = nullptr;
    delete cls;
}

void tsrxAddClassDeletionHook(TsRxClassDeletionHook hook) {
    auto& hooks = deletionHooks();
    // Adding the same hook twice still gives one call per deletion.
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void tsrxBuildClassHierarchy() {
    auto& table = classTable();
    for (auto& [name, cls] : table) {
        if (cls->m_parentName.isEmpty()) {
            cls->m_parent = nullptr;
            continue;
        }
        auto parent = table.find(cls->m_parentName);
        // A class that names itself as parent becomes a root, as does one whose parent is not in
        // the table.
        cls->m_parent = (parent != table.end() && parent->second != cls) ? parent->second : nullptr;
    }
}

TsRxClass* tsrxFindTsRxClass(const TsString& name) {
    TsRxObject::desc();
    auto& table = classTable();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

std::vector<TsRxClass*> tsrxAllClasses() {
    std::vector<TsRxClass*> all;
    for (auto& [name, cls] : classTable()) all.push_back(cls);
    return all;
}

void tsrx_abort(const char* message) {
    // A null message prints as empty text, because passing null to %s is undefined.
    std::fprintf(stderr, "tessaro: fatal: %s\n", message ? message : "");
    std::fflush(stderr);
    std::abort();
}
