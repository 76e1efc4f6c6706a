/*
 * Answers which SVG files of the asked blocks already exist in the block index. The lookup builds
 * one path per item from the drawing's index folder and the block name, asks the file system about
 * it, and hands the hits to the task in a single call.
 */
#include "tsblock/suggest/block_svg.h"

#include "host/pal/fs.h"
#include "tsblock/suggest/search_files.h"
#include "tsblock/suggest/suggest_utils.h"

#include <sys/stat.h>

namespace {

// A block name that would leave its folder or is no single file name.
bool isUnsafeFileName(const TsString& name) {
    if (name == u"." || name == u"..") return true;
    for (char16_t c : name.str())
        if (c == u'/' || c == u'\\' || c == 0) return true;
    return false;
}

TsString indexFolderOf(const TsString& drawingPath) {
    TsString version = TsBlockSuggestUtils::getBlockSuggestVersion();
    if (TsBlockSuggestUtils::useLocalBlockIndexCache())
        return cachedIndexFolder(TsBlockSuggestUtils::getBlockIndexCachePath(), version,
                                 TsBlockSuggestUtils::getPathHash(drawingPath.str()));
    return drawingIndexFolder(drawingPath, version);
}

}  // namespace

TsString blockIndexSvgPath(const TsString& drawingPath, const TsString& blockName) {
    // The name becomes part of a path, so "a/b" gives an empty path, while "Door" gives
    // SVG/Door.svg under the index folder.
    if (isUnsafeFileName(blockName)) return TsString();
    return joinSearchPath({indexFolderOf(drawingPath), u"SVG", blockName + u".svg"});
}

extern "C" bool createBlockSVG(IBlockSVGCreationTask* task) {
    if (!task) return false;
    std::vector<TsString> found;
    for (const TsBlockSVGItem& item : task->getSVGBlockItems()) {
        TsString path = blockIndexSvgPath(item.drawingPath, item.blockName);
        if (path.isEmpty()) continue;
        // Anything there, links followed, counts; what cannot be asked about counts as missing.
        struct stat st;
        if (stat(tsPalNativePath(path).c_str(), &st) == 0) found.push_back(path);
    }
    // Called even when nothing was found; the list can be shorter than the items, so positions do
    // not match.
    task->onSVGFilesFound(found);
    return true;
}

extern "C" bool abortBlockSVGCreation(IBlockSVGCreationTask*) { return true; }
