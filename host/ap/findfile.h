#pragma once
// The host's file search: where a file named by a user or a drawing is looked for.

#include "host/base/tsstring.h"

#include <vector>

// Looks for a file or folder: a path as given (absolute, or relative to the working folder), then the
// folder of the current drawing, then each folder of the support path. In each folder a name
// that differs only in letter case is found too; '\' counts as a separator. TsRt::Normal with
// the full path, TsRt::Error when the file is nowhere.
int tsedFindFile(const TsString& name, TsString& found);

// The support path; at start it is TESSARO_SUPPORT_PATH (folders separated by ':').
std::vector<TsString> tsapSupportPath();
void tsapSetSupportPath(const std::vector<TsString>& folders);
