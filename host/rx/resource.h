#pragma once
// Resource-string libraries. A library "Name.dll" is the table resources/Name.strings beside the
// modules; names are compared ignoring case. Each line of a table is "<number><TAB><text>", with
// \n, \t and \\ as escapes; lines starting with '#' are comments.

#include "host/base/tsstring.h"

#include <map>
#include <memory>

struct TsResourceLibrary;
using TsResourceHandle = TsResourceLibrary*;

namespace TsUtResource {
// Loads the library (a loaded one gains a reference); null when there is no such table.
TsResourceHandle loadDll(const TsString& name, int flags = 0, int reserved = 0);
// Drops one reference; the table goes when none is left. False for a handle that is not loaded.
bool freeDll(TsResourceHandle handle, int flags = 0);
// The string of that number; false when the handle or the number is unknown.
bool loadString(TsResourceHandle handle, unsigned id, TsString& out);
// Libraries currently loaded through loadDll, and their reference counts.
int loadedLibraryCount();
int referenceCount(const TsString& name);
// Folders searched for tables, besides the executable's and the loaded modules' folders.
void addSearchPath(const TsString& folder);
// Seam: the table of the library is not found (as when it is missing) until shown again; a loaded
// library stays loaded.
void setMissing(const TsString& name, bool missing);
}  // namespace TsUtResource

// The platform's string loader: copies at most bufferSize - 1 units and a terminating zero,
// returns the number of units copied; 0 when the string is missing, the buffer then untouched.
int tsLoadString(TsResourceHandle handle, unsigned id, char16_t* buffer, int bufferSize);

// A resource library reached by name, read on first use; it keeps its own copy of the table and
// holds no loader reference.
class TsRxResourceInstance {
public:
    TsRxResourceInstance() = default;
    explicit TsRxResourceInstance(const TsString& libraryName) : m_name(libraryName) {}
    static const TsRxResourceInstance& empty();

    const TsString& libraryName() const { return m_name; }
    bool isEmpty() const { return m_name.isEmpty(); }
    // The string of that number; false when it cannot be loaded.
    bool tryLoadString(unsigned id, TsString& out) const;

private:
    TsString m_name;
    mutable std::shared_ptr<const std::map<unsigned, TsString>> m_table;
};
