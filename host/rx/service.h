#pragma once
// Services: objects that modules offer each other under a name in the "ServiceDictionary".

#include "host/rx/dictionary.h"

#include <utility>

class TsRxService : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxService)
public:
    // The file name of the module that offers the service; the dynamic linker finds the
    // service's exported functions in that module.
    virtual TsString moduleName() const { return TsString(); }
    // Other modules that depend on the service.
    void addDependency() { ++m_dependents; }
    void removeDependency() { if (m_dependents > 0) --m_dependents; }
    int dependencyCount() const { return m_dependents; }

private:
    int m_dependents = 0;
};

// A service bound to its service name and its module's file name.
template <class T, const TsString& (*ServiceName)(), const TsString& (*ModuleName)()>
class TsRxServiceBase : public TsRxService {
public:
    TsString moduleName() const override { return ModuleName(); }
    static const TsString& serviceName() { return ServiceName(); }
};

// The service of a module that offers it under the module's file name.
class TsRxModuleService : public TsRxService {
public:
    explicit TsRxModuleService(TsString moduleFileName) : m_module(std::move(moduleFileName)) {}
    TsString moduleName() const override { return m_module; }

private:
    TsString m_module;
};

TsRxDictionary* tsrxServiceDictionary();
bool tsrxServiceIsRegistered(const TsString& serviceName);
// Takes the service out of the "ServiceDictionary" when the name holds this very object (another
// module's service of the same name stays); true when it was taken out.
bool tsrxWithdrawService(const TsString& serviceName, const TsRxService* service);
