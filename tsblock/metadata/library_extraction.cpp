#include "tsblock/metadata/library_extraction.h"

#include "host/base/resultcodes.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/metadata/block_file_metadata.h"
#include "tsblock/metadata/library_json.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_utils.h"
#include "tsblock/metadata/metadata_validator.h"
#include "tsblock/module/constants.h"

#include <filesystem>

namespace fs = std::filesystem;

// ---- exported entry points ----

void TsBlockMetadataUtils::ExtractBlocksMetadata(const TsString& libraryFolder, int width, int height, unsigned int dpi,
                                                 bool darkTheme) {
    TsBlockLibraryMetadataExtractor extractor(libraryFolder,
                                              TsBlockPreviewParameter(width, height, static_cast<int>(dpi), darkTheme));
    extractor.run();
}

void TsBlockMetadataUtils::ExtractBlocksMetadata(const TsString& dwgFile, const TsString& metadataFolder, int width,
                                                 int height, unsigned int dpi, bool darkTheme) {
    ExtractBlocksMetadata(dwgFile, metadataFolder,
                          TsBlockPreviewParameter(width, height, static_cast<int>(dpi), darkTheme), false);
}

void TsBlockMetadataUtils::ExtractBlocksMetadata(const TsString& dwgFile, const TsString& metadataFolder,
                                                 const TsBlockPreviewParameter& previewParameter, bool forFileSnapshot) {
    TsBlockFileMetadataExtractor extractor(dwgFile, metadataFolder, previewParameter, TsString(), forFileSnapshot);
    extractor.extractMetadata();
}

// ---- the library walk ----

TsBlockLibraryMetadataExtractor::TsBlockLibraryMetadataExtractor(const TsString& libraryFolder,
                                                                 const TsBlockPreviewParameter& previewParameter)
    : m_libraryFolder(libraryFolder), m_previewParameter(previewParameter) {}

TsString TsBlockLibraryMetadataExtractor::metadataFolderPath() {
    return m_libraryFolder + u"/" + TsBlockConstants::kBlocksMetadataFolder;
}

TsString TsBlockLibraryMetadataExtractor::metadataJsonFilePath(const TsString& dwgFile) {
    return tsPalJoin(metadataFolderPath(), metadataJsonFileName(m_libraryFolder, dwgFile, m_clientId));
}

bool TsBlockLibraryMetadataExtractor::needsExtraction(const TsString& dwgFile) {
    TsBlockMetadataValidator validator(dwgFile, metadataFolderPath(), m_clientId, false);
    return !validator.isValid(m_previewParameter, TsBlockMetadataValidator::kAll);
}

bool TsBlockLibraryMetadataExtractor::extractDrawingMetadata(const TsString& dwgFile) {
    TsDbReuseableDatabasePtr db(dwgFile);
    if (!db) return false;
    const TsString jsonPath = metadataJsonFilePath(dwgFile);
    // The record places its previews in the library's cache folder for a drawing below the library.
    TsBlockFileMetadata record(dwgFile, m_libraryFolder, m_previewParameter, m_clientId);
    record.setEnableSendPartialResults(false);
    record.readMetadata(jsonPath);
    record.extractMetadata();
    return record.saveMetadata(jsonPath);
}

void TsBlockLibraryMetadataExtractor::run() {
    // A cloud folder's names carry the machine's id, whatever the switch says: two machines syncing
    // one library must not overwrite each other's previews.
    if (TsBlockMetadataUtils::IsCloudDriveSyncFolder(m_libraryFolder)) m_clientId = TsContentUtils::GetClientId();
    // A mistyped folder gets no cache folder (and no parents) made for it.
    if (!tsPalIsFolder(m_libraryFolder)) return;
    std::vector<TsString> drawings;
    listFolderDrawings(m_libraryFolder, drawings);
    const TsString metadataFolder = metadataFolderPath();
    // The library folder is there: only the cache folder itself can be made.
    if (!pathExists(metadataFolder)) tsPalCreateFolders(metadataFolder);
    if (!tsPalIsFolder(metadataFolder)) return;
    for (const TsString& drawing : drawings)
        if (needsExtraction(drawing)) extractDrawingMetadata(drawing);
}

// ---- listing ----

void listFolderFiles(const TsString& folder, std::vector<TsString>& paths) {
    if (folder.isEmpty()) return;
    std::error_code ec;
    // One open folder per level, depth first: a folder's entries follow it at once, as they come.
    std::vector<fs::directory_iterator> open;
    fs::directory_iterator top(tsPalNativePath(folder), ec);
    if (ec) return;
    open.push_back(std::move(top));
    while (!open.empty()) {
        fs::directory_iterator& it = open.back();
        if (it == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *it;
        it.increment(ec);
        // A folder that cannot be read on is left; the walk goes on in its parent.
        if (ec) {
            open.back() = fs::directory_iterator();
            ec.clear();
        }
        const fs::file_status own = entry.symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        const TsString path = tsPalPathFromNative(entry.path().native());
        if (fs::is_symlink(own)) {
            // A link to a file counts as the file; links to folders (and loops) are not followed.
            const fs::file_status target = fs::status(entry.path(), ec);
            if (!ec && fs::is_regular_file(target)) paths.push_back(path);
            ec.clear();
        } else if (fs::is_regular_file(own)) {
            paths.push_back(path);
        } else if (fs::is_directory(own)) {
            fs::directory_iterator sub(entry.path(), ec);
            if (ec) {
                ec.clear();
                continue;
            }
            open.push_back(std::move(sub));
        }
    }
}

void listFolderDrawings(const TsString& folder, std::vector<TsString>& paths) {
    std::vector<TsString> files;
    listFolderFiles(folder, files);
    // ".dxf" drawings are listed by the palette too: they need their metadata like the others.
    for (TsString& file : files)
        if (TsContentUtils::isDwgOrDxf(file)) paths.push_back(std::move(file));
}

// ---- the command ----

namespace {

constexpr size_t kMaxAnswerLength = 1023;

// The Glint switch as it was, whichever way the command ends.
class GlintSwitchRestore {
public:
    GlintSwitchRestore() : m_was(TsContentUtils::useGlintPreviewFlag()) {}
    ~GlintSwitchRestore() { TsContentUtils::useGlintPreviewFlag() = m_was == 1 ? 1 : 0; }
    GlintSwitchRestore(const GlintSwitchRestore&) = delete;
    GlintSwitchRestore& operator=(const GlintSwitchRestore&) = delete;

private:
    int m_was;
};

TsString withoutQuotesAndBlanks(const TsString& answer) {
    TsString text = answer.trimmed();
    size_t begin = 0, end = text.length();
    while (begin < end && text[begin] == u'"') ++begin;
    while (end > begin && text[end - 1] == u'"') --end;
    return text.mid(begin, end - begin);
}

// An answer of at most kMaxAnswerLength characters, trimmed; false when the prompt was answered with
// a longer one (a cut text would name another file or folder). A cancel gives the empty text.
bool readAnswer(const char16_t* prompt, TsString& text) {
    TsString answer;
    if (tsedGetString(1, prompt, answer) != TsRt::Normal) answer.clear();
    if (answer.length() > kMaxAnswerLength) return false;
    text = withoutQuotesAndBlanks(answer);
    return true;
}

// A member that is a whole number in int's range; anything else counts as missing.
int intMember(const Json::Value& object, const char* key) {
    if (!object.isObject()) return 0;
    const Json::Value& value = object[key];
    return value.isInt() ? value.asInt() : 0;
}

}  // namespace

bool parseExtractionParameters(const TsString& text, TsBlockPreviewParameter& parameter, bool& forFileSnapshot) {
    parameter = TsBlockPreviewParameter();
    forFileSnapshot = false;
    const Json::Value json = parseJsonFromTsString(text);
    if (json.isNull()) return false;
    parameter = TsBlockPreviewParameter(intMember(json, "Width"), intMember(json, "Height"), intMember(json, "DPI"),
                                        intMember(json, "Theme") == 0);
    forFileSnapshot = intMember(json, "ForFileSnapshot") != 0;
    return true;
}

void extractFileMetaDataCommand() {
    TsString answer;
    if (tsedGetString(1, u"\nInput a DWG file:", answer) != TsRt::Normal || answer.length() > kMaxAnswerLength) return;
    TsString drawing = withoutQuotesAndBlanks(answer);
    if (drawing.isEmpty()) drawing = TsContentUtils::getCurDocFileName();

    GlintSwitchRestore restore;
    const bool glint = (drawing.equalsNoCase(TsContentUtils::getCurDocFileName()) || TsContentUtils::isDwt(drawing)) &&
                       TsContentUtils::isCurrentDwgValidFor2DGlintPreview();
    TsContentUtils::useGlintPreviewFlag() = glint ? 1 : 0;

    TsString parameters, outputFolder;
    if (!readAnswer(u"\nMetadata parameters:", parameters)) return;
    if (!readAnswer(u"\nOutput dir:", outputFolder)) return;

    TsBlockPreviewParameter parameter;
    bool forFileSnapshot = false;
    if (!parseExtractionParameters(parameters, parameter, forFileSnapshot))
        tsutPrintf(u"\nParse error: '%s'", parameters);
    TsBlockFileMetadataExtractor extractor(drawing, outputFolder, parameter, TsString(), forFileSnapshot);
    extractor.extractMetadata();
}
