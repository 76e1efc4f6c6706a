/*
 * Loads shared libraries as modules, keeps one record for each and talks to them through their
 * entry point. Loading runs from find through locate and dlopen to initialise, which lists the
 * record and sends the first message; unloading sends the last message before the record leaves
 * the list and the handle is closed. During a message the module gets a packet that leads back to
 * its record, and with it the module unlocks itself or declares itself MDI aware. Symbol and
 * service lookups work on the listed records.
 */
#include "host/rx/dynlinker.h"

#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"

#include <dlfcn.h>

// A record keeps its heap address while the list grows or shrinks around it, so packets and the
// dispatch stack can point at it until it is unloaded.
struct TsRxModuleRecord {
    TsString fileName;  // as the file system names it
    TsString path;
    void* handle = nullptr;
    bool linked = false;  // part of the running program
    TsRxEntryPointFn entry = nullptr;
    bool unlocked = false;
    bool mdiAware = false;
};

namespace {
struct Packet {
    TsRxModuleRecord* module;
};
}  // namespace

TS_RX_DEFINE_MEMBERS(TsRxDynamicLinker, TsRxObject)

TsRxDynamicLinker::TsRxDynamicLinker() = default;
// Destroying the records sends no unload message and closes no handle; unloadModule does both.
TsRxDynamicLinker::~TsRxDynamicLinker() = default;

TsRxDynamicLinker* tsrxDynamicLinker() {
    return TsRxDynamicLinker::cast(tsrxSysRegistry()->at(TsRxSysNames::DynamicLinker));
}

bool tsrxLoadModule(const TsString& fileName, bool printIt, bool asCommand) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    return linker && linker->loadModule(fileName, printIt, asCommand);
}

bool tsrxUnloadModule(const TsString& fileName, bool asCommand) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    return linker && linker->unloadModule(fileName, false, asCommand);
}

bool tsrxAppIsLoaded(const TsString& fileName) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    return linker && linker->isModuleLoaded(fileName);
}

// Folders are ignored, so a base name identifies a module: once a/x is loaded, b/x counts as
// loaded too.
TsRxModuleRecord* TsRxDynamicLinker::find(const TsString& fileName) const {
    TsString base = tsPalFileName(fileName);
    for (auto& m : m_modules)
        if (m->fileName.equalsNoCase(base)) return m.get();
    return nullptr;
}

// The packet is read before the record is checked against the list, so it must be the one passed
// to the entry point, during that call.
TsRxModuleRecord* TsRxDynamicLinker::fromPacket(void* packet) const {
    if (!packet) return nullptr;
    TsRxModuleRecord* rec = static_cast<Packet*>(packet)->module;
    for (auto& m : m_modules)
        if (m.get() == rec) return rec;
    return nullptr;
}

void TsRxDynamicLinker::addSearchPath(const TsString& folder) {
    for (auto& p : m_searchPaths)
        if (p == folder) return;
    m_searchPaths.push_back(folder);
}

void TsRxDynamicLinker::setModuleFileHidden(const TsString& fileName, bool hidden) {
    const TsString name = tsPalFileName(fileName);
    // Removing the old entry first keeps each name in the list at most once. Hiding does not
    // affect a module already loaded, because loadModule calls find before locate.
    std::erase_if(m_hidden, [&](const TsString& h) { return h.equalsNoCase(name); });
    if (hidden) m_hidden.push_back(name);
}

TsString TsRxDynamicLinker::locate(const TsString& fileName) const {
    const TsString name = tsPalFileName(fileName);
    for (const TsString& h : m_hidden)
        if (h.equalsNoCase(name)) return TsString();
    // A name with a slash of either kind is looked for in its own folder only. "sub\Mod" becomes
    // "sub/Mod"; if there is no such file, "sub" is searched for the name ignoring case, but the
    // folder part must match as written.
    if (fileName.find(u'/') != TsString::npos || fileName.find(u'\\') != TsString::npos) {
        TsString path = fileName;
        path.replace(u'\\', u'/');
        if (tsPalIsFile(path)) return path;
        TsString found = tsPalFindInFolderNoCase(tsPalParentFolder(path), tsPalFileName(path));
        return found;
    }
    // Search order for a bare name: the added folders, the executable's folder, then the folders
    // of modules already loaded, so a module can bring in a neighbour by name alone. Linked
    // modules are skipped, as their path is the executable's.
    std::vector<TsString> folders = m_searchPaths;
    folders.push_back(tsPalParentFolder(tsPalExecutablePath()));
    for (auto& m : m_modules)
        if (!m->linked) folders.push_back(tsPalParentFolder(m->path));
    for (auto& folder : folders) {
        TsString found = tsPalFindInFolderNoCase(folder, fileName);
        if (!found.isEmpty()) return found;
    }
    return TsString();
}

// The packet lives only for this call, so a module must not keep it. Dispatches can nest, for
// example when a module loads another while it initialises; the stack then makes currentModule
// name the inner one, and the outer one again afterwards.
int TsRxDynamicLinker::dispatch(TsRxModuleRecord& record, int message) {
    Packet packet{&record};
    m_dispatching.push_back(&record);
    int result = record.entry ? record.entry(message, &packet) : 0;
    m_dispatching.pop_back();
    return result;
}

TsString TsRxDynamicLinker::currentModule() const {
    return m_dispatching.empty() ? TsString() : m_dispatching.back()->fileName;
}

bool TsRxDynamicLinker::initialise(std::unique_ptr<TsRxModuleRecord> record, bool printIt) {
    TsRxModuleRecord& rec = *record;
    // Listed before the message is sent, because unlockModule and registerModuleMdiAware accept
    // only packets of listed records. The entry point's result is not looked at.
    m_modules.push_back(std::move(record));
    dispatch(rec, kTsRxInitAppMsg);
    if (printIt) tsutPrintf(u"\nModule %s loaded.", rec.fileName);
    return true;
}

bool TsRxDynamicLinker::loadModule(const TsString& fileName, bool printIt, bool /*asCommand*/) {
    if (fileName.isEmpty()) return false;
    if (find(fileName)) return true;
    TsString path = locate(fileName);
    if (path.isEmpty()) {
        if (printIt) tsutPrintf(u"\nModule %s not found.", fileName);
        return false;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the module's symbols from being used to link modules loaded later.
    void* handle = dlopen(tsPalNativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (printIt) tsutPrintf(u"\nModule %s could not be loaded: %s", fileName, dlerror());
        return false;
    }
    auto entry = reinterpret_cast<TsRxEntryPointFn>(dlsym(handle, "tsrxEntryPoint"));
    if (!entry) {
        dlclose(handle);
        if (printIt) tsutPrintf(u"\nModule %s has no entry point.", fileName);
        return false;
    }
    auto rec = std::make_unique<TsRxModuleRecord>();
    rec->fileName = tsPalFileName(path);
    rec->path = path;
    rec->handle = handle;
    rec->entry = entry;
    return initialise(std::move(rec), printIt);
}

// The name is stored as given and must have no folder part, since find compares it with a bare
// file name. dlopen with null gives a handle for the program itself.
bool TsRxDynamicLinker::loadLinkedModule(const TsString& fileName, TsRxEntryPointFn entryPoint) {
    if (find(fileName)) return true;
    auto rec = std::make_unique<TsRxModuleRecord>();
    rec->fileName = fileName;
    rec->path = tsPalExecutablePath();
    rec->handle = dlopen(nullptr, RTLD_NOW);
    rec->linked = true;
    rec->entry = entryPoint;
    return initialise(std::move(rec), false);
}

bool TsRxDynamicLinker::unloadModule(const TsString& fileName, bool printIt, bool /*asCommand*/) {
    TsRxModuleRecord* rec = find(fileName);
    if (!rec) return false;
    if (!rec->unlocked) {
        if (printIt) tsutPrintf(u"\nModule %s is locked and cannot be unloaded.", rec->fileName);
        return false;
    }
    dispatch(*rec, kTsRxUnloadAppMsg);
    // Searched for again by address, since the entry point may have changed the list while it
    // handled the message.
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
        if (it->get() != rec) continue;
        // The record is taken out of the list but kept alive, as its handle and name are still
        // needed.
        std::unique_ptr<TsRxModuleRecord> gone = std::move(*it);
        m_modules.erase(it);
        if (gone->handle) dlclose(gone->handle);
        if (printIt) tsutPrintf(u"\nModule %s unloaded.", gone->fileName);
        return true;
    }
    return false;
}

void TsRxDynamicLinker::unloadAllModules() {
    // Last loaded, first unloaded; a locked module is unloaded at exit all the same.
    while (!m_modules.empty()) {
        // Read afresh on each pass, as an unload message may change the list. Without the unlock,
        // unloadModule would refuse and the loop would not end.
        TsRxModuleRecord* rec = m_modules.back().get();
        rec->unlocked = true;
        unloadModule(rec->fileName);
    }
}

bool TsRxDynamicLinker::isModuleLoaded(const TsString& fileName) const { return find(fileName) != nullptr; }

std::vector<TsString> TsRxDynamicLinker::loadedModules() const {
    std::vector<TsString> names;
    for (auto& m : m_modules) names.push_back(m->fileName);
    return names;
}

TsString TsRxDynamicLinker::modulePath(const TsString& fileName) const {
    TsRxModuleRecord* rec = find(fileName);
    return rec ? rec->path : TsString();
}

void* TsRxDynamicLinker::getSymbolAddress(const TsString& moduleFileName, const char* symbol) const {
    TsRxModuleRecord* rec = find(moduleFileName);
    if (!rec || !rec->handle || !symbol) return nullptr;
    return dlsym(rec->handle, symbol);
}

void* TsRxDynamicLinker::findSymbolInLoadedModules(const char* symbol) const {
    if (!symbol) return nullptr;
    // A linked module's handle covers the whole program, so a program symbol is found there before
    // those of modules loaded later.
    for (const auto& rec : m_modules)
        if (rec->handle)
            if (void* address = dlsym(rec->handle, symbol)) return address;
    return nullptr;
}

void* TsRxDynamicLinker::getSymbolAddressOfService(const TsString& serviceName, const char* symbol) const {
    TsRxDictionary* services = tsrxServiceDictionary();
    TsRxService* service = services ? TsRxService::cast(services->at(serviceName)) : nullptr;
    if (!service) return nullptr;
    return getSymbolAddress(service->moduleName(), symbol);
}

// The first registration of a name wins. A caller that gets back a different object than it passed
// knows its own was not stored.
TsRxObject* TsRxDynamicLinker::registerService(const TsString& serviceName, TsRxService* service) {
    TsRxDictionary* services = tsrxServiceDictionary();
    if (!services || !service) return nullptr;
    if (TsRxObject* existing = services->at(serviceName)) return existing;
    services->atPut(serviceName, service);
    return service;
}

bool TsRxDynamicLinker::unlockModule(void* packet) {
    TsRxModuleRecord* rec = fromPacket(packet);
    if (!rec) return false;
    rec->unlocked = true;
    return true;
}

bool TsRxDynamicLinker::registerModuleMdiAware(void* packet) {
    TsRxModuleRecord* rec = fromPacket(packet);
    if (!rec) return false;
    rec->mdiAware = true;
    return true;
}

bool TsRxDynamicLinker::isModuleUnlocked(const TsString& fileName) const {
    TsRxModuleRecord* rec = find(fileName);
    return rec && rec->unlocked;
}

bool TsRxDynamicLinker::isModuleMdiAware(const TsString& fileName) const {
    TsRxModuleRecord* rec = find(fileName);
    return rec && rec->mdiAware;
}

void TsRxDynamicLinker::sendMessageToAll(int message) {
    // Copied first because an entry point may load modules and so change m_modules during the
    // loop; a module loaded that way does not get this message.
    std::vector<TsRxModuleRecord*> modules;
    for (auto& m : m_modules) modules.push_back(m.get());
    for (TsRxModuleRecord* rec : modules)
        if (find(rec->fileName) == rec) dispatch(*rec, message);
}

bool TsRxDynamicLinker::sendMessage(const TsString& fileName, int message) {
    TsRxModuleRecord* rec = find(fileName);
    if (!rec) return false;
    dispatch(*rec, message);
    return true;
}
