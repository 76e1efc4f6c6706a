#pragma once
// The result files the console's extraction commands leave in the output folder the job names: one PNG
// per rendered preview, and JSON files listing the previews made or the blocks of a drawing. Both JSON
// files are UTF-8 with a byte-order mark and CR LF line ends, in a fixed key order. Names and paths are
// JSON strings (quotes, backslashes and control characters escaped), so no name can break the file or
// add keys; in paths every backslash is written as '/', while a block name keeps its backslashes.

#include "host/base/tsstring.h"
#include "tsblock/metadata/preview_info.h"

#include <string>
#include <vector>

// One rendered preview: what was asked for and the PNG written for it.
struct TsBlockPreviewResult {
    TsBlockPreviewInfo info;
    TsString pngFilePath;
};

// One entry of a block-list result; the drawing's own entry has an empty name.
struct TsBlockListResultEntry {
    TsString blockName;
    bool isAnnotative = false;
    bool isDynamic = false;
    bool isScaleUniform = false;
    bool isExplodable = false;
    int insUnit = 0;
};

// "<F>/<GUID>.png" and "<F>/results/<GUID>.json" (no second separator when F ends with one).
TsString makeResultPngPath(const TsString& outputFolder);
TsString makeResultJsonPath(const TsString& outputFolder);

// The exact bytes of the previews result: {"FileName":…,"Results":[entries]}.
std::string composeBlockPreviewsResult(const TsString& drawingPath, const std::vector<TsBlockPreviewResult>& results);
// The exact bytes of the block-list result: the drawing's entry first (its name written empty), then
// one per block.
std::string composeBlockListResult(const TsString& drawingPath, const TsBlockListResultEntry& drawing,
                                   const std::vector<TsBlockListResultEntry>& blocks);

// One entry of a block-list result under that name (the flags that are set, then the units).
std::string composeBlockListEntry(const TsString& name, const TsBlockListResultEntry& entry);

// A text as a JSON string, quotation marks included.
std::string resultJsonString(const TsString& text);
