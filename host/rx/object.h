#pragma once
// Runtime classes: every host object knows its class; classes form a tree by parent name and
// live in the class dictionary of the system registry.

#include "host/base/tsstring.h"

#include <vector>

class TsRxClass;
class TsRxObject;

using TsRxPseudoConstructor = TsRxObject* (*)();

// Declares the runtime-class members of a host class; the matching TS_RX_DEFINE_MEMBERS goes in
// the .cpp. The class object is created on first use and stays for the process.
#define TS_RX_DECLARE_MEMBERS(ClassName)                                          \
public:                                                                           \
    static TsRxClass* desc();                                                     \
    TsRxClass* isA() const override;                                              \
    static ClassName* cast(const TsRxObject* obj) {                              \
        return obj && obj->isKindOf(desc()) ? const_cast<ClassName*>(static_cast<const ClassName*>(obj)) : nullptr; \
    }

#define TS_RX_DEFINE_MEMBERS(ClassName, ParentName)                               \
    TsRxClass* ClassName::desc() {                                                \
        static TsRxClass* cls = tsrxBuiltinClass(u## #ClassName, ParentName::desc()); \
        return cls;                                                               \
    }                                                                             \
    TsRxClass* ClassName::isA() const { return desc(); }

class TsRxObject {
public:
    virtual ~TsRxObject();
    static TsRxClass* desc();
    virtual TsRxClass* isA() const;
    bool isKindOf(const TsRxClass* cls) const;
};

class TsRxClass : public TsRxObject {
public:
    TS_RX_DECLARE_MEMBERS(TsRxClass)

    TsRxClass(const TsString& name, const TsString& parentName, int proxyFlags, TsRxPseudoConstructor ctor,
              const TsString& dxfName, const TsString& appName);
    ~TsRxClass() override;

    const TsString& name() const { return m_name; }
    const TsString& parentName() const { return m_parentName; }
    const TsString& dxfName() const { return m_dxfName; }
    const TsString& appName() const { return m_appName; }
    int proxyFlags() const { return m_proxyFlags; }
    TsRxClass* myParent() const { return m_parent; }
    bool isDerivedFrom(const TsRxClass* other) const;
    // A new object of the class, or null when it has no constructor.
    TsRxObject* create() const { return m_ctor ? m_ctor() : nullptr; }

private:
    friend void tsrxBuildClassHierarchy();
    friend void deleteTsRxClass(TsRxClass*);
    friend TsRxClass* newTsRxClass(const TsString&, const TsString&, int, TsRxPseudoConstructor, const TsString&,
                                   const TsString&);
    TsString m_name, m_parentName, m_dxfName, m_appName;
    int m_proxyFlags = 0;
    TsRxPseudoConstructor m_ctor = nullptr;
    TsRxClass* m_parent = nullptr;
};

// Creates a class and adds it to the class dictionary; its parent is linked now when it exists,
// and again by tsrxBuildClassHierarchy. A name that is taken gives the existing class back.
TsRxClass* newTsRxClass(const TsString& name, const TsString& parentName, int proxyFlags = 0,
                        TsRxPseudoConstructor ctor = nullptr, const TsString& dxfName = TsString(),
                        const TsString& appName = TsString());
// Removes a class from the dictionary and deletes it; classes derived from it lose their parent.
void deleteTsRxClass(TsRxClass* cls);
// Called with each class just before deleteTsRxClass deletes it, so that what is registered on
// the class (its overrules) goes with it. Hooks are added once and stay for the process.
using TsRxClassDeletionHook = void (*)(TsRxClass* cls);
void tsrxAddClassDeletionHook(TsRxClassDeletionHook hook);
// Links every class to its parent by name.
void tsrxBuildClassHierarchy();
TsRxClass* tsrxFindTsRxClass(const TsString& name);
// All classes, in name order.
std::vector<TsRxClass*> tsrxAllClasses();

// Stops the host: prints the message on standard error and aborts.
[[noreturn]] void tsrx_abort(const char* message);

// For TS_RX_DEFINE_MEMBERS: a class of the host itself, created once.
TsRxClass* tsrxBuiltinClass(const char16_t* name, TsRxClass* parent);
