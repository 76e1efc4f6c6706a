/*
 * Tells whether a drawing's cache is still current and, separately, rebuilds it. The validator
 * trusts no time stamps: it reads the JSON and compares recorded checksums with those of the files
 * on disk, stopping at the first mismatch. The extractor opens the drawing, makes sure of the
 * folder, settles the client id and then lets a record read, extract and save. Both find the JSON
 * by folder, drawing and client id, so a client id adopted during an extraction also steers later
 * validity checks of the same extractor.
 */
#include "tsblock/metadata/metadata_validator.h"

#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/metadata/block_file_metadata.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_utils.h"
#include "tsblock/module/constants.h"

#include <memory>

// ---- validator ----

TsBlockMetadataValidator::TsBlockMetadataValidator(const TsString& dwgFile, const TsString& metadataFolder,
                                                   const TsString& clientId, bool forFileSnapshot)
    : m_dwgFile(dwgFile), m_metadataFolder(metadataFolder), m_clientId(clientId), m_forFileSnapshot(forFileSnapshot) {}

TsString TsBlockMetadataValidator::metadataJsonFilePath() {
    return TsString::format(u"%s/%s", m_metadataFolder, metadataJsonFileName(m_metadataFolder, m_dwgFile, m_clientId));
}

TsString TsBlockMetadataValidator::metadataBlockPreviewFilePath(const TsString& url) {
    return metadataFilePath(m_metadataFolder, url);
}

bool TsBlockMetadataValidator::validatePreview(const MetadataWrapper::PreviewMap& previews, const TsString& key) {
    auto it = previews.find(key);
    if (it == previews.end()) return false;
    const TsString png = metadataBlockPreviewFilePath(it->second.URL);
    // Presence is tested on its own because a missing file has the checksum of no bytes, which a
    // recorded checksum could equal. A recorded name that is not plain gives an empty path and
    // fails here too.
    return pathExists(png) && fileChecksum(png) == it->second.Checksum;
}

// The checks run from cheap to costly: the JSON must exist, parse and read whole before the
// drawing is hashed, and the per-size previews come last.
bool TsBlockMetadataValidator::isValid(const TsBlockPreviewParameter& parameter, Content content) {
    const TsString jsonPath = metadataJsonFilePath();
    if (!pathExists(jsonPath)) return false;
    Json::Value value;
    if (!loadJsonFromFile(jsonPath, value)) return false;
    bool whole = false;
    const MetadataWrapper::Metadata metadata = readBlockMetadataJson(value, &whole);
    if (!whole) return false;
    if (fileChecksum(m_dwgFile) != metadata.Header.Checksum) return false;
    const TsString drawingPng = metadataBlockPreviewFilePath(metadata.Header.Preview.URL);
    if (!pathExists(drawingPng) || fileChecksum(drawingPng) != metadata.Header.Preview.Checksum) return false;
    // Without a positive width and height there is no size to look up, so 0 by 128 is settled by
    // the drawing's checksum and its own preview, as in the drawing-only modes.
    if (content == kDrawingOnly || content == kDrawingEntriesOnly || parameter.width() < 1 || parameter.height() < 1)
        return true;
    const TsString key = parameter.toTsString();
    // A snapshot needs just the drawing's own entry for this size; the blocks are not looked at.
    if (m_forFileSnapshot) return validatePreview(metadata.Header.Previews, key);
    // One block without a current PNG of this size makes the whole cache stale. A drawing without
    // blocks passes.
    for (const auto& [name, block] : metadata.Blocks)
        if (!validatePreview(block.Previews, key)) return false;
    return true;
}

// ---- file extractor ----

namespace {

TsString withoutTrailingSeparators(TsString folder) {
    // "/lib//" becomes "/lib". The last character is kept, so the root "/" does not shrink to an
    // empty path.
    while (folder.length() > 1 && (folder.endsWith(u"\\") || folder.endsWith(u"/")))
        folder = folder.left(folder.length() - 1);
    return folder;
}

}  // namespace

TsBlockFileMetadataExtractor::TsBlockFileMetadataExtractor(const TsString& dwgFile, const TsString& metadataFolder,
                                                           const TsBlockPreviewParameter& previewParameter,
                                                           const TsString& prefix, bool forFileSnapshot)
    : m_dwgFile(dwgFile),
      m_metadataFolder(withoutTrailingSeparators(metadataFolder)),
      m_prefix(prefix),
      m_previewParameter(previewParameter),
      m_forFileSnapshot(forFileSnapshot) {}

TsString TsBlockFileMetadataExtractor::metadataJsonFilePath() {
    TsString path = TsString::format(u"%s/", m_metadataFolder);
    // With prefix "x" the file name begins with "x."; an empty prefix adds no dot.
    if (!m_prefix.isEmpty()) path += TsString::format(u"%s.", m_prefix);
    return path + metadataJsonFileName(m_metadataFolder, m_dwgFile, m_clientId);
}

bool TsBlockFileMetadataExtractor::isMetadataValid() {
    TsBlockMetadataValidator validator(m_dwgFile, m_metadataFolder, m_clientId, false);
    return validator.isValid(m_previewParameter, TsBlockMetadataValidator::kAll);
}

bool TsBlockFileMetadataExtractor::extractMetadata() {
    // Opened before the folder is made, so a drawing that cannot be opened leaves no empty cache
    // folder behind.
    TsDbReuseableDatabasePtr db(m_dwgFile);
    if (!db) return false;
    // A folder, or a link to one; anything else at the path (a file, a dangling link, a loop) is
    // no place for the cache, and nothing is written.
    if (!tsPalIsFolder(m_metadataFolder) && !tsPalCreateFolders(m_metadataFolder)) return false;
    // Asked only once the folder exists, since a missing folder never counts as a cloud sync
    // folder and would get no id.
    const TsString clientId = metadataClientIdFor(m_metadataFolder);
    // An empty answer keeps the id given through setClientId.
    if (!clientId.isEmpty()) m_clientId = clientId;
    const bool partialResults = isConsoleHostExecutable(tsPalExecutablePath());
    // Built after the client id is settled, because the id is part of the name; the read and the
    // save below share this path.
    const TsString jsonPath = metadataJsonFilePath();
    std::unique_ptr<TsBlockFileMetadata> record;
    if (m_forFileSnapshot)
        record = std::make_unique<TsBlockFileMetadataForFileSnapShot>(m_dwgFile, m_metadataFolder, m_previewParameter,
                                                                      m_clientId);
    else
        record = std::make_unique<TsBlockFileMetadata>(m_dwgFile, m_metadataFolder, m_previewParameter, m_clientId);
    record->setEnableSendPartialResults(partialResults);
    record->readMetadata(jsonPath);
    record->extractMetadata();
    record->saveMetadata(jsonPath);
    return true;
}

bool isConsoleHostExecutable(const TsString& executablePath) {
    // The path is lowered before the search, so the fragment has to be lower case to match. A
    // folder name holding it matches as well as the executable's own name.
    return executablePath.toLower().find(TsBlockConstants::kConsoleHostNameFragment) != TsString::npos;
}
