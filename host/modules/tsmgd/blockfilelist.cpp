// TsMgd.dll, the host's managed module, as the modules of this host reach it: by name, through the
// functions it exports. This file: the drawings of the user's block libraries, for the block search.

#include "host/kel/blocksearch/libraries.h"

#include <vector>

// Fills the list with the drawings of the block libraries the user's settings keep: each library
// folder walked without link loops, a library that is one drawing taken as it is; sorted, each
// drawing once in one absolute, lexically normal spelling. What the list held is replaced.
extern "C" void tsmgdGetCurrentBlockFileList(std::vector<TsString>* files) {
    if (files) *files = tsBlockLibraryDrawings();
}
