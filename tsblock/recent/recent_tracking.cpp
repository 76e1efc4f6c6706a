// The tracking rules: which block definitions and references that appear in a drawing enter the
// recent list, under which source file and which block name. A block copied from another drawing
// is recorded with that drawing's path, a block of the drawing itself with the drawing's path (or
// none while it was never saved), a drawing inserted whole with its path and no block name.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dynblock.h"
#include "host/ed/paste.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "tsblock/content/block_record_reader.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/constants.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_list_state.h"

namespace {

TsApDocument* documentOf(const TsDbDatabase* db) {
    return db ? TsContentUtils::getDocument(const_cast<TsDbDatabase*>(db)) : nullptr;
}

std::set<TsDbObjectId>* newlyAddedMarks(TsDbDatabase* db, bool make) {
    TsRecentListState& s = recentListState();
    if (!db) return nullptr;
    if (!make && (!s.newlyAdded || !s.newlyAdded->hasData(db))) return nullptr;
    return &tsDbDatabaseDataOf(s.newlyAdded).getData(db);
}

bool isBlockDefinition(const TsDbObjectId& id) {
    TsRxClass* cls = id.objectClass();
    return cls && cls->isDerivedFrom(TsDbBlockTableRecord::desc());
}

}  // namespace


bool TsContentRecentBlockList::isBlockFromDwgDxfFile(const TsDbObjectId& blockId) {
    TsDbDatabase* db = blockId.database();
    TsApDocument* doc = documentOf(db);
    if (doc && !doc->isNamedDrawing()) return true;
    return db && isSupportedFileType(TsContentUtils::getDatabaseFileName(db));
}

void TsContentRecentBlockList::trackRecentBlockDefItem(const TsDbDatabase* db, const TsDbObjectId& blockId) {
    if (!db || blockId.isNull() || blockId.database() != db) return;
    TsApDocument* doc = documentOf(db);
    if (!doc || doc->database() != db) return;
    if (!isBlockFromDwgDxfFile(blockId) || !isBlockDefinition(blockId)) return;
    if (!TsContentUtils::isValidBTRToTrackRecent(blockId)) return;
    TsString name = TsContentUtils::getBlockName(blockId);
    if (name.isEmpty()) return;
    TsString source;
    TsString recordedName;
    if (TsContentUtils::isPaste()) {
        source = tsedGetInsertPasteSourceFilePath();
        // A paste that brings several blocks records none of them.
        if (!recentListState().copyPastedBlockName.equalsNoCase(name)) return;
        const bool sameFile = source.isEmpty() || source.equalsNoCase(TsContentUtils::getCurDocFileName());
        if (isBlockNewlyAdded(blockId) && sameFile) {
            source = getBlockSourceFilePath(blockId, true);
            if (getNewBlockDefSourceName(blockId, recordedName)) name = recordedName;
        } else if (TsContentUtils::isDragInsertingDrawingDirectly()) {
            name.clear();  // the entry stands for the whole drawing
        }
        addBlockToRecentList(db, blockId, source, name);
        return;
    }
    // A drawing read in whole as a block is an entry of its file.
    const TsString input = tsedGetInsertInputSourceFilePath();
    if (!input.isEmpty()) {
        if (!TsContentUtils::isExecuteToolCmd()) addWblockFilePathToRecentList(blockId, input);
        return;
    }
    const bool newlyAdded = isBlockNewlyAdded(blockId);
    source = getBlockSourceFilePath(blockId, newlyAdded);
    if (newlyAdded && getNewBlockDefSourceName(blockId, recordedName)) name = recordedName;
    addBlockToRecentList(db, blockId, source, name);
}

void TsContentRecentBlockList::trackRecentBlockRefItem(const TsDbDatabase* db, const TsDbObject* object) {
    // The reactors hand over the reference itself, which the one appending it may hold open.
    const TsDbBlockReference* ref = TsDbBlockReference::cast(object);
    if (!db || !ref || !ref->isDatabaseResident()) return;
    if (isOwnedByLayout(ref)) trackRecentBlockDefItem(db, ref->blockTableRecord());
}

void TsContentRecentBlockList::addBlockToRecentList(const TsDbDatabase* db, const TsDbObjectId& blockId,
                                                    const TsString& filePath, const TsString& blockName) {
    if (!filePath.isEmpty() && !isSupportedFileType(filePath)) return;
    TsString path = filePath;
    // Blocks of a drawing never saved are recorded without a path.
    TsApDocument* doc = documentOf(db);
    if (!path.isEmpty() && doc && !doc->isNamedDrawing() && doc->fileName().equalsNoCase(path)) path.clear();
    TsContentRecentBlock entry(path, blockName);
    entry.setBlockId(blockId);
    entry.setIsNewBlock(isBlockNewlyAdded(blockId));
    TsContentRecentBlockList(const_cast<TsDbDatabase*>(db)).addToRecentBlockList(entry, true, true);
}

void TsContentRecentBlockList::addWblockFilePathToRecentList(const TsDbObjectId& blockId, const TsString& filePath) {
    if (filePath.isEmpty()) return;
    TsContentRecentBlock entry(filePath, TsString());
    entry.setBlockId(blockId);
    TsContentRecentBlockList().addToRecentBlockList(entry, true, true);
}

// ---- newly-added marks and the recorded sources ----

void TsContentRecentBlockList::markBlockAsNewlyAdded(const TsDbObjectId& blockId) {
    if (std::set<TsDbObjectId>* marks = newlyAddedMarks(blockId.database(), true)) marks->insert(blockId);
}

bool TsContentRecentBlockList::isBlockNewlyAdded(const TsDbObjectId& blockId) {
    std::set<TsDbObjectId>* marks = newlyAddedMarks(blockId.database(), true);
    return marks && marks->count(blockId) != 0;
}

void TsContentRecentBlockList::resetNewlyAddedBlockMarks(TsDbDatabase* db) {
    if (std::set<TsDbObjectId>* marks = newlyAddedMarks(db, false)) marks->clear();
}

bool TsContentRecentBlockList::blockHasSourceFilePath(const TsDbObjectId& blockId) {
    const TsContentRecentBlocks& own = getDwgRecentBlocks(blockId.database());
    return std::any_of(own.begin(), own.end(), [&](const TsContentRecentBlock& e) { return e.blockId() == blockId; });
}

TsContentRecentBlock TsContentRecentBlockList::getSourceRecentBlock(const TsDbObjectId& blockId) {
    for (const TsContentRecentBlock& e : getDwgRecentBlocks(blockId.database()))
        if (e.blockId() == blockId) return e;
    return TsContentRecentBlock();
}

TsString TsContentRecentBlockList::getBlockSourceFilePath(const TsDbObjectId& blockId, bool fromRecentList) {
    TsDbDatabase* db = blockId.database();
    if (fromRecentList) {
        TsString last;
        for (const TsContentRecentBlock& e : getDwgRecentBlocks(db))
            if (e.blockId() == blockId) last = e.filePath();
        if (!last.isEmpty()) return last;
    }
    TsApDocument* doc = documentOf(db);
    if (doc && !doc->isNamedDrawing()) return TsString();
    return db ? TsContentUtils::getDatabaseFileName(db) : TsString();
}

bool TsContentRecentBlockList::getNewBlockDefSourceName(const TsDbObjectId& blockId, TsString& name) {
    name.clear();
    bool found = false;
    for (const TsContentRecentBlock& e : getDwgRecentBlocks(blockId.database()))
        if (e.blockId() == blockId) {
            name = e.blockName();
            found = true;
        }
    return found;
}

void TsContentRecentBlockList::resetFilePathInCurDwgRecentList(const TsDbObjectId& blockId) {
    TsDbDatabase* db = blockId.database();
    TsApDocument* doc = documentOf(db);
    if (blockId.isNull() || !doc) return;
    const bool named = doc->isNamedDrawing();
    for (TsContentRecentBlock& e : getDwgRecentBlocks(db)) {
        if (e.blockId() != blockId) continue;
        if (e.blockName().isEmpty()) {
            TsString file = TsContentUtils::getFileNameWithExt(e.filePath());
            size_t dot = file.rfind(u'.');
            e.setBlockName(dot == TsString::npos ? file : file.left(dot));
        }
        e.setFilePath(named ? doc->fileName() : TsString());
    }
}

// ---- the names an insertion sets ----

void TsContentRecentBlockList::setInsertingWholeExternalFileName(const TsString& fileName) {
    recentListState().wholeExternalFileName = fileName;
}

const TsString& TsContentRecentBlockList::getInsertingWholeExternalFileName() {
    return recentListState().wholeExternalFileName;
}

bool TsContentRecentBlockList::isInsertingWholeExternalFile() { return !recentListState().wholeExternalFileName.isEmpty(); }

void TsContentRecentBlockList::setCopyPastedBlockName(TsDbDatabase* pasted) {
    TsString& name = recentListState().copyPastedBlockName;
    if (!pasted) {
        name.clear();
        return;
    }
    if (!TsContentUtils::isPaste()) return;
    name.clear();
    std::set<TsDbObjectId> blocks;
    collectPastedBlockDefinitions(pasted, blocks);
    if (blocks.size() == 1) name = TsContentUtils::getBlockName(*blocks.begin());
    if (!blocks.empty())
        TsContentUtils::logBlockIntAttribute(u"Attribute.NumberOfBlockCopyPaste", static_cast<int>(blocks.size()));
}

TsString TsContentRecentBlockList::getCopyPastedBlockName() { return recentListState().copyPastedBlockName; }

void TsContentRecentBlockList::recordInsertTargetName(const TsString& blockName) {
    recentListState().insertTargetName = blockName;
}

bool TsContentRecentBlockList::isEmbeddedInsertBlock(const TsDbObjectId& blockId) {
    return !TsContentUtils::getBlockName(blockId).equalsNoCase(recentListState().insertTargetName);
}

void TsContentRecentBlockList::cleanupInsertTargetName() { recentListState().insertTargetName.clear(); }

// ---- free functions ----

bool isOwnedByLayout(const TsDbEntity* entity) {
    if (!entity) return false;
    // The one appending the entity may hold its owner open for write.
    TsBlockRecordReader owner(entity->ownerId(), true);
    return owner && owner->isLayout();
}

void collectBlockReferences(const TsDbObjectId& blockId, TsDbObjectIdArray& refs) {
    TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForRead);
    if (!btr) return;
    for (auto it = btr->newIterator(); !it->done(); it->step()) {
        TsDbObjectId id;
        it->getEntityId(id);
        TsRxClass* cls = id.objectClass();
        if (cls && cls->isDerivedFrom(TsDbBlockReference::desc())) refs.push_back(id);
    }
}

void collectLayoutBlockRecords(TsDbDatabase* db, TsDbObjectIdArray& layouts) {
    if (!db) return;
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    if (!table) return;
    for (auto it = table->newIterator(); !it->done(); it->step()) {
        TsDbObjectId id;
        it->getRecordId(id);
        auto* btr = TsDbBlockTableRecord::cast(id.object());
        if (btr && btr->isLayout()) layouts.push_back(id);
    }
}

void collectPastedBlockDefinitions(TsDbDatabase* db, std::set<TsDbObjectId>& blocks) {
    TsDbObjectIdArray layouts;
    collectLayoutBlockRecords(db, layouts);
    for (TsDbObjectId layout : layouts) {
        TsDbObjectIdArray refs;
        collectBlockReferences(layout, refs);
        for (TsDbObjectId ref : refs) {
            TsDbDynBlockReference dynamic(ref);
            TsDbObjectId block = dynamic.isDynamicBlock() ? dynamic.dynamicBlockTableRecord()
                                                          : TsContentUtils::getBlockIdOfBlockRef(ref);
            if (TsContentUtils::isValidBTRToTrackRecent(block)) blocks.insert(block);
        }
    }
}

void addBlockToRecentListWithService(const TsDbDatabase* db, const TsDbObjectId& blockId, const TsString& filePath,
                                     const TsString& blockName, bool keepEmptyName) {
    if (!db) db = tsdbWorkingDatabase();
    TsApDocument* current = TsContentUtils::getCurDoc();
    if (!current || !db || current->database() != db) return;
    // Another module may call before this one is loaded: the list needs the module's reactors.
    if (!tsrxServiceIsRegistered(TsBlockCmx::getTsBlockCmxServiceName()))
        tsrxLoadModule(TsBlockCmx::getTsBlockCmxModuleName(), false, false);
    TsString path = filePath;
    if (path.isEmpty()) {
        TsApDocument* doc = documentOf(db);
        if (!doc) doc = current;
        if (doc && doc->isNamedDrawing()) path = doc->fileName();
    }
    TsString name = blockName;
    if (name.isEmpty() && !keepEmptyName) name = TsContentUtils::getBlockName(blockId);
    TsContentRecentBlockList::addBlockToRecentList(db, blockId, path, name);
}

void tsedAddBlockToRecentBlockList(const TsDbDatabase* db, const TsDbObjectId& blockId, const TsString& filePath,
                                   const TsString& blockName) {
    addBlockToRecentListWithService(db, blockId, filePath, blockName, false);
}

void connectRecentListSeam() {
    using List = TsContentRecentBlockList;
    TsContentUtils::RecentListSeam seam;
    seam.startAddingTransaction = &List::startAddingRecentBlockListTransaction;
    seam.revertItemsAddedInTransaction = &List::revertRecentItemsAddedInTransaction;
    seam.endAddingTransaction = &List::endAddingRecentBlockListTransaction;
    seam.setInsertingWholeExternalFileName = &List::setInsertingWholeExternalFileName;
    seam.addBlockToRecentListWithService = [](TsDbDatabase* db, TsDbObjectId id, const TsString& path,
                                              const TsString& name, bool keepEmptyName) {
        addBlockToRecentListWithService(db, id, path, name, keepEmptyName);
    };
    seam.addWblockFilePathToRecentList = [](const TsString& path, TsDbObjectId id) {
        List::addWblockFilePathToRecentList(id, path);
    };
    // The working drawing's list, as the command-line insertion asks it.
    seam.getBlockNameInRecentList = [](const TsString& name, TsString& stored) {
        return List().getBlockNameInRecentList(name, stored);
    };
    seam.addToRecentBlockList = [](TsContentRecentBlock& item, bool addToHost, bool addToDrawing) {
        List().addToRecentBlockList(item, addToHost, addToDrawing);
    };
    seam.setAllowUpdateRecentItemPath = &List::setAllowUpdateRecentItemPath;
    TsContentUtils::setRecentListSeam(std::move(seam));
}

void disconnectRecentListSeam() { TsContentUtils::setRecentListSeam({}); }
