/*
 * Answers palette questions from the metadata JSON kept for a drawing. A query goes through
 * readRecord, which settles the root, builds a record for that root and fills it from the JSON;
 * the answer then comes from the record alone. The root, its client id and the mark telling a
 * found root from a set one are kept between calls and change together in rootChanged. The file
 * names depend on the first two, so the root must be settled before a name is built.
 */
#include "tsblock/metadata/metadata_query.h"

#include "host/pal/fs.h"
#include "tsblock/metadata/block_file_metadata.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_utils.h"
#include "tsblock/module/constants.h"

void TsBlockMetadataQuery::rootChanged(const TsString& root, bool found) {
    m_metadataRoot = root;
    // An empty root never counts as found, so a failed search and a caller's empty root leave the
    // same state: the next drawing starts a search.
    m_rootFound = found && !root.isEmpty();
    // The client id is the root's: another root may have none.
    m_clientId = metadataClientIdFor(root);
}

void TsBlockMetadataQuery::setMetadataRoot(const TsString& root) { rootChanged(root, false); }

TsString TsBlockMetadataQuery::findBlockLibraryMetadataRoot(const TsString& dwgFile) {
    // A root set by the caller is returned without looking at the drawing. A found one is reused
    // only while the drawing lies below it, which saves the walk for neighbours in one library.
    if (!m_metadataRoot.isEmpty() && (!m_rootFound || isPathBelowFolder(dwgFile, m_metadataRoot)))
        return m_metadataRoot;
    TsString found;
    // The nearest folder wins. For /lib/doors/a.dwg with the cache in /lib, /lib/doors is tested
    // first, then /lib, and the walk ends there.
    for (TsString folder = tsPalParentFolder(dwgFile); !folder.isEmpty();) {
        if (pathExists(tsPalJoin(folder, TsBlockConstants::kBlocksMetadataFolder))) {
            found = folder;
            break;
        }
        const TsString parent = tsPalParentFolder(folder);
        if (parent == folder) break;  // the top of the path was tested
        folder = parent;
    }
    // An empty result is kept too: the next drawing searches again.
    rootChanged(found, true);
    return found;
}

TsString TsBlockMetadataQuery::metadataJsonFolder() const {
    const TsString inner = tsPalJoin(m_metadataRoot, TsBlockConstants::kBlocksMetadataFolder);
    return pathExists(inner) ? inner : m_metadataRoot;
}

TsString TsBlockMetadataQuery::getBlockMetadataJsonFile(const TsString& dwgFile) {
    const TsString folder = metadataJsonFolder();
    // The folder may be ".blocksMetadata" itself, which the drawing does not lie below; the naming
    // function then measures from its parent, so /lib/doors/a.dwg still gets the folder part
    // "doors.".
    return tsPalJoin(folder, metadataJsonFileName(folder, dwgFile, m_clientId));
}

TsString TsBlockMetadataQuery::calcBlockMetadataFilePrefix(const TsString& dwgFile) {
    return makeBlockPreviewFileName(m_metadataRoot, dwgFile, TsString(), u".metadata");
}

bool TsBlockMetadataQuery::readRecord(const TsString& dwgFile, const TsBlockPreviewParameter& parameter,
                                      TsBlockFileMetadata& record) {
    // Must come before the record is built: the search may replace m_clientId, which both the
    // record and the JSON name below take.
    const TsString root = findBlockLibraryMetadataRoot(dwgFile);
    if (root.isEmpty()) return false;
    record = TsBlockFileMetadata(dwgFile, root, parameter, m_clientId);
    record.readMetadata(getBlockMetadataJsonFile(dwgFile));
    return true;
}

std::vector<TsString> TsBlockMetadataQuery::getBlockList(const TsString& dwgFile, const TsString& blockName) {
    TsBlockFileMetadata record;
    if (!readRecord(dwgFile, TsBlockPreviewParameter(), record)) return {};
    return record.queryBlockList(blockName);
}

std::vector<TsBlockDisplayItemData> TsBlockMetadataQuery::getBlockDisplayDataList(
    const TsString& dwgFile, const TsBlockPreviewParameter& parameter, bool includeDrawing, const TsString& blockName) {
    TsBlockFileMetadata record;
    if (!readRecord(dwgFile, parameter, record)) return {};
    return record.queryBlockDisplayItemDataList(includeDrawing, blockName);
}

std::vector<TsBlockDisplayItemData> TsBlockMetadataQuery::getBlockDisplayDataList(
    const std::vector<TsString>& dwgFiles, const TsString& blockName) {
    std::vector<TsBlockDisplayItemData> items;
    // Each drawing may move the kept root, so the object ends with the root of the last one. A
    // drawing without a root is skipped and does not end the list.
    for (const TsString& dwgFile : dwgFiles) {
        TsBlockFileMetadata record;
        if (!readRecord(dwgFile, TsBlockPreviewParameter(), record)) continue;
        TsBlockDisplayItemData item = record.queryFileBlockDisplayItemData();
        if (!blockName.isEmpty() && item.blockName() != blockName) continue;
        items.push_back(std::move(item));
    }
    return items;
}

TsString TsBlockMetadataQuery::getBlockPreview(const TsString&, const TsString&, const TsBlockPreviewParameter&) {
    return TsString();
}

bool TsBlockMetadataQuery::getBlockAttributes(const TsString& dwgFile, const TsString& blockName,
                                              std::tuple<bool, bool>& attributes) {
    TsBlockFileMetadata record;
    if (!readRecord(dwgFile, TsBlockPreviewParameter(), record)) return false;
    return record.queryBlockAttributes(blockName, attributes);
}
