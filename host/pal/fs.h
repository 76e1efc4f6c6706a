#pragma once
// File-system helpers. Paths are native '/' paths; the helpers that split paths accept '\' as a
// separator too, so that Windows-style examples can be tested as tables.

#include "host/base/tsstring.h"

#include <cstdint>
#include <string>
#include <vector>

bool tsPalExists(const TsString& path);        // anything, a dangling link excepted
bool tsPalIsFile(const TsString& path);        // a regular file (links followed)
bool tsPalIsFolder(const TsString& path);      // a folder (links followed)
bool tsPalIsSymlink(const TsString& path);

// The last component ("c.dwg" of "a/b\c.dwg"); the whole text when there is no separator.
TsString tsPalFileName(const TsString& path);
// Everything before the last separator, without trailing separators; empty when there is none.
TsString tsPalParentFolder(const TsString& path);
// Joins with one '/'.
TsString tsPalJoin(const TsString& folder, const TsString& name);

// The entry of the folder whose name equals the given one ignoring case (an exact match first),
// as a full path; empty when there is none.
TsString tsPalFindInFolderNoCase(const TsString& folder, const TsString& name);

// Creates the folder and its missing parents with the given mode.
bool tsPalCreateFolders(const TsString& path, unsigned mode = 0777);
// Removes a file, or a folder with its contents; links are removed, never followed.
// True when nothing is left at the path.
bool tsPalRemoveAll(const TsString& path);
bool tsPalRemoveFile(const TsString& path);
bool tsPalRename(const TsString& from, const TsString& to);
bool tsPalCopyFile(const TsString& from, const TsString& to);

// Entry names of a folder (no "." or ".."), sorted; empty on failure.
std::vector<TsString> tsPalListFolder(const TsString& path);

// Last-write time in nanoseconds since 1970, 0 when it cannot be read.
std::int64_t tsPalFileWriteTime(const TsString& path);
bool tsPalSetFileWriteTime(const TsString& path, std::int64_t nanoseconds);
std::int64_t tsPalFileSize(const TsString& path);  // -1 when it cannot be read

bool tsPalReadFile(const TsString& path, std::string& bytes);
// Writes through a temporary file beside the target and a rename: the target is either the old
// content or the new one, never a cut one.
bool tsPalWriteFileAtomic(const TsString& path, const std::string& bytes);

// The canonical absolute path (links resolved), empty when it does not exist.
TsString tsPalCanonicalPath(const TsString& path);
// True when path lies inside folder (both canonical), or is that folder.
bool tsPalIsInside(const TsString& path, const TsString& folder);
