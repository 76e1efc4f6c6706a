#pragma once
// The working record of one library drawing's metadata cache. extractMetadata brings the record up
// to date from the drawing: the drawing's attributes are recomputed only when its checksum changed,
// and a preview is rendered only when its PNG is missing or no longer matches its recorded checksum.
// readMetadata and saveMetadata load and store the record as the metadata JSON; the queries turn it
// into palette items.
//
// The cache files lie in the metadata root M: the library's ".blocksMetadata" folder for a drawing
// whose path begins with the library root R, else R itself (an output folder). Their names come from
// makeBlockPreviewFileName.

#include "host/base/tsstring.h"
#include "host/db/objectid.h"
#include "tsblock/content/block_display_item_data.h"
#include "tsblock/metadata/block_metadata.h"
#include "tsblock/metadata/preview_parameter.h"

#include <json/json.h>

#include <tuple>
#include <vector>

class TsBlockFileMetadata {
public:
    TsBlockFileMetadata() = default;
    TsBlockFileMetadata(const TsString& dwgFile, const TsString& libraryRoot,
                        const TsBlockPreviewParameter& previewParameter, const TsString& clientId);
    TsBlockFileMetadata(const TsBlockFileMetadata&) = default;
    TsBlockFileMetadata& operator=(const TsBlockFileMetadata&) = default;
    virtual ~TsBlockFileMetadata() = default;

    // False when the drawing cannot be opened (nothing changes then).
    virtual bool extractMetadata();

    // Replaces the record by the JSON's. A missing, cut or mistyped file (one whose reading had to
    // leave anything out) gives the empty record, which the next extraction makes whole. True.
    bool readMetadata(const TsString& jsonPath);
    // Writes the record as the metadata JSON: false when the file could not be written.
    bool saveMetadata(const TsString& jsonPath);
    bool readMetadata(Json::Value&) { return false; }
    bool saveMetadata(Json::Value&) { return false; }

    // Renders the block's preview PNG; its full path.
    TsString savePreview(const TsString& blockName, const TsDbObjectId& blockId);

    // Every block name in map order for an empty name; else the name when the record has exactly it.
    std::vector<TsString> queryBlockList(const TsString& blockName);
    // The palette items of the blocks (the named one, every one for an empty name; names the host
    // keeps for itself left out), then the drawing's own when asked and it has a preview checksum.
    // An item's preview file is the recorded PNG name of the record's key (an empty entry is made
    // when it is missing), empty when the name is not a plain file name.
    std::vector<TsBlockDisplayItemData> queryBlockDisplayItemDataList(bool includeDrawing, const TsString& blockName);
    TsBlockDisplayItemData queryFileBlockDisplayItemData();
    // Element 0 annotative, 1 dynamic: the drawing's for an empty name, else the block's; false (the
    // tuple untouched) when the record has no such block.
    bool queryBlockAttributes(const TsString& blockName, std::tuple<bool, bool>& attributes);

    // Sets the partial-results switch; its earlier value.
    bool setEnableSendPartialResults(bool on);
    void setClientId(const TsString& clientId) { m_clientId = clientId; }
    TsString dwgFile() const { return m_dwgFile; }
    TsString libraryRoot() const { return m_libraryRoot; }

    const MetadataWrapper::Metadata& metadata() const { return m_metadata; }

protected:
    // Something is at the path and its checksum is the (non-empty) recorded one.
    bool isPreviewValid(const TsString& pngPath, const std::string& checksum);
    // The sized drawing preview of a file snapshot, rendered when its PNG is missing or stale.
    void renderForDwgPreviewImage();

    TsString metadataRoot() const;
    TsString postfixOfMetadataJsonFile() const;
    TsString postfixOfMetadataPreviewFile() const;
    void metadataPreviewFilePath(const TsString& blockName, TsString& fullPath, TsString& fileName) const;
    void dwgPreviewFilePath(const TsString& dwgFile, TsString& fullPath, TsString& fileName) const;
    void dwgRefinedPreviewFilePath(const TsString& dwgFile, TsString& fullPath, TsString& fileName) const;

    // What the console host's side learns while the extraction works; nothing while the switch is off.
    void sendPartialResult_BlockList(const TsDbObjectIdArray& blockIds);
    void sendPartialResult_BlockInfo(const TsString& blockName, const TsString& pngPath);

    // The header's attributes from the drawing, and the checksum they belong to.
    void readHeaderAttributes(const std::string& checksum);
    // The recorded PNG may be kept: it has the name it should have, and the file at its path is the one
    // recorded.
    bool isRecordedPreviewCurrent(const TsString& pngPath, const TsString& fileName, const std::string& checksum,
                                  const TsString& url);

    TsString m_dwgFile;
    TsString m_libraryRoot;
    TsBlockPreviewParameter m_previewParameter;
    TsString m_clientId;
    bool m_sendPartialResults = true;
    MetadataWrapper::Metadata m_metadata;
};

// Extracts only the drawing-level part, with a preview of the drawing at the requested size.
class TsBlockFileMetadataForFileSnapShot : public TsBlockFileMetadata {
public:
    using TsBlockFileMetadata::TsBlockFileMetadata;
    TsBlockFileMetadataForFileSnapShot(const TsBlockFileMetadataForFileSnapShot&) = default;
    TsBlockFileMetadataForFileSnapShot& operator=(const TsBlockFileMetadataForFileSnapShot&) = default;
    ~TsBlockFileMetadataForFileSnapShot() override = default;

    bool extractMetadata() override;
};

// How the PNGs are made. Each answers whether it wrote the PNG this time.
// A block's preview (a null id and an empty name: the drawing's unsized one): the vector preview
// when its switch is on and it works, else the graphics system (the drawing's stored thumbnail, else
// its model space read afresh); the placeholder when there is no picture.
bool renderMetadataPreviewPng(const TsString& dwgFile, TsDbObjectId blockId, const TsString& blockName,
                              const TsBlockPreviewParameter& parameter, const TsString& pngPath);
bool renderPreviewPngByGlint(const TsString& dwgFile, TsDbObjectId blockId, const TsBlockPreviewParameter& parameter,
                             const TsString& pngPath);
bool renderModelSpacePreviewByGlint(const TsString& dwgFile, const TsBlockPreviewParameter& parameter,
                                    const TsString& pngPath);
// The file snapshot's drawing preview: the stored thumbnail, else the vector preview of model space,
// else model space read afresh and rendered (the placeholder when it cannot be read).
bool renderDrawingPreviewPng(const TsString& dwgFile, const TsBlockPreviewParameter& parameter,
                             const TsString& pngPath);
