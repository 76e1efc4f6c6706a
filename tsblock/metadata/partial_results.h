#pragma once
// Partial results of a drawing's metadata extraction in the console copy of the host: the block list
// as soon as it is known, and each block's preview as soon as its PNG is ready. Each is a small JSON
// file under a fresh name in the temporary folder (the job's own folder, so it goes with the job),
// announced on the console and read back on the host side while the console waits.

#include "host/base/tsstring.h"
#include "host/db/objectid.h"
#include "tsblock/content/block_display_item_data.h"

#include <vector>

// Reads a partial block-list file: {"BlockList":[{"Name","IsAnnotative","IsDynamic","ScaleUniformly",
// "Explode","InsUnit","ModifiedTime"},…]}, the drawing's item (empty name) first.
class TsBlockMetadataPartialResults_BlockList {
public:
    // The associated text is kept and copied, not used.
    TsBlockMetadataPartialResults_BlockList(const TsString& associated, const TsString& filePath);
    TsBlockMetadataPartialResults_BlockList(const TsBlockMetadataPartialResults_BlockList&) = default;
    TsBlockMetadataPartialResults_BlockList& operator=(const TsBlockMetadataPartialResults_BlockList&) = default;
    virtual ~TsBlockMetadataPartialResults_BlockList() = default;

    // Appends one item per element (elements of an array, or members of an object). False when the
    // file is not JSON. An element without a string "Name" is skipped; a member of the wrong kind
    // counts as absent.
    bool buildBlockList(std::vector<TsBlockDisplayItemData>& items);

private:
    TsString m_filePath;
    TsString m_associated;
};

// Reads a partial block-preview file {"BlockName":…,"URL":…} at once; what is missing, of the wrong
// kind or unreadable stays empty.
class TsBlockMetadataPartialResults_BlockPreview {
public:
    explicit TsBlockMetadataPartialResults_BlockPreview(const TsString& filePath);
    TsBlockMetadataPartialResults_BlockPreview(const TsBlockMetadataPartialResults_BlockPreview&) = default;
    TsBlockMetadataPartialResults_BlockPreview& operator=(const TsBlockMetadataPartialResults_BlockPreview&) = default;
    virtual ~TsBlockMetadataPartialResults_BlockPreview() = default;

    TsString blockName() const { return m_blockName; }
    TsString blockPreview() const { return m_blockPreview; }

private:
    TsString m_filePath;
    TsString m_blockName;
    TsString m_blockPreview;
};

// The two senders of a drawing's extraction record (its members sendPartialResult_BlockList and
// sendPartialResult_BlockInfo call them while its partial-results switch is on). Each writes its file
// and announces it ("BlockList" or "BlockPreview", False), waiting for the continue token.
// The block list: the drawing's own item (from its model-space record), then every named block of the
// list whose name does not begin with '*'; nothing when the drawing cannot be opened.
void sendPartialResultBlockList(const TsString& dwgFile, const std::vector<TsDbObjectId>& blockIds);
// A block's preview PNG; an empty block name reports the drawing's own preview as "*<file name>".
void sendPartialResultBlockInfo(const TsString& dwgFile, const TsString& blockName, const TsString& pngPath);

// The fresh file name of a partial result in the temporary folder: "<hex>-…_BlockList.json" and so on;
// empty when none can be made.
TsString makePartialResultPath(const TsString& outputName);
