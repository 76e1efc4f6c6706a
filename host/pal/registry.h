#pragma once
// The settings store ("registry"): keys below two roots, the current user's and the machine's,
// each holding named values of a type (1 a string, 4 a 32-bit number) with raw data. Key and
// value names are compared ignoring case; a name keeps the case it was first written with.
//
// Everything lives in one SQLite file, $TESSARO_HOME/registry.sqlite (default ~/.config/tessaro),
// shared by every copy of the host: each write is one transaction, and a write that finds another
// process writing waits for it (when the key was opened to wait) instead of failing.
//
// The functions return the registry's result codes (TsReg::Success on success). Sizes of value
// data are in bytes; lengths of names are in 16-bit units.

#include "host/base/tsstring.h"

struct TsRegKey;
using TsHKey = TsRegKey*;

// The two roots. They are always open; closing them does nothing.
TsHKey tsRegCurrentUser();
TsHKey tsRegLocalMachine();
#define TS_HKEY_CURRENT_USER (tsRegCurrentUser())
#define TS_HKEY_LOCAL_MACHINE (tsRegLocalMachine())

namespace TsReg {
// Result codes.
constexpr long Success = 0;
constexpr long FileNotFound = 2;      // no such key or value
constexpr long AccessDenied = 5;      // the key was not opened for that
constexpr long InvalidHandle = 6;
constexpr long InvalidParameter = 87;
constexpr long BadPathName = 161;     // a key path with an empty component
constexpr long Busy = 170;            // another process holds the store and the key does not wait
constexpr long MoreData = 234;        // the buffer is too small; the size needed is reported
constexpr long NoMoreItems = 259;
constexpr long BadDatabase = 1009;    // the store cannot be opened or is not a store
constexpr long IoFailed = 1016;       // the store's file could not be read or written
constexpr long KeyDeleted = 1018;     // the key of an open handle was deleted meanwhile
constexpr long RequestAborted = 1235; // a batch was given up by its own writer

// Access rights of an open key.
constexpr unsigned QueryValue = 0x0001;
constexpr unsigned SetValue = 0x0002;
constexpr unsigned CreateSubKey = 0x0004;
constexpr unsigned EnumerateSubKeys = 0x0008;
constexpr unsigned Notify = 0x0010;
constexpr unsigned ReadControl = 0x20000;
constexpr unsigned Read = ReadControl | QueryValue | EnumerateSubKeys | Notify;  // 0x20019
constexpr unsigned Write = ReadControl | SetValue | CreateSubKey;                // 0x20006
constexpr unsigned AllAccess = 0xF003F;

// Value types.
constexpr unsigned TypeNone = 0;
constexpr unsigned TypeString = 1;
constexpr unsigned TypeDword = 4;

// What tsRegCreateKeyEx did.
constexpr unsigned CreatedNewKey = 1;
constexpr unsigned OpenedExistingKey = 2;
}  // namespace TsReg

// Opens an existing key below root (a root or an open key); "" opens root itself. Key paths use
// '\' between their names. With waitWhenBusy, operations on the key wait for other processes
// that hold the store (up to ten seconds) before they answer TsReg::Busy.
long tsRegOpenKeyEx(TsHKey root, const TsString& subKey, unsigned options, unsigned access, TsHKey* result,
                    bool waitWhenBusy = true);
// Opens the key, creating it and its missing parents (in one transaction). keyClass, options and
// security are accepted for the caller's sake and not kept.
long tsRegCreateKeyEx(TsHKey root, const TsString& subKey, unsigned reserved, const TsString& keyClass,
                      unsigned options, unsigned access, const void* security, TsHKey* result,
                      unsigned* disposition, bool waitWhenBusy = true);
long tsRegCloseKey(TsHKey key);

// Reads a value ("" is the key's default value). With data null only the size is reported; with a
// buffer smaller than the value the answer is TsReg::MoreData and *dataBytes the size needed.
long tsRegGetValue(TsHKey key, const TsString& valueName, unsigned flags, unsigned* type, void* data,
                   unsigned* dataBytes);
// Writes a value of any type with the data as given.
long tsRegSetValueEx(TsHKey key, const TsString& valueName, unsigned reserved, unsigned type, const void* data,
                     unsigned dataBytes);
// The value at index (in the order the values were first written): its name into the buffer with a
// terminating zero, *nameLength in: the buffer's length, out: the name's length without the zero.
// TsReg::NoMoreItems past the last value; TsReg::MoreData when the name does not fit.
long tsRegEnumValue(TsHKey key, unsigned index, char16_t* name, unsigned* nameLength, unsigned* reserved,
                    unsigned* type, void* data, unsigned* dataBytes);
long tsRegDeleteValue(TsHKey key, const TsString& valueName);
// Deletes the key below root with its subkeys and values; "" empties root itself.
long tsRegDeleteTree(TsHKey root, const TsString& subKey);

// Conveniences for the host's own settings: a string value below root (type 1, read up to its
// first zero), and writing one with its terminating zero, creating the key.
long tsRegQueryString(TsHKey root, const TsString& subKey, const TsString& valueName, TsString& text);
long tsRegWriteString(TsHKey root, const TsString& subKey, const TsString& valueName, const TsString& text);

// A batch of writes that takes effect whole or not at all: until the batch ends, every write of
// this process joins it (reads see its writes). A write that fails marks the batch, and its end
// then undoes every write of it. Batches nest: an inner one joins the outer, and giving it up
// gives up the outer. With waitWhenBusy the batch waits for another process's writes, as a key
// does. Begin answers TsReg::Success or why no batch could begin (nothing may be written then).
long tsRegBeginBatch(bool waitWhenBusy = true);
// Ends the innermost batch: commit true keeps the writes when none failed. The answer is
// TsReg::Success when they were kept, else the first failure (RequestAborted when given up).
long tsRegEndBatch(bool commit);

// Whether the store can be used: TsReg::Success, or the code every operation answers meanwhile and,
// in cause, why (one line naming no path; tsRegStorePath names the file). A foreign or damaged file
// is never altered; the next operation tries again.
long tsRegStoreStatus(TsString* cause = nullptr);
// The sentence that tells the user, naming the file: "The settings store "<path>" cannot be used:
// <cause>."; empty while the store can be used.
TsString tsRegStoreProblem();

// Keys opened and not closed yet (roots not counted).
int tsRegOpenKeyCount();
// The file the store lives in.
TsString tsRegStorePath();

// Seam: the next calls of an operation answer a code instead of doing their work. skip calls
// pass first; the fault then answers once.
enum class TsRegOperation { Open, Create, GetValue, SetValue, EnumValue, DeleteValue };
void tsRegInjectFault(TsRegOperation operation, long code, int skip = 0);
void tsRegClearFaults();
