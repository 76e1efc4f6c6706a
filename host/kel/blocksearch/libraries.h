#pragma once
// The drawings of the user's block libraries, as the host's managed module lists them for the
// block search: each library folder walked (a library that is one drawing taken as it is), without
// link loops, sorted, each drawing once in an absolute, lexically normal spelling.

#include "host/base/tsstring.h"

#include <vector>

// The libraries' full paths, in the order the user's settings keep them.
std::vector<TsString> tsBlockLibraryPaths();
std::vector<TsString> tsBlockLibraryDrawings();
