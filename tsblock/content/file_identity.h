#pragma once
// When two path texts name one file. A file system that tells letter case apart (the usual one
// here) has two files where the names differ only in case; one that folds case has one.

#include "host/base/tsstring.h"

// Whether the file system folds case at an existing path: a spelling of its last name in the
// other case reaches the same file. False for a missing path or a name without letters.
bool tsContentFileSystemFoldsCase(const TsString& path);

// The text under which a file is kept when files are told apart by name: the path lowered
// where the file system folds case, else the path exactly as given.
TsString tsContentFileKey(const TsString& path);
// Both paths have one key: the same text, or the same text but for case where the file system
// folds case at them.
bool tsContentHasSameFileKey(const TsString& a, const TsString& b);

// Two paths name one file: equal texts, or texts that differ only in case where the file system
// folds case. When neither path exists, texts that differ only in case count as one file.
bool tsContentIsSameFile(const TsString& a, const TsString& b);
