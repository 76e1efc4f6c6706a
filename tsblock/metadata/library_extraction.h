#pragma once
// Filling the metadata cache: a walk over a whole library folder that re-extracts only the drawings
// whose cache is missing or stale, one drawing's extraction into a folder, and the console command
// "ExtractFileMetaData" that the metadata work item drives.

#include "host/base/tsstring.h"
#include "tsblock/metadata/preview_parameter.h"

#include <vector>

namespace TsBlockMetadataUtils {
// The library walk.
void ExtractBlocksMetadata(const TsString& libraryFolder, int width, int height, unsigned int dpi, bool darkTheme);
// One drawing into a metadata folder: sized previews, not a file snapshot.
void ExtractBlocksMetadata(const TsString& dwgFile, const TsString& metadataFolder, int width, int height,
                           unsigned int dpi, bool darkTheme);
void ExtractBlocksMetadata(const TsString& dwgFile, const TsString& metadataFolder,
                           const TsBlockPreviewParameter& previewParameter, bool forFileSnapshot);
}  // namespace TsBlockMetadataUtils

class TsBlockLibraryMetadataExtractor {
public:
    TsBlockLibraryMetadataExtractor(const TsString& libraryFolder, const TsBlockPreviewParameter& previewParameter);
    virtual ~TsBlockLibraryMetadataExtractor() = default;

    // Lists the library's drawings and extracts every one whose cache is not current. Nothing is
    // made when the library folder is not a folder; only its ".blocksMetadata" folder is created.
    void run();
    // The drawing's cache in the metadata folder is missing or stale for the walk's parameter.
    virtual bool needsExtraction(const TsString& dwgFile);
    // False when the drawing cannot be opened (nothing is written then) or its JSON not written.
    bool extractDrawingMetadata(const TsString& dwgFile);
    // "<library folder>/.blocksMetadata".
    TsString metadataFolderPath();
    // The drawing's metadata JSON in the metadata folder, named as every cache file is: drawings of
    // one name in two sub-folders keep two files.
    TsString metadataJsonFilePath(const TsString& dwgFile);

    TsString clientId() const { return m_clientId; }

private:
    TsString m_libraryFolder;
    TsBlockPreviewParameter m_previewParameter;
    TsString m_clientId;
};

// Every regular file below the folder, and every link whose target exists, in the order the file
// system gives them, sub-folders included; links to folders are not followed. An entry or folder
// that cannot be read is skipped and the walk goes on.
void listFolderFiles(const TsString& folder, std::vector<TsString>& paths);
// The drawings of listFolderFiles: names ending in ".dwg" or ".dxf", letter case ignored (templates
// and other files are left out).
void listFolderDrawings(const TsString& folder, std::vector<TsString>& paths);

// The command's parameters JSON: "Width", "Height", "DPI", "Theme" (0 dark, else light) and
// "ForFileSnapshot" (non-zero: the drawing only); a member that is no whole number in int's range
// counts as missing (0). False, with the default parameter and no snapshot, for a text that is not
// JSON.
bool parseExtractionParameters(const TsString& text, TsBlockPreviewParameter& parameter, bool& forFileSnapshot);

// The command "ExtractFileMetaData": a drawing (empty: the current document), the parameters JSON and
// the output folder from the command line.
void extractFileMetaDataCommand();
