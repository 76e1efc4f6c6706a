#pragma once
// Between a library drawing and its metadata cache: the validator says whether the cached JSON and
// the PNGs it names are still current (SHA-1 checksums of the drawing and of each PNG against the
// recorded ones); the file extractor runs one extraction of a drawing into a folder.

#include "host/base/tsstring.h"
#include "tsblock/metadata/block_metadata.h"
#include "tsblock/metadata/preview_parameter.h"

#include <cstdint>
#include <map>

class TsBlockMetadataValidator {
public:
    // What isValid checks: everything, or only the drawing's own entries (its checksum and its
    // preview). Every other value checks everything.
    enum Content : std::int32_t { kAll = 0, kDrawingOnly = 1, kDrawingEntriesOnly = 2 };

    TsBlockMetadataValidator(const TsString& dwgFile, const TsString& metadataFolder, const TsString& clientId,
                             bool forFileSnapshot);
    TsBlockMetadataValidator(const TsBlockMetadataValidator&) = default;
    TsBlockMetadataValidator(TsBlockMetadataValidator&&) = default;
    TsBlockMetadataValidator& operator=(const TsBlockMetadataValidator&) = default;
    TsBlockMetadataValidator& operator=(TsBlockMetadataValidator&&) = default;

    void setClientId(const TsString& clientId) { m_clientId = clientId; }
    TsString clientId() const { return m_clientId; }
    // The cache is current for the parameter: its JSON reads whole and every checksum matches. Reads
    // the JSON and hashes the drawing and the PNGs again each time; never throws.
    bool isValid(const TsBlockPreviewParameter& parameter, Content content);

protected:
    // The entry of the key names a PNG that is there and has the recorded checksum.
    bool validatePreview(const MetadataWrapper::PreviewMap& previews, const TsString& key);
    TsString metadataJsonFilePath();
    // The recorded name inside the metadata folder; empty when it is no plain file name.
    TsString metadataBlockPreviewFilePath(const TsString& url);

private:
    TsString m_dwgFile;
    TsString m_metadataFolder;
    TsString m_clientId;
    bool m_forFileSnapshot = false;
};

class TsBlockFileMetadataExtractor {
public:
    // Separators that end the metadata folder are dropped.
    TsBlockFileMetadataExtractor(const TsString& dwgFile, const TsString& metadataFolder,
                                 const TsBlockPreviewParameter& previewParameter, const TsString& prefix,
                                 bool forFileSnapshot);
    TsBlockFileMetadataExtractor(const TsBlockFileMetadataExtractor&) = default;
    TsBlockFileMetadataExtractor& operator=(const TsBlockFileMetadataExtractor&) = default;
    virtual ~TsBlockFileMetadataExtractor() = default;

    void setClientId(const TsString& clientId) { m_clientId = clientId; }
    TsString clientId() const { return m_clientId; }
    // The cache in the metadata folder is current for the extractor's parameter.
    virtual bool isMetadataValid();
    // True when the drawing opened and the metadata folder is there (made when missing); the
    // extraction itself then counts as done. False, with nothing written, otherwise.
    virtual bool extractMetadata();

protected:
    TsString metadataJsonFilePath();

private:
    TsString m_dwgFile;
    TsString m_metadataFolder;
    TsString m_prefix;
    TsString m_clientId;
    TsBlockPreviewParameter m_previewParameter;
    bool m_forFileSnapshot = false;
};

// The process is the console copy of the host: its executable's path (the whole of it) holds
// "tscoreconsole" in any mix of letter case.
bool isConsoleHostExecutable(const TsString& executablePath);
