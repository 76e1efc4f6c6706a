#pragma once
// The palette's read side of the metadata cache: for a library drawing it finds the cache that
// belongs to it, reads the drawing's metadata JSON and answers from it (block names, palette items,
// two attributes of a block). It never extracts and never checks checksums: a missing or broken JSON
// gives empty answers.
//
// The metadata root is the folder the query reads for: set by the caller, or found above a drawing
// as the first folder that holds ".blocksMetadata". The JSON lies in the root's ".blocksMetadata"
// when the root holds one (a found root always does), else in the root itself. A root set by the
// caller serves every drawing; a found one only the drawings below it (another drawing searches
// again). The client id follows the root: the machine's when client ids are enabled and the root is
// a cloud sync folder, else none.

#include "host/base/tsstring.h"
#include "tsblock/content/block_display_item_data.h"
#include "tsblock/metadata/preview_parameter.h"

#include <tuple>
#include <vector>

class TsBlockFileMetadata;

class TsBlockMetadataQuery {
public:
    TsBlockMetadataQuery() = default;
    TsBlockMetadataQuery(const TsBlockMetadataQuery&) = default;
    TsBlockMetadataQuery& operator=(const TsBlockMetadataQuery&) = default;
    virtual ~TsBlockMetadataQuery() = default;

    void setMetadataRoot(const TsString& root);
    TsString metadataRoot() const { return m_metadataRoot; }

    // The drawing's block names (only the named one when it is there; every one for an empty name).
    std::vector<TsString> getBlockList(const TsString& dwgFile, const TsString& blockName);
    // The palette items of the drawing's blocks, their previews those of the parameter, and the
    // drawing's own item when asked for.
    std::vector<TsBlockDisplayItemData> getBlockDisplayDataList(const TsString& dwgFile,
                                                                const TsBlockPreviewParameter& parameter,
                                                                bool includeDrawing, const TsString& blockName);
    // One drawing-level item per drawing that has a metadata root, in the order given; a non-empty
    // text keeps only items of that block name (drawing-level items have none).
    std::vector<TsBlockDisplayItemData> getBlockDisplayDataList(const std::vector<TsString>& dwgFiles,
                                                                const TsString& blockName);
    // Always empty.
    TsString getBlockPreview(const TsString& dwgFile, const TsString& blockName,
                             const TsBlockPreviewParameter& parameter);
    // Element 0 annotative, 1 dynamic: the block's, or the drawing's for an empty name. False without
    // a metadata root, or for a block the cache does not hold.
    bool getBlockAttributes(const TsString& dwgFile, const TsString& blockName, std::tuple<bool, bool>& attributes);

protected:
    TsString clientId() const { return m_clientId; }
    void setClientId(const TsString& clientId) { m_clientId = clientId; }
    TsString findBlockLibraryMetadataRoot(const TsString& dwgFile);
    TsString getBlockMetadataJsonFile(const TsString& dwgFile);
    TsString calcBlockMetadataFilePrefix(const TsString& dwgFile);

private:
    // The folder the JSON lies in for the current root.
    TsString metadataJsonFolder() const;
    // Reads the drawing's record for the current root; false without a root.
    bool readRecord(const TsString& dwgFile, const TsBlockPreviewParameter& parameter, TsBlockFileMetadata& record);
    void rootChanged(const TsString& root, bool found);

    TsString m_clientId;
    TsString m_metadataRoot;
    bool m_rootFound = false;  // found by the search, not set by the caller
};
