#pragma once
// The dynamic linker: loads modules (real dlopen), sends them the application messages through
// their entry point and finds their exported functions by name. Module names are compared
// ignoring case, as the host's file names are.

#include "host/rx/service.h"

#include <memory>
#include <vector>

// Application messages sent to a module's entry point.
enum TsRxAppMessage : int {
    kTsRxInitAppMsg = 1,
    kTsRxUnloadAppMsg = 2,
    kTsRxLoadDwgMsg = 3,
    kTsRxUnloadDwgMsg = 4,
    kTsRxInvokeSubrMsg = 5,
};

extern "C" {
using TsRxEntryPointFn = int (*)(int message, void* packet);
}

struct TsRxModuleRecord;

class TsRxDynamicLinker : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxDynamicLinker)
public:
    TsRxDynamicLinker();
    ~TsRxDynamicLinker() override;

    // Loads a module by file name (searched for in the search folders, name case ignored) or by
    // path, and sends it the initialise message. A loaded module is not loaded twice.
    bool loadModule(const TsString& fileName, bool printIt, bool asCommand = false);
    // Sends the unload message and closes the module; refused for a module that has not
    // unlocked itself.
    bool unloadModule(const TsString& fileName, bool printIt = false, bool asCommand = false);
    void unloadAllModules();
    bool isModuleLoaded(const TsString& fileName) const;
    std::vector<TsString> loadedModules() const;       // file names, in load order
    TsString modulePath(const TsString& fileName) const;

    // Address of an exported function of a loaded module, or null.
    void* getSymbolAddress(const TsString& moduleFileName, const char* symbol) const;
    // Address of the function of that name exported by a loaded module (the first in load order
    // that has it), or null.
    void* findSymbolInLoadedModules(const char* symbol) const;
    // Address of an exported function of the module that offers the named service, or null.
    void* getSymbolAddressOfService(const TsString& serviceName, const char* symbol) const;
    // Puts a service into the "ServiceDictionary"; returns the object registered under the name.
    TsRxObject* registerService(const TsString& serviceName, TsRxService* service);

    // The two operations a module performs with its packet at initialisation.
    bool unlockModule(void* packet);            // the module may be unloaded on request
    bool registerModuleMdiAware(void* packet);  // the module works with several documents
    bool isModuleUnlocked(const TsString& fileName) const;
    bool isModuleMdiAware(const TsString& fileName) const;

    // Sends a message to every loaded module (drawing loaded and unloaded messages).
    void sendMessageToAll(int message);
    // Sends a message to one module; false when it is not loaded.
    bool sendMessage(const TsString& fileName, int message);
    // The module whose entry point is running, empty outside a message.
    TsString currentModule() const;

    // Folders in which module files are looked for, besides the executable's.
    void addSearchPath(const TsString& folder);
    // A module linked into the running program (the unit tests): its symbols are the program's.
    bool loadLinkedModule(const TsString& fileName, TsRxEntryPointFn entryPoint);
    // Seam: the module's file is taken as missing, so that loading it fails as for a host
    // without that module.
    void setModuleFileHidden(const TsString& fileName, bool hidden);

private:
    TsRxModuleRecord* find(const TsString& fileName) const;
    TsRxModuleRecord* fromPacket(void* packet) const;
    bool initialise(std::unique_ptr<TsRxModuleRecord> record, bool printIt);
    int dispatch(TsRxModuleRecord& record, int message);
    TsString locate(const TsString& fileName) const;

    std::vector<std::unique_ptr<TsRxModuleRecord>> m_modules;
    std::vector<TsString> m_searchPaths;
    std::vector<TsString> m_hidden;
    std::vector<TsRxModuleRecord*> m_dispatching;
};

TsRxDynamicLinker* tsrxDynamicLinker();
bool tsrxLoadModule(const TsString& fileName, bool printIt, bool asCommand = false);
bool tsrxUnloadModule(const TsString& fileName, bool asCommand = false);
// The module of that file name is loaded.
bool tsrxAppIsLoaded(const TsString& fileName);
