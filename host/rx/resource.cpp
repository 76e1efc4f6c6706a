/*
 * Finds string tables on disk, parses them into maps from number to text, and serves lookups.
 * There are two ways in: loadDll hands out counted handles to libraries kept in a shared list,
 * while TsRxResourceInstance finds and parses a table for itself on first use. Both go through
 * findTable and readTable, so the search folders and the names marked missing apply to both. Once
 * a table is parsed, later changes to the file or to those lists do not reach it.
 */
#include "host/rx/resource.h"

#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/rx/dynlinker.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct TsResourceLibrary {
    TsString name;
    int references = 0;
    std::shared_ptr<const std::map<unsigned, TsString>> table;
};

namespace {

std::vector<TsString>& searchPaths() {
    static auto* p = new std::vector<TsString>();
    return *p;
}

// Held by unique_ptr because the address is the handle: it must stay the same when the vector
// grows.
std::vector<std::unique_ptr<TsResourceLibrary>>& libraries() {
    static auto* l = new std::vector<std::unique_ptr<TsResourceLibrary>>();
    return *l;
}

// The extension is dropped in either case of letters: Menu.DLL and Menu both give Menu.strings,
// while Menu.txt gives Menu.txt.strings.
TsString tableFileName(const TsString& libraryName) {
    TsString base = tsPalFileName(libraryName);
    if (base.endsWithNoCase(u".dll")) base = base.left(base.length() - 4);
    return base + u".strings";
}

std::vector<TsString>& missingLibraries() {
    static auto* m = new std::vector<TsString>();
    return *m;
}

// Folders are tried in order: those added by addSearchPath, then the executable's, then those of
// the loaded modules. The first file found wins, so an added folder can put its own table in
// front.
TsString findTable(const TsString& libraryName) {
    for (const TsString& missing : missingLibraries())
        if (missing.equalsNoCase(tsPalFileName(libraryName))) return TsString();
    // A copy, so the folders appended below do not pile up in the shared list.
    std::vector<TsString> folders = searchPaths();
    folders.push_back(tsPalParentFolder(tsPalExecutablePath()));
    if (TsRxDynamicLinker* linker = tsrxDynamicLinker())
        for (const TsString& m : linker->loadedModules()) folders.push_back(tsPalParentFolder(linker->modulePath(m)));
    TsString file = tableFileName(libraryName);
    for (const TsString& folder : folders) {
        TsString found = tsPalFindInFolderNoCase(folder, file);
        if (!found.isEmpty() && tsPalIsFile(found)) return found;
    }
    return TsString();
}

// Null only when the file cannot be read. Lines that do not parse are skipped, and a number that
// occurs twice keeps its last text.
std::shared_ptr<const std::map<unsigned, TsString>> readTable(const TsString& path) {
    std::string bytes;
    if (!tsPalReadFile(path, bytes)) return nullptr;
    auto table = std::make_shared<std::map<unsigned, TsString>>();
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // The last line counts even without a newline at its end.
        std::string line = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? bytes.size() : end + 1;
        // Files with CR LF line ends would otherwise leave a carriage return at the end of each
        // text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        unsigned long id = 0;
        bool number = true;
        // Everything before the tab must be decimal digits: 0012 is read as 12, while 12a or a
        // leading space drops the line.
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9' || id > 0xFFFFFFFFul / 10) { number = false; break; }
            id = id * 10 + static_cast<unsigned>(line[i] - '0');
        }
        if (!number) continue;
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            // A backslash before a character other than n or t yields that character, so a doubled
            // one gives a single backslash. A lone backslash at the end of the line is kept.
            if (line[i] == '\\' && i + 1 < line.size()) {
                char e = line[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += line[i];
            }
        }
        (*table)[static_cast<unsigned>(id)] = TsString(text);
    }
    return table;
}

// Compares addresses without reading through the handle, so one that was already freed can be
// looked up and gives null.
TsResourceLibrary* findLoaded(TsResourceHandle handle) {
    for (auto& lib : libraries())
        if (lib.get() == handle) return lib.get();
    return nullptr;
}

}  // namespace

namespace TsUtResource {

void setMissing(const TsString& name, bool missing) {
    auto& all = missingLibraries();
    const TsString base = tsPalFileName(name);
    // Removing first keeps a name in the list at most once and also serves the call with missing
    // set to false.
    all.erase(std::remove_if(all.begin(), all.end(), [&](const TsString& n) { return n.equalsNoCase(base); }), all.end());
    if (missing) all.push_back(base);
}

TsResourceHandle loadDll(const TsString& name, int, int) {
    if (name.isEmpty()) return nullptr;
    TsString base = tsPalFileName(name);
    // Libraries are matched by file name, so the same name in two folders is one library. Menu and
    // Menu.dll count as two, though both read Menu.strings.
    for (auto& lib : libraries()) {
        if (lib->name.equalsNoCase(base)) {
            ++lib->references;
            return lib.get();
        }
    }
    TsString path = findTable(name);
    if (path.isEmpty()) return nullptr;
    auto table = readTable(path);
    if (!table) return nullptr;
    auto lib = std::make_unique<TsResourceLibrary>();
    lib->name = base;
    lib->references = 1;
    lib->table = table;
    // Added only after the table was read, so a failed load leaves no entry behind.
    libraries().push_back(std::move(lib));
    return libraries().back().get();
}

bool freeDll(TsResourceHandle handle, int) {
    TsResourceLibrary* lib = findLoaded(handle);
    if (!lib) return false;
    // With two references the first call leaves one and keeps the library; the second reaches zero
    // and erases it, which ends the handle.
    if (--lib->references > 0) return true;
    auto& libs = libraries();
    libs.erase(std::remove_if(libs.begin(), libs.end(), [&](auto& l) { return l.get() == lib; }), libs.end());
    return true;
}

bool loadString(TsResourceHandle handle, unsigned id, TsString& out) {
    TsResourceLibrary* lib = findLoaded(handle);
    if (!lib) return false;
    auto it = lib->table->find(id);
    if (it == lib->table->end()) return false;
    out = it->second;
    return true;
}

int loadedLibraryCount() { return static_cast<int>(libraries().size()); }

int referenceCount(const TsString& name) {
    for (auto& lib : libraries())
        if (lib->name.equalsNoCase(tsPalFileName(name))) return lib->references;
    return 0;
}

void addSearchPath(const TsString& folder) {
    auto& p = searchPaths();
    // A folder added again keeps its first place in the search order.
    if (std::find(p.begin(), p.end(), folder) == p.end()) p.push_back(folder);
}

}  // namespace TsUtResource

int tsLoadString(TsResourceHandle handle, unsigned id, char16_t* buffer, int bufferSize) {
    TsString text;
    if (!buffer || bufferSize <= 0 || !TsUtResource::loadString(handle, id, text)) return 0;
    // Leaves room for the zero: a text of 10 units and a buffer of 5 copies 4 and returns 4. An
    // empty text also returns 0, but writes the zero.
    int n = std::min<int>(static_cast<int>(text.length()), bufferSize - 1);
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(n) * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

const TsRxResourceInstance& TsRxResourceInstance::empty() {
    static const TsRxResourceInstance* e = new TsRxResourceInstance();
    return *e;
}

bool TsRxResourceInstance::tryLoadString(unsigned id, TsString& out) const {
    if (m_name.isEmpty()) return false;
    if (!m_table) {
        // Looked for again until found: the table may be installed after the first try.
        TsString path = findTable(m_name);
        // The table is mutable because this const method fills it in. Copies of the instance made
        // afterwards share the parsed table.
        if (!path.isEmpty()) m_table = readTable(path);
        if (!m_table) return false;
    }
    auto it = m_table->find(id);
    if (it == m_table->end()) return false;
    out = it->second;
    return true;
}
