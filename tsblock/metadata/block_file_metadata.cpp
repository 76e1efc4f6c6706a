/*
 * Brings the metadata record of one drawing up to date and makes the PNG files it refers to.
 * Extraction compares the drawing's checksum with the one in the header, refreshes the attributes
 * when they differ, then checks PNGs against their recorded names and checksums and renders what
 * does not match. Reading the stored JSON before extracting is what lets unchanged work be
 * skipped; saving afterwards keeps the new checksums. The queries answer from m_metadata alone and
 * do not open the drawing. The free render functions try several picture sources in turn and
 * report whether a PNG was written.
 */
#include "tsblock/metadata/block_file_metadata.h"

#include "host/db/database.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/partial_results.h"
#include "tsblock/metadata/preview_png.h"
#include "tsblock/module/constants.h"

using namespace MetadataWrapper;

namespace {

// A width or height below 1 turns previews off: with 0 by 128 an extraction still fills in the
// attributes but renders nothing.
bool previewsWanted(const TsBlockPreviewParameter& p) { return p.width() >= 1 && p.height() >= 1; }

bool glintOn() { return TsContentUtils::useGlintPreviewFlag() == 1; }

bool glintPreview(const TsString& dwgFile, TsDbObjectId blockId, const TsBlockPreviewParameter& p,
                  const TsString& pngPath) {
    const TsGsColor bk = p.bkColor();
    return TsContentUtils::makeBlockPreviewByGLINT(dwgFile, blockId, pngPath, p.width(), p.height(), bk.m_red,
                                                   bk.m_green, bk.m_blue);
}

// The drawing's model space read into a database of its own and rendered; null when it cannot be.
HBITMAP freshModelSpaceBitmap(const TsString& dwgFile, const TsBlockPreviewParameter& p) {
    const TsGsColor bk = p.bkColor();
    return TsContentUtils::GenerateRefinedDwgBitmap(dwgFile, p.width(), p.height(), &bk);
}

HBITMAP storedThumbnail(const TsString& dwgFile, const TsBlockPreviewParameter& p) {
    const TsGsColor bk = p.bkColor();
    return TsContentUtils::getDwgCachedBitmap(dwgFile, p.width(), p.height(), &bk);
}

}  // namespace

// ---- the PNGs ----

bool renderMetadataPreviewPng(const TsString& dwgFile, TsDbObjectId blockId, const TsString& blockName,
                              const TsBlockPreviewParameter& parameter, const TsString& pngPath) {
    // A failed vector preview is not final; control falls through to the bitmap path below.
    if (glintOn() && renderPreviewPngByGlint(dwgFile, blockId, parameter, pngPath)) return true;
    HBITMAP bitmap = nullptr;
    // The empty name selects the drawing here, while renderPreviewPngByGlint decides by the null
    // id, so a caller must pass both empty or both set.
    if (blockName.isEmpty()) {
        bitmap = storedThumbnail(dwgFile, parameter);
        if (!bitmap) bitmap = freshModelSpaceBitmap(dwgFile, parameter);
    } else {
        const TsGsColor bk = parameter.bkColor();
        bitmap = TsContentUtils::getBlockBitmap(blockId, parameter.width(), parameter.height(), &bk,
                                                !parameter.darkTheme(), nullptr);
    }
    // The bitmap may still be null here; the placeholder case is left to saveBitmapAsPng.
    return saveBitmapAsPng(bitmap, pngPath);
}

// For the drawing itself the stored thumbnail comes before vector rendering, so this can succeed
// without GLINT drawing anything. Once a thumbnail exists, the result of saving it is the answer
// and model space is not tried.
bool renderPreviewPngByGlint(const TsString& dwgFile, TsDbObjectId blockId, const TsBlockPreviewParameter& parameter,
                             const TsString& pngPath) {
    if (!blockId.isNull()) return glintPreview(dwgFile, blockId, parameter, pngPath);
    if (HBITMAP stored = storedThumbnail(dwgFile, parameter)) return saveBitmapAsPng(stored, pngPath);
    return renderModelSpacePreviewByGlint(dwgFile, parameter, pngPath);
}

bool renderModelSpacePreviewByGlint(const TsString& dwgFile, const TsBlockPreviewParameter& parameter,
                                    const TsString& pngPath) {
    // Tested here as well because renderDrawingPreviewPng calls this without looking at the
    // switch.
    if (!glintOn()) return false;
    // Stays in scope until the preview is made, since the model space id found below belongs to
    // this database.
    TsDbReuseableDatabasePtr db(dwgFile);
    if (!db || db.errorStatus() != Tsro::eOk) return false;
    return glintPreview(dwgFile, findModelSpaceBlockId(db.get()), parameter, pngPath);
}

bool renderDrawingPreviewPng(const TsString& dwgFile, const TsBlockPreviewParameter& parameter,
                             const TsString& pngPath) {
    // Unlike renderMetadataPreviewPng, this takes the stored thumbnail first whatever the vector
    // switch says, and a failed save of it ends the attempt.
    if (HBITMAP stored = storedThumbnail(dwgFile, parameter)) return saveBitmapAsPng(stored, pngPath);
    if (renderModelSpacePreviewByGlint(dwgFile, parameter, pngPath)) return true;
    return saveBitmapAsPng(freshModelSpaceBitmap(dwgFile, parameter), pngPath);
}

// ---- the record ----

TsBlockFileMetadata::TsBlockFileMetadata(const TsString& dwgFile, const TsString& libraryRoot,
                                         const TsBlockPreviewParameter& previewParameter, const TsString& clientId)
    : m_dwgFile(dwgFile), m_libraryRoot(libraryRoot), m_previewParameter(previewParameter), m_clientId(clientId) {}

// The result ends in '/', so callers append a bare file name. With root "/lib", the drawing
// "/lib/a.dwg" gets the metadata folder below "/lib", while "/out/a.dwg" gets "/lib/" itself. The
// prefix is compared without regard to case.
TsString TsBlockFileMetadata::metadataRoot() const {
    if (startsWithNoCase(m_dwgFile, m_libraryRoot))
        return m_libraryRoot + u"/" + TsBlockConstants::kBlocksMetadataFolder + u"/";
    return m_libraryRoot + u"/";
}

TsString TsBlockFileMetadata::postfixOfMetadataJsonFile() const { return metadataJsonFilePostfix(m_clientId); }

// With parameter key K and client C the ending is ".K.C.png", without a client ".K.png", so
// previews for different keys or clients do not overwrite one another.
TsString TsBlockFileMetadata::postfixOfMetadataPreviewFile() const {
    const TsString key = m_previewParameter.toTsString();
    return m_clientId.isEmpty() ? TsString::format(u".%s.png", key) : TsString::format(u".%s.%s.png", key, m_clientId);
}

void TsBlockFileMetadata::metadataPreviewFilePath(const TsString& blockName, TsString& fullPath,
                                                  TsString& fileName) const {
    fileName = makeBlockPreviewFileName(m_libraryRoot, m_dwgFile, blockName, postfixOfMetadataPreviewFile());
    fullPath = metadataRoot() + fileName;
}

// The parameter key is left out of this name, so a drawing has one such PNG per client whatever
// size is asked for. dwgRefinedPreviewFilePath is the variant with the key: ".C.png" here becomes
// ".K.C.png" there.
void TsBlockFileMetadata::dwgPreviewFilePath(const TsString& dwgFile, TsString& fullPath, TsString& fileName) const {
    const TsString ending = m_clientId.isEmpty() ? TsString(u".png") : TsString::format(u".%s.png", m_clientId);
    fileName = makeBlockPreviewFileName(m_libraryRoot, dwgFile, TsString(), ending);
    fullPath = metadataRoot() + fileName;
}

void TsBlockFileMetadata::dwgRefinedPreviewFilePath(const TsString& dwgFile, TsString& fullPath,
                                                    TsString& fileName) const {
    fileName = makeBlockPreviewFileName(m_libraryRoot, dwgFile, TsString(), postfixOfMetadataPreviewFile());
    fullPath = metadataRoot() + fileName;
}

bool TsBlockFileMetadata::isPreviewValid(const TsString& pngPath, const std::string& checksum) {
    // An empty checksum is what a failed render leaves in the record, so it has to count as
    // invalid even when an older PNG still lies at the path.
    if (!pathExists(pngPath) || checksum.empty()) return false;
    return fileChecksum(pngPath) == checksum;
}

bool TsBlockFileMetadata::isRecordedPreviewCurrent(const TsString& pngPath, const TsString& fileName,
                                                   const std::string& checksum, const TsString& url) {
    // A recorded name other than this file's counts as a missing preview: it is made again under its
    // own name, and nothing is read by another.
    return url == fileName && isPreviewValid(pngPath, checksum);
}

void TsBlockFileMetadata::readHeaderAttributes(const std::string& checksum) {
    Metadata_Att& att = m_metadata.Header.Att;
    att.ModifiedTime = TsFileModTime::getFileModifyTime(m_dwgFile);
    // The drawing taken as a block: its model space's flags, the drawing's annotative flag and units.
    TsDb::UnitsValue units = TsDb::kUnitsUndefined;
    TsContentUtils::getDrawingAsBlockInformation(m_dwgFile, att.Explode, att.ScaleUniformly, att.Dynamic,
                                                 att.annotativeDwg, units, att.GeoLoc.Has, att.GeoLoc.CSId);
    // The queries read Annotative, so the drawing's own flag is copied there.
    att.Annotative = att.annotativeDwg;
    att.insunits = static_cast<std::int32_t>(units);
    // Stored together with the attributes it vouches for: as long as the drawing hashes to this
    // value, later extractions skip this method.
    m_metadata.Header.Checksum = checksum;
}

bool TsBlockFileMetadata::extractMetadata() {
    TsDbReuseableDatabasePtr db(m_dwgFile);
    if (!db) return false;
    const std::string checksum = fileChecksum(m_dwgFile);
    // Must be decided before readHeaderAttributes, which overwrites the stored checksum; compared
    // afterwards the two would be equal, and neither the stale blocks nor their previews would be
    // renewed.
    const bool changed = checksum != m_metadata.Header.Checksum;
    if (changed) readHeaderAttributes(checksum);

    TsString drawingPng, drawingName;
    dwgPreviewFilePath(m_dwgFile, drawingPng, drawingName);
    const bool wanted = previewsWanted(m_previewParameter);
    Metadata_Preview& preview = m_metadata.Header.Preview;
    // A changed drawing forces a render even when the PNG matches its checksum, because that PNG
    // shows the earlier contents.
    if (wanted && (changed || !isRecordedPreviewCurrent(drawingPng, drawingName, preview.Checksum, preview.URL))) {
        const bool written = renderMetadataPreviewPng(m_dwgFile, TsDbObjectId(), TsString(), m_previewParameter,
                                                      drawingPng);
        // A PNG not written now is not recorded by an older file's checksum.
        preview.Checksum = written ? fileChecksum(drawingPng) : std::string();
        // Recorded after a failed render too. The empty checksum beside it makes the next
        // extraction try again and keeps the drawing's item out of queryBlockDisplayItemDataList.
        preview.URL = drawingName;
    }

    TsDbObjectIdArray blockIds;
    TsContentUtils::getDwgBlocksWithFilter(db.get(), TsString(), blockIds, TsContentUtils::BlockFilterConditions());
    sendPartialResult_BlockList(blockIds);
    // Drops blocks that the drawing no longer has, along with previews recorded under other
    // parameter keys, which show the earlier contents. For an unchanged drawing the entries stay
    // and are updated in place.
    if (changed) m_metadata.Blocks.clear();

    const TsString key = m_previewParameter.toTsString();
    for (TsDbObjectId id : blockIds) {
        const TsString name = TsContentUtils::getBlockName(id);
        // Names beginning with '*' mark layout and anonymous blocks, such as *Model_Space; they
        // get no entry in the record.
        if (name.isEmpty() || name.startsWith(u"*")) continue;
        Metadata_Block& block = m_metadata.Blocks[name];
        block.name = name;
        // The flags are read again on every extraction, even for an unchanged drawing; only the
        // rendering is spared.
        block.Att.Annotative = TsContentUtils::isAnnotativeBlock(id);
        block.Att.Dynamic = TsContentUtils::isDynamicBlock(id);
        block.Att.Explode = TsContentUtils::isExplodableBlock(id);
        block.Att.ScaleUniformly = TsContentUtils::isScaleUniformBlock(id);
        block.Att.InsUnit = static_cast<std::int32_t>(TsContentUtils::blockInsUnit(id));
        if (!wanted) continue;
        // Each parameter key has its own entry. If the record holds previews for key A and B is
        // now asked for, the new entry's empty checksum fails the test below, so B is rendered and
        // A's entry stays beside it.
        Metadata_BlockPreview& entry = block.Previews[key];
        entry.key = key;
        TsString png, pngName;
        metadataPreviewFilePath(name, png, pngName);
        if (changed || !isRecordedPreviewCurrent(png, pngName, entry.Checksum, entry.URL)) {
            const bool written = renderMetadataPreviewPng(m_dwgFile, id, name, m_previewParameter, png);
            entry.Checksum = written ? fileChecksum(png) : std::string();
            entry.URL = pngName;
        }
        // Sent whether the PNG was rendered now, kept from before or could not be written, so the
        // receiver hears of each block that gets this far.
        sendPartialResult_BlockInfo(name, png);
    }
    // The empty name stands for the drawing. This goes out after the blocks, and also when no
    // previews are wanted.
    sendPartialResult_BlockInfo(TsString(), drawingPng);
    return true;
}

// The path is returned whether or not rendering worked, and the record is left alone: the new
// PNG's checksum is not entered, so a later extraction still judges the file by the earlier one.
TsString TsBlockFileMetadata::savePreview(const TsString& blockName, const TsDbObjectId& blockId) {
    TsString png, pngName;
    metadataPreviewFilePath(blockName, png, pngName);
    renderMetadataPreviewPng(m_dwgFile, blockId, blockName, m_previewParameter, png);
    return png;
}

// Works on Header.Previews, which has an entry per parameter key, whereas Header.Preview describes
// the single PNG without a key in its name. The two are checked and renewed independently.
void TsBlockFileMetadata::renderForDwgPreviewImage() {
    TsString png, pngName;
    dwgRefinedPreviewFilePath(m_dwgFile, png, pngName);
    const TsString key = m_previewParameter.toTsString();
    Metadata_BlockPreview& entry = m_metadata.Header.Previews[key];
    entry.key = key;
    if (isRecordedPreviewCurrent(png, pngName, entry.Checksum, entry.URL)) return;
    const bool written = renderDrawingPreviewPng(m_dwgFile, m_previewParameter, png);
    entry.Checksum = written ? fileChecksum(png) : std::string();
    entry.URL = pngName;
}

// Lists no blocks and sends no partial results; blocks already in the record stay as they were,
// even when the drawing has changed.
bool TsBlockFileMetadataForFileSnapShot::extractMetadata() {
    TsDbReuseableDatabasePtr db(m_dwgFile);
    if (!db) return false;
    const std::string checksum = fileChecksum(m_dwgFile);
    if (checksum != m_metadata.Header.Checksum) readHeaderAttributes(checksum);
    if (!previewsWanted(m_previewParameter)) return true;
    TsString drawingPng, drawingName;
    dwgPreviewFilePath(m_dwgFile, drawingPng, drawingName);
    Metadata_Preview& preview = m_metadata.Header.Preview;
    // A changed drawing alone does not make its preview again: only a PNG that no longer matches.
    if (!isRecordedPreviewCurrent(drawingPng, drawingName, preview.Checksum, preview.URL)) {
        const bool written = renderDrawingPreviewPng(m_dwgFile, m_previewParameter, drawingPng);
        preview.Checksum = written ? fileChecksum(drawingPng) : std::string();
        preview.URL = drawingName;
    }
    renderForDwgPreviewImage();
    return true;
}

bool TsBlockFileMetadata::readMetadata(const TsString& jsonPath) {
    Json::Value value;
    Metadata fresh;
    // Stays false when the file cannot be loaded, so a missing file and a partly readable one both
    // end in the empty record. Its empty header checksum then makes the next extraction treat the
    // drawing as changed.
    bool whole = false;
    if (loadJsonFromFile(jsonPath, value)) fresh = readBlockMetadataJson(value, &whole);
    // What was not read whole is not half trusted: a record with a member left out would keep
    // defaults in its place for as long as the drawing's checksum matches.
    if (!whole) fresh = Metadata();
    m_metadata.Header = fresh.Header;
    m_metadata.Blocks.swap(fresh.Blocks);
    return true;
}

bool TsBlockFileMetadata::saveMetadata(const TsString& jsonPath) {
    return saveJsonToFile(writeBlockMetadataJson(m_metadata), jsonPath);
}

// ---- queries ----

std::vector<TsString> TsBlockFileMetadata::queryBlockList(const TsString& blockName) {
    std::vector<TsString> names;
    if (blockName.isEmpty()) {
        for (const auto& [name, block] : m_metadata.Blocks) names.push_back(name);
    } else if (m_metadata.Blocks.count(blockName)) {
        names.push_back(blockName);
    }
    return names;
}

std::vector<TsBlockDisplayItemData> TsBlockFileMetadata::queryBlockDisplayItemDataList(bool includeDrawing,
                                                                                       const TsString& blockName) {
    std::vector<TsBlockDisplayItemData> items;
    const TsString key = m_previewParameter.toTsString();
    const Metadata_Att& att = m_metadata.Header.Att;
    for (auto& [name, block] : m_metadata.Blocks) {
        if (!blockName.isEmpty() && name != blockName) continue;
        if (TsContentUtils::isReservedBlock(name)) continue;
        // The subscript adds an entry when this key has none, which is why the loop variable is
        // not const. Such an entry has an empty URL and checksum, so the next extraction with
        // previews renders it.
        const TsString& url = block.Previews[key].URL;
        // Modification time and geographic location come from the header, since a block has none
        // of its own; the flags and units are the block's. The URL may have been read from a JSON
        // file, so anything but a plain file name is blanked.
        items.emplace_back(name, att.ModifiedTime, block.Att.Dynamic, block.Att.Annotative, block.Att.ScaleUniformly,
                           block.Att.Explode, static_cast<TsDb::UnitsValue>(block.Att.InsUnit), att.GeoLoc.Has,
                           att.GeoLoc.CSId, isPlainMetadataFileName(url) ? url : TsString(), TsString(), false);
    }
    // The drawing's item follows the blocks and is not subject to the blockName filter.
    if (includeDrawing && !m_metadata.Header.Preview.Checksum.empty()) items.push_back(queryFileBlockDisplayItemData());
    return items;
}

TsBlockDisplayItemData TsBlockFileMetadata::queryFileBlockDisplayItemData() {
    const Metadata_Att& att = m_metadata.Header.Att;
    const TsString& url = m_metadata.Header.Preview.URL;
    return TsBlockDisplayItemData(TsString(), att.ModifiedTime, att.Dynamic, att.Annotative, att.ScaleUniformly,
                                  att.Explode, static_cast<TsDb::UnitsValue>(att.insunits), att.GeoLoc.Has,
                                  att.GeoLoc.CSId, isPlainMetadataFileName(url) ? url : TsString(), TsString(), false);
}

bool TsBlockFileMetadata::queryBlockAttributes(const TsString& blockName, std::tuple<bool, bool>& attributes) {
    if (blockName.isEmpty()) {
        attributes = {m_metadata.Header.Att.Annotative, m_metadata.Header.Att.Dynamic};
        return true;
    }
    auto it = m_metadata.Blocks.find(blockName);
    if (it == m_metadata.Blocks.end()) return false;
    attributes = {it->second.Att.Annotative, it->second.Att.Dynamic};
    return true;
}

// ---- partial results ----

bool TsBlockFileMetadata::setEnableSendPartialResults(bool on) {
    // Handing back the earlier value lets a caller silence one extraction and then restore what
    // was set.
    const bool was = m_sendPartialResults;
    m_sendPartialResults = on;
    return was;
}

void TsBlockFileMetadata::sendPartialResult_BlockList(const TsDbObjectIdArray& blockIds) {
    if (m_sendPartialResults) sendPartialResultBlockList(m_dwgFile, blockIds);
}

void TsBlockFileMetadata::sendPartialResult_BlockInfo(const TsString& blockName, const TsString& pngPath) {
    if (m_sendPartialResults) sendPartialResultBlockInfo(m_dwgFile, blockName, pngPath);
}
