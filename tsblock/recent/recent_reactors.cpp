// The tracking reactors of the recent list.

#include "tsblock/recent/recent_reactors.h"

#include "host/ap/docman.h"
#include "host/base/clock.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/ed/paste.h"
#include "host/rx/dynlinker.h"
#include "tsblock/content/block_data_cache.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_data_providers.h"

#include <memory>
#include <vector>

namespace {

// Owns both reactors and the table of block times. The two flags are set and cleared by the editor
// reactor and read by the database reactors, which is how they know that changes come from reading
// a file.
struct ReactorState {
    std::unique_ptr<TsRxEventReactor_ContentBlock> eventReactor;
    std::unique_ptr<TsEditorReactor_BlockContent> editorReactor;
    std::unique_ptr<TsDbDatabaseData<TsBlockModifyTimes>> modifyTimes;
    bool drawingOpening = false;
    bool dxfIn = false;
};

ReactorState& reactorState() {
    static ReactorState state;
    return state;
}

// The services are looked up anew at each use and may be null, so callers test the result before
// adding or removing a reactor.
TsRxEvent* eventService() { return TsRxEvent::cast(tsrxSysRegistry()->at(TsRxSysNames::Event)); }
TsEditor* editorService() { return TsEditor::cast(tsrxSysRegistry()->at(TsRxSysNames::Editor)); }

// Stamps the block with the present time in seconds, the unit used for comparing with file times.
// A later stamp replaces the earlier one, and an id without a database is ignored.
void recordModifyTime(const TsDbObjectId& id) {
    if (TsDbDatabase* db = id.database()) getBlockModifyTimeDbDataHolder().getData(db)[id] = tsClockNowSeconds();
}

// ---- the command's kind ----

TsString strippedCommandName(const TsString& name) {
    // Strips from both ends only: "_.-INSERT" gives begin 3 and end 9, hence "INSERT". Inner
    // hyphens and a leading asterisk stay, and a name made up of these characters alone becomes
    // empty.
    auto strip = [](char16_t c) { return c == u' ' || c == u'.' || c == u'_' || c == u'-'; };
    size_t begin = 0, end = name.length();
    while (begin < end && strip(name[begin])) ++begin;
    while (end > begin && strip(name[end - 1])) --end;
    return name.mid(begin, end - begin);
}

// Compares whole names without regard to case, so a longer command that merely begins with a
// listed name does not match.
bool isOneOf(const TsString& name, std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names)
        if (name.equalsNoCase(n)) return true;
    return false;
}

// Undo and redo are kept beside the shared command state because only commandWillStart needs them,
// to decide whether entries may be removed.
struct Classified {
    TsContentUtils::CommandState state;
    bool undo = false;
    bool redo = false;
};

// Turns a command name into flags. A command in none of the lists still leaves its name in the
// state, with the flags tested here false.
Classified classify(const TsString& globalName) {
    Classified c;
    TsContentUtils::CommandState& s = c.state;
    const TsString name = strippedCommandName(globalName);
    s.activeCommandName = name;
    s.insert = isOneOf(name, {u"INSERT", u"CLASSICINSERT", u"DDINSERT", u"*ModelessBlockInsert", u"INSERTCONTENT"});
    s.paste = isOneOf(name, {u"PASTECLIP", u"PASTEORIG"});
    s.copy = isOneOf(name, {u"COPY"});
    s.dropGeom = isOneOf(name, {u"DROPGEOM"});
    s.block = isOneOf(name, {u"BLOCK"});
    s.wblock = isOneOf(name, {u"WBLOCK"});
    s.rename = isOneOf(name, {u"RENAME"});
    c.undo = isOneOf(name, {u"U", u"UNDO"});
    c.redo = isOneOf(name, {u"REDO", u"MREDO"});
    s.blockClose = isOneOf(name, {u"BCLOSE"});
    s.saving = isOneOf(name, {u"SAVE", u"SAVEAS", u"QSAVE"});
    // The block-replace commands keep their hyphen.
    size_t lead = 0;
    while (lead < globalName.length() && (globalName[lead] == u'_' || globalName[lead] == u'.')) ++lead;
    // Tested on the name with only leading underscores and dots removed: "_.-BREPLACE" gives lead
    // 2 and matches as "-BREPLACE", while "BREPLACE" without the hyphen does not.
    // strippedCommandName would have taken the hyphen away.
    s.blockReplace = isOneOf(globalName.mid(lead), {u"-BREPLACE", u"REPLACEFROMUI"});
    return c;
}

// These names tell the tracking where arriving blocks come from. Left standing, they would make
// the blocks of the next command look as if they came from the earlier drawing.
void clearInsertionNames() {
    TsContentRecentBlockList::setInsertingWholeExternalFileName(TsString());
    TsContentRecentBlockList::setCopyPastedBlockName(nullptr);
    TsContentRecentBlockList::cleanupInsertTargetName();
}

}  // namespace

// ---- block times ----

TsDbDatabaseData<TsBlockModifyTimes>& getBlockModifyTimeDbDataHolder() {
    return tsDbDatabaseDataOf(reactorState().modifyTimes);
}

// Forgets the times of all drawings at once; lookupBlockModifyTime answers false until new ones
// are recorded.
void destroyBlockModifyTimeDbDataHolder() { reactorState().modifyTimes.reset(); }

bool blockModifyTimeDbDataHolderExists() { return reactorState().modifyTimes != nullptr; }

// Asks the holder for data only after checking that it has some for this database. On false the
// time argument is left as it was, so callers must test the result or preset a value.
bool lookupBlockModifyTime(const TsDbObjectId& blockId, std::int64_t& time) {
    const auto& holder = reactorState().modifyTimes;
    TsDbDatabase* db = blockId.database();
    if (!holder || !db || !holder->hasData(db)) return false;
    const TsBlockModifyTimes& times = holder->getData(db);
    auto it = times.find(blockId);
    if (it == times.end()) return false;
    time = it->second;
    return true;
}

// After this the block counts as having no recorded time. An id without a database, such as that
// of a block that was not found, is passed over.
void eraseBlockModifyTime(const TsDbObjectId& blockId) {
    if (TsDbDatabase* db = blockId.database()) getBlockModifyTimeDbDataHolder().getData(db).erase(blockId);
}

bool isDrawingOpening() { return reactorState().drawingOpening; }
bool isInDxfIn() { return reactorState().dxfIn; }

// ---- what enters the list ----

void trackBlockReferenceOrDefinition(TsDbDatabase* db, const TsDbObject* obj) {
    // Decides by the running command what an arriving object adds to the list. For a reference, a
    // drawing inserted whole comes first, then a paste, then an ordinary insertion, replacement or
    // conversion. A definition counts only with a whole drawing, in a block command or in a tool
    // run.
    const auto* ref = TsDbBlockReference::cast(obj);
    const auto* btr = TsDbBlockTableRecord::cast(obj);
    if (!ref && !btr) return;
    // A paste is recognised by its command or by a recorded source path, so one that runs under
    // another command is caught too.
    const bool paste = TsContentUtils::isPaste() || !tsedGetInsertPasteSourceFilePath().isEmpty();
    const bool inserting = TsContentUtils::isInsertCmd() || TsContentUtils::isInsertingBlockDirectly();
    const bool replacing = TsContentUtils::isBReplaceCmd();
    const bool converting = TsContentUtils::isBConvertCmd();
    TsString wholeFile;
    // During a paste the whole-file name is left empty on purpose: beginInsert records one for any
    // foreign database, and it would otherwise pull the paste into the branch for whole drawings.
    if (!paste && (inserting || replacing || converting))
        wholeFile = TsContentRecentBlockList::getInsertingWholeExternalFileName();
    if (ref) {
        const TsDbObjectId block = ref->blockTableRecord();
        if (!wholeFile.isEmpty()) {
            // The blocks that arrive with a drawing inserted whole are not what was inserted.
            if (!TsContentRecentBlockList::isEmbeddedInsertBlock(block))
                addBlockToRecentListWithService(db, block, wholeFile, TsString(), true);
            // Returns for embedded blocks as well, so that they do not fall through to the
            // tracking of ordinary references below.
            return;
        }
        const TsString pasted = TsContentRecentBlockList::getCopyPastedBlockName();
        // What is tracked for a paste is the definition with the pasted name, looked up in the
        // receiving drawing, and not the block this particular reference points to.
        if (paste && !pasted.isEmpty()) {
            TsContentRecentBlockList::trackRecentBlockDefItem(db, findBlockIdByName(pasted, db, true));
        } else if (inserting || replacing || converting) {
            TsContentRecentBlockList::trackRecentBlockRefItem(db, obj);
        }
        return;
    }
    const TsDbObjectId id = btr->objectId();
    if (!wholeFile.isEmpty()) {
        // With a whole drawing the entry is made for the file it came from; only without one is
        // the definition itself tracked, further down.
        if (!TsContentRecentBlockList::isEmbeddedInsertBlock(id))
            TsContentRecentBlockList::addWblockFilePathToRecentList(id, wholeFile);
    } else if (TsContentUtils::isBlockCmd() || TsContentUtils::isExecuteToolCmd()) {
        TsContentRecentBlockList::trackRecentBlockDefItem(db, id);
    }
}

// Takes the class from the id, so the erased object need not be opened. Anything but a block
// definition is ignored.
void removeErasedBlockFromRecentLists(const TsDbObjectId& blockId) {
    TsRxClass* cls = blockId.objectClass();
    if (!cls || !cls->isDerivedFrom(TsDbBlockTableRecord::desc())) return;
    TsDbDatabase* db = blockId.database();
    const TsString name = TsContentUtils::getBlockName(blockId);
    if (TsContentUtils::isValidBTRToTrackRecent(blockId)) {
        TsContentRecentBlockList list;
        const bool pasting = TsContentUtils::isPaste() || !tsedGetInsertPasteSourceFilePath().isEmpty();
        // Outside a paste the block is listed under its own drawing, so both that entry and the
        // one in the drawing's list go. In a paste the entry is that of the source block, which is
        // looked up from the pasted one.
        if (!pasting) {
            list.removeFromRecentBlockList(TsContentRecentBlock(db ? TsContentUtils::getDatabaseFileName(db) : TsString(), name));
            TsContentRecentBlockList::removeFromDwgRecentBlockList(blockId);
        } else {
            list.removeFromRecentBlockList(TsContentRecentBlockList::getSourceRecentBlock(blockId));
        }
    }
    // The cached name goes even when the block is not one that the recent list tracks.
    if (db) eraseCachedBlockName(name, db);
}

// Clears what is remembered about the block outside the recent lists: its time, its cached name
// and its cached data. The data entry is addressed by the working drawing's file name, which is
// empty when no drawing is active.
void forgetErasedBlockRecord(const TsDbObject* obj, TsDbDatabase* db) {
    const auto* btr = TsDbBlockTableRecord::cast(obj);
    if (!btr) return;
    eraseBlockModifyTime(btr->objectId());
    if (db) eraseCachedBlockName(btr->getName(), db);
    TsDbDatabase* working = tsdbWorkingDatabase();
    tsBlockDataCacheInstance().remove(
        {working ? TsContentUtils::getDatabaseFileName(working) : TsString(), btr->getName(), 0});
}

// ---- the block reactor ----

void TsDbDatabaseReactor_ContentBlock::objectAppended(const TsDbDatabase* cdb, const TsDbObject* obj) {
    auto* db = const_cast<TsDbDatabase*>(cdb);
    // The mark, the time and the name are recorded whatever command runs; only the tracking at the
    // end depends on the command. A record that arrives already erased does not enter the name
    // map.
    if (const auto* btr = TsDbBlockTableRecord::cast(obj)) {
        const TsDbObjectId id = btr->objectId();
        TsContentRecentBlockList::markBlockAsNewlyAdded(id);
        recordModifyTime(id);
        if (!btr->isErased()) TsDwgBlockNamesDataManager::insertRecordName(id, TsDwgBlockNamesDataManager::getBlockNameMap(db));
    }
    trackBlockReferenceOrDefinition(db, obj);
}

void TsDbDatabaseReactor_ContentBlock::objectReAppended(const TsDbDatabase* db, const TsDbObject* obj) {
    objectAppended(db, obj);
}

void TsDbDatabaseReactor_ContentBlock::objectUnAppended(const TsDbDatabase*, const TsDbObject* obj) {
    removeErasedBlockFromRecentLists(obj->objectId());
}

// Remembers the object and its name before the change, since modified sees only the new name. For
// anything but a block definition the remembered name is empty.
void TsDbDatabaseReactor_ContentBlock::objectOpenedForModify(const TsDbDatabase*, const TsDbObject* obj) {
    m_openedObject = obj;
    m_openedRecordName.clear();
    if (const auto* btr = TsDbBlockTableRecord::cast(obj)) m_openedRecordName = btr->getName();
}

void TsDbDatabaseReactor_ContentBlock::objectModified(const TsDbDatabase* db, const TsDbObject* obj) {
    modified(db, obj);
    // Forgets the object once the change is handled, so that a later notice is not compared with
    // an outdated name or with an address that has since been reused.
    m_openedObject = nullptr;
    m_openedRecordName.clear();
}

void TsDbDatabaseReactor_ContentBlock::modified(const TsDbDatabase* cdb, const TsDbObject* obj) {
    auto* db = const_cast<TsDbDatabase*>(cdb);
    if (TsDbBlockReference::cast(obj)) {
        // A replacement changes existing references instead of appending new ones, so this is the
        // only place where it can be noticed.
        if (TsContentUtils::isBReplaceCmd()) trackBlockReferenceOrDefinition(db, obj);
        return;
    }
    const auto* btr = TsDbBlockTableRecord::cast(obj);
    if (!btr || !TsContentUtils::isInCommandModifyBlock()) return;
    const TsDbObjectId id = btr->objectId();
    // Opening a drawing and undoing a step both modify records without a new edit; stamping them
    // would make untouched blocks look freshly changed.
    if (!reactorState().drawingOpening && !obj->isUndoing()) recordModifyTime(id);
    // A rename is seen only if the same object was announced by objectOpenedForModify, because
    // only then is the former name known.
    if (obj == m_openedObject && TsContentUtils::isRenameCmd()) {
        const TsString& now = btr->getName();
        // Exact: a change of letter case is a rename too.
        if (now != m_openedRecordName) {
            // The old name leaves the cache before the tracking test, so blocks that the recent
            // list does not track are covered too.
            eraseCachedBlockName(m_openedRecordName, db);
            if (!TsContentUtils::isValidBTRToTrackRecent(id)) return;
            TsContentRecentBlockList::renameBlockNameInCurDwgRecentList(id, m_openedRecordName, now);
        }
    }
    if (TsContentUtils::isBCloseCmd()) TsContentRecentBlockList::resetFilePathInCurDwgRecentList(id);
    if (TsContentUtils::isBlockCmd()) trackBlockReferenceOrDefinition(db, obj);
    // An undone change: the record of where an inserted block came from no longer holds.
    if (obj->isUndoing()) TsBlockOriginalFilepathDataManager::removeOriginalFileInfo(id);
}

// Only the current document's database counts, so erasures in side databases leave the lists
// alone. The notice also comes when an erasure is taken back, with erased false; the block is then
// treated as newly appended.
void TsDbDatabaseReactor_ContentBlock::objectErased(const TsDbDatabase* cdb, const TsDbObject* obj, bool erased) {
    auto* db = const_cast<TsDbDatabase*>(cdb);
    TsApDocument* current = tsDocManagerPtr()->curDocument();
    if (!current || current->database() != db) return;
    if (!erased) {
        objectAppended(db, obj);
        return;
    }
    removeErasedBlockFromRecentLists(obj->objectId());
    forgetErasedBlockRecord(obj, db);
}

// ---- the drawing reactor ----

void TsDbDatabaseReactor_CurrentDwg::changed(const TsDbObject* obj) {
    // Does no list work itself, only raises a flag, so many changes within one command still
    // amount to a single notice. Changes made while a drawing or DXF file is being read, or
    // outside the working drawing, do not raise it.
    const auto* btr = TsDbBlockTableRecord::cast(obj);
    if (!btr || reactorState().drawingOpening || reactorState().dxfIn) return;
    if (btr->database() != tsdbWorkingDatabase()) return;
    // Not the host's own helper block, no layout, nothing of an external reference.
    if (btr->getName().equalsNoCase(u"TSRO_DYNDIM_ARROWDOT_TSRO") || btr->isLayout() || btr->isFromExternalReference())
        return;
    getNotifierDirtyFlag(TsPalisadeChangeKind::RecentListChanged) = true;
}

// ---- the event reactor ----

void TsRxEventReactor_ContentBlock::attach(TsDbDatabase* db) {
    if (!db) return;
    db->addReactor(&m_drawingReactor);
    db->addReactor(&m_blockReactor);
    // The set must mirror the databases that hold the two reactors, because detachAll reaches them
    // only through it.
    m_attached.insert(db);
}

void TsRxEventReactor_ContentBlock::detach(TsDbDatabase* db) {
    if (!db) return;
    db->removeReactor(&m_drawingReactor);
    db->removeReactor(&m_blockReactor);
    m_attached.erase(db);
}

void TsRxEventReactor_ContentBlock::detachAll() {
    // Works on a copy, since detach erases from m_attached and would invalidate the iterator of a
    // loop over the set itself.
    const std::set<TsDbDatabase*> all = m_attached;
    for (TsDbDatabase* db : all) detach(db);
}

void TsRxEventReactor_ContentBlock::dwgFileOpened(TsDbDatabase* db, const TsString&) {
    // The styles are set up from here only when the named application module is not loaded.
    if (!tsrxAppIsLoaded(u"tsapp.cmx")) tsdbInitDynConstrDimStyles(db);
}

void TsRxEventReactor_ContentBlock::databaseConstructed(TsDbDatabase* db) { attach(db); }

void TsRxEventReactor_ContentBlock::databaseToBeDestroyed(TsDbDatabase* db) {
    // The provider comes first, while the database still exists and block ids can be matched
    // against it. The detaching then also takes the pointer out of the set, so that detachAll does
    // not later touch a destroyed database.
    getRecentBlockHostDataProvider()->onDatabaseToBeDestroyed(db);
    detach(db);
}

void TsRxEventReactor_ContentBlock::beginSave(TsDbDatabase* db, const TsString&) {
    // Keeps the name from before the save; saveComplete needs it to tell a rename from a save
    // under the same name.
    m_savingFileName = db ? TsContentUtils::getDatabaseFileName(db) : TsString();
}

// Automatic saves change nothing. In a WBLOCK the written file itself becomes the entry, with a
// null block id because it stands for a whole drawing. Other saves matter only for a database that
// belongs to an open document.
void TsRxEventReactor_ContentBlock::saveComplete(TsDbDatabase* db, const TsString& actualName) {
    if (TsContentUtils::isAutoSaveFile(actualName)) return;
    if (TsContentUtils::isInWBlock()) {
        TsContentRecentBlockList::addWblockFilePathToRecentList(TsDbObjectId(), actualName);
        return;
    }
    if (!db || !tsDocManagerPtr()->document(db) || actualName.isEmpty()) return;
    // The drawing's own entries follow it to its new name; what it held in memory is now saved.
    const TsContentRecentBlocks own = TsContentRecentBlockList::getDwgRecentBlocks(db);
    // Works on copies twice over: the provider changes the entry in place, and adding or removing
    // it can change the drawing's own list during the loop.
    for (TsContentRecentBlock entry : own) {
        TsContentRecentBlockList list(db);
        getRecentBlockHostDataProvider()->renameRecentBlockItemsFile(entry, list, m_savingFileName, actualName);
        // The block is now in its file, so the time of its last unsaved change no longer applies.
        eraseBlockModifyTime(findBlockIdByName(entry.blockName(), db, false));
    }
    TsContentRecentBlockList::getDwgRecentBlocks(db).clear();
    TsContentRecentBlockList::resetNewlyAddedBlockMarks(db);
}

void TsRxEventReactor_ContentBlock::beginInsert(TsDbDatabase* to, const TsString& blockName, TsDbDatabase* from) {
    // An insertion without a source, or from the drawing into itself, brings in nothing from
    // another file, so no names are recorded.
    if (!from || from == to) return;
    TsContentRecentBlockList::setInsertingWholeExternalFileName(from->fileName());
    TsContentRecentBlockList::setCopyPastedBlockName(from);
    TsContentRecentBlockList::recordInsertTargetName(blockName);
}

void TsRxEventReactor_ContentBlock::beginInsertTransform(TsDbDatabase* to, const TsGeMatrix3d&, TsDbDatabase* from) {
    if (!from || from == to) return;
    // This form of insertion passes no block name, so unlike beginInsert it records no target
    // name.
    TsContentRecentBlockList::setInsertingWholeExternalFileName(from->fileName());
    TsContentRecentBlockList::setCopyPastedBlockName(from);
}

// A failed insertion clears the names at once; after a successful one they last until the command
// ends, because the arriving blocks are still to be tracked.
void TsRxEventReactor_ContentBlock::abortInsert(TsDbDatabase*) { clearInsertionNames(); }

// May be called again: an existing reactor is replaced, and its databases pass to the new one.
void addContentBlockEventReactor() {
    ReactorState& s = reactorState();
    std::set<TsDbDatabase*> followed;
    if (s.eventReactor) {
        // The reactor made before goes only once nothing can call it any more.
        if (TsRxEvent* events = eventService()) events->removeReactor(s.eventReactor.get());
        // The databases must be copied before detachAll, which empties the set they are kept in.
        followed = s.eventReactor->attachedDatabases();
        s.eventReactor->detachAll();
        s.eventReactor.reset();
    }
    s.eventReactor = std::make_unique<TsRxEventReactor_ContentBlock>();
    if (TsRxEvent* events = eventService()) events->addReactor(s.eventReactor.get());
    // These databases exist already, so no databaseConstructed notice will come for them; they
    // have to be attached by hand, as does the working drawing.
    for (TsDbDatabase* db : followed) s.eventReactor->attach(db);
    if (TsDbDatabase* working = tsdbWorkingDatabase()) s.eventReactor->attach(working);
}

// Only ends the event notices. The object lives on and its databases stay attached;
// detachContentBlockReactorsFromDatabases releases those.
void removeContentBlockEventReactor() {
    ReactorState& s = reactorState();
    if (s.eventReactor)
        if (TsRxEvent* events = eventService()) events->removeReactor(s.eventReactor.get());
}

void detachContentBlockReactorsFromDatabases() {
    ReactorState& s = reactorState();
    if (!s.eventReactor) return;
    s.eventReactor->detachAll();
    if (TsRxEvent* events = eventService()) events->removeReactor(s.eventReactor.get());
}

TsRxEventReactor_ContentBlock* contentBlockEventReactor() { return reactorState().eventReactor.get(); }

// ---- the editor reactor ----

void TsEditorReactor_BlockContent::commandWillStart(const TsString& globalName) {
    // Only the outermost command sets the state, so a command nested in an insertion does not wipe
    // out what the insertion recorded.
    if (tsedGetCommandNestedDepth() != 0) return;
    Classified c = classify(globalName);
    TsContentUtils::setCommandState(c.state);
    clearInsertionNames();
    // During undo and redo the removal of entries is switched off, and it stays off until
    // commandEnd or the next outermost command switches it on again.
    if (c.undo || c.redo) TsContentRecentBlockList::disableRemovingOfRecentItem();
    else TsContentRecentBlockList::enableRemovingOfRecentItem();
}

void TsEditorReactor_BlockContent::commandEnd() {
    if (tsedGetCommandNestedDepth() >= 1) return;
    // The default state clears the flags, so that changes arriving between commands are not taken
    // for part of the last one.
    TsContentUtils::setCommandState(TsContentUtils::CommandState());
    clearInsertionNames();
    TsContentRecentBlockList::enableRemovingOfRecentItem();
}

// Cancelled and failed commands take the same way as finished ones; otherwise their state and
// names would leak into what follows.
void TsEditorReactor_BlockContent::commandEnded(const TsString&) { commandEnd(); }
void TsEditorReactor_BlockContent::commandCancelled(const TsString&) { commandEnd(); }
void TsEditorReactor_BlockContent::commandFailed(const TsString&) { commandEnd(); }
void TsEditorReactor_BlockContent::beginDxfIn(const TsString&) { reactorState().dxfIn = true; }
// Both ways a DXF import can end must clear the flag, or the drawing reactor would go on ignoring
// changes afterwards.
void TsEditorReactor_BlockContent::abortDxfIn() { reactorState().dxfIn = false; }
void TsEditorReactor_BlockContent::dxfInComplete() { reactorState().dxfIn = false; }
// While this is set, modified stamps no times and the drawing reactor raises no flag, so blocks
// read from the file do not count as edited.
void TsEditorReactor_BlockContent::beginDwgOpen(const TsString&) { reactorState().drawingOpening = true; }
void TsEditorReactor_BlockContent::endDwgOpen(const TsString&) { reactorState().drawingOpening = false; }
// The pooled side databases are released while the host is still running and can close them.
void TsEditorReactor_BlockContent::beginQuit() { TsDbSideDbPool::destoryPool(); }

// Unlike addContentBlockEventReactor, a second call keeps the existing reactor, so it is
// registered only once.
void addBlockContentEditorReactor() {
    ReactorState& s = reactorState();
    if (s.editorReactor) return;
    s.editorReactor = std::make_unique<TsEditorReactor_BlockContent>();
    if (TsEditor* editor = editorService()) editor->addReactor(s.editorReactor.get());
}

void removeBlockContentEditorReactor() {
    ReactorState& s = reactorState();
    if (!s.editorReactor) return;
    // Unregistering comes before the reset that frees the object, or the editor would keep a
    // pointer to freed memory. Afterwards addBlockContentEditorReactor can make a new one.
    if (TsEditor* editor = editorService()) editor->removeReactor(s.editorReactor.get());
    s.editorReactor.reset();
}

TsEditorReactor_BlockContent* blockContentEditorReactor() { return reactorState().editorReactor.get(); }
