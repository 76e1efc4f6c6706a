#pragma once
// Which SVG pictures of a caller's blocks the block index already holds. Nothing is created: the
// answer lists the SVG files that exist, beside each drawing's block encodings.

#include "host/base/tsstring.h"

#include <vector>

// One block the caller asks about.
struct TsBlockSVGItem {
    TsString drawingPath;  // full path of the drawing that holds the block
    TsString tag;          // the caller's own; not read here
    TsString blockName;
};

// What a caller implements; the module neither copies nor deletes it.
class IBlockSVGCreationTask {
public:
    virtual std::vector<TsBlockSVGItem>& getSVGBlockItems() = 0;
    // The caller's own; not called by the lookup.
    virtual void onSVGTaskReserved() {}
    // The full paths of the SVG files found, once, after every item was looked at.
    virtual void onSVGFilesFound(std::vector<TsString>& files) = 0;
    virtual ~IBlockSVGCreationTask() = default;
};

// "<index folder>/SVG/<block name>.svg" of the drawing's block, by the current cache setting; empty
// for a name that cannot be one file's name ('/', '\', NUL, "." or "..").
TsString blockIndexSvgPath(const TsString& drawingPath, const TsString& blockName);

extern "C" {
// Hands the task the existing SVG files of its blocks, in item order; false for a null task.
bool createBlockSVG(IBlockSVGCreationTask* task);
// Nothing to abort; true.
bool abortBlockSVGCreation(IBlockSVGCreationTask* task);
}
