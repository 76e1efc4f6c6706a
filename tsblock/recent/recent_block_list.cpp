// The recent list: reading it for the palette, adding, removing, pinning and renaming entries,
// and an insertion's transaction.

#include "tsblock/recent/recent_block_list.h"

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/recent/recent_data_providers.h"
#include "tsblock/recent/recent_list_state.h"
#include "tsblock/recent/recent_registry_store.h"

#include <algorithm>

// One state object serves the whole module, made at the first call. Every TsContentRecentBlockList
// works on it, so the per-drawing lists, the open transaction, the switches and the tracking
// counter are shared between instances; an instance itself holds just its drawing.
TsRecentListState& recentListState() {
    static TsRecentListState state;
    return state;
}

void markRecentListChanged() { getNotifierDirtyFlag(TsPalisadeChangeKind::RecentListChanged) = true; }

// Looks without creating: getData is reached after hasData has said yes, so merely asking leaves
// no empty list behind, whereas getDwgRecentBlocks makes one. The const_cast is there because the
// holder takes a non-const key.
TsContentRecentBlocks* existingDwgRecentBlocks(const TsDbDatabase* db) {
    TsRecentListState& s = recentListState();
    if (!db || !s.lists || !s.lists->hasData(db)) return nullptr;
    return &s.lists->getData(const_cast<TsDbDatabase*>(db));
}

namespace {

IRecentBlockHostDataProvider* provider() { return getRecentBlockHostDataProvider(); }

TsApDocument* documentOf(const TsDbDatabase* db) {
    return db ? TsContentUtils::getDocument(const_cast<TsDbDatabase*>(db)) : nullptr;
}

TsString fileNameOf(TsDbDatabase* db) { return db ? TsContentUtils::getDatabaseFileName(db) : TsString(); }

// Sorting has to come before the cut, so that what falls off the end is the oldest unpinned
// entries. With a cap of 2, an unpinned entry of time 30, a pinned one of time 10 and an unpinned
// one of time 20 become pinned 10 and unpinned 30. Pinned entries count towards the cap too and
// are cut when there are too many of them.
void sortAndCap(TsContentRecentBlocks& list) {
    std::stable_sort(list.begin(), list.end());
    const int cap = TsContentUtils::getBlockMRUListCount();
    // A negative cap must be caught before the cast: -1 as size_t would be a huge number and keep
    // the whole list instead of emptying it.
    const size_t keep = cap <= 0 ? 0 : static_cast<size_t>(cap);
    if (list.size() > keep) list.resize(keep);
}

}  // namespace

// The working drawing is taken once, here. If the user switches drawings later, m_db still means
// the old one, while the removing and pinning methods ask for the working drawing at the time of
// the call.
TsContentRecentBlockList::TsContentRecentBlockList() : m_db(tsdbWorkingDatabase()) {}

// ---- reading ----

TsContentRecentBlocks& TsContentRecentBlockList::getDwgRecentBlocks(TsDbDatabase* db) {
    if (!db) {
        // No list is kept for no drawing: what a caller put here last time is gone.
        static TsContentRecentBlocks none;
        none.clear();
        return none;
    }
    return tsDbDatabaseDataOf(recentListState().lists).getData(db);
}

// The first reader after a load pays for the check; later reads skip it and take the host entries
// as they come. The flag goes back to false in destroyRecentBlockListHolders.
void TsContentRecentBlockList::validateOncePerLoad(TsContentRecentBlocks& list) {
    TsRecentListState& s = recentListState();
    if (s.validatedSinceLoad) return;
    filterInvalidRegistryRecentBlocks(list);
    s.validatedSinceLoad = true;
}

// The order matters: the host entries go in first, because the drawing's own entries are compared
// with them, and the own list is filtered before it is merged. Sorting and cutting come last, so
// that the limit applies to both sources together.
void TsContentRecentBlockList::readRecentBlockList(TsContentRecentBlocks& out) {
    out.clear();
    provider()->readRecentBlockItems(out);
    validateOncePerLoad(out);
    filterInvalidCurDwgRecentBlocks();
    getRecentBlockListFromCurrentDrawing(out);
    sortAndCap(out);
}

// The list is not cleared first, so when the one-time validation runs here, it also sees the
// entries the caller had already put in.
void TsContentRecentBlockList::readSerializedRecentBlockList(TsContentRecentBlocks& out) {
    provider()->readRecentBlockItems(out);
    validateOncePerLoad(out);
}

void TsContentRecentBlockList::getCurrentDwgRecentBlocks(TsContentRecentBlocks& out) {
    filterInvalidCurDwgRecentBlocks();
    getRecentBlockListFromCurrentDrawing(out);
}

// The list passed in is read as well as extended: its entries decide what a saved drawing keeps in
// its own list and which own entries are duplicates.
void TsContentRecentBlockList::getRecentBlockListFromCurrentDrawing(TsContentRecentBlocks& out) {
    if (!m_db) return;
    TsContentRecentBlocks& own = getDwgRecentBlocks(m_db);
    TsApDocument* current = TsContentUtils::getCurDoc();
    if (!current) return;
    // A saved drawing keeps in memory only what the host list still holds.
    if (current->isNamedDrawing())
        std::erase_if(own, [&](const TsContentRecentBlock& x) {
            return std::none_of(out.begin(), out.end(), [&](const TsContentRecentBlock& o) { return o.isBlockPathEqualTo(x); });
        });
    for (const TsContentRecentBlock& x : own) {
        // An entry without a path needs no file check. One with a path needs its file to be found
        // and, unless its block name is empty and it stands for the whole drawing, the block to
        // exist in that file. An unusable entry is left out of the result but stays in the
        // drawing's list.
        bool usable = x.filePath().isEmpty() ||
                      (TsContentUtils::FindFile(x.filePath().c_str()) &&
                       (x.blockName().isEmpty() || recentBlockSourceExists(x.filePath(), x.blockName())));
        TsString scratch;
        // The search covers entries appended in earlier rounds too, so two own entries with the
        // same identity yield one, the first.
        if (usable && !getBlockNameInList(out, x, scratch)) out.push_back(x);
    }
}

// Gives back the name in the spelling of the list, which may differ in case from the item's. The
// match is one-sided: a pathless item "DOOR" finds "Door" stored under this drawing's file, but an
// item with that file's path does not find a pathless entry.
bool TsContentRecentBlockList::getBlockNameInList(const TsContentRecentBlocks& list, const TsContentRecentBlock& item,
                                                   TsString& out) const {
    out.clear();
    const TsString own = fileNameOf(m_db);
    for (const TsContentRecentBlock& e : list) {
        // An item without a path stands for the block of this drawing's own file.
        if (e.isBlockPathEqualTo(item) || (item.filePath().isEmpty() && e.filePath().equalsNoCase(own) &&
                                           e.blockName().equalsNoCase(item.blockName()))) {
            out = e.blockName();
            return true;
        }
    }
    return false;
}

void TsContentRecentBlockList::saveRecentBlockList(const TsContentRecentBlocks& list) {
    saveRecentBlockListToRegistry(list);
}

bool TsContentRecentBlockList::hasBlockItemInRecentList(const TsContentRecentBlocks& list,
                                                        const TsContentRecentBlock& item) const {
    TsString scratch;
    return getBlockNameInList(list, item, scratch);
}

bool TsContentRecentBlockList::hasBlockItemInRecentList(const TsString& blockName) {
    TsString scratch;
    return getBlockNameInRecentList(blockName, scratch);
}

// Searches the list as the palette gets it, so an entry cut off by BLOCKMRULIST counts as absent.
// Each call reads, filters and sorts the whole list again, which makes it costly in a loop.
bool TsContentRecentBlockList::getBlockNameInRecentList(const TsString& blockName, TsString& storedName) {
    storedName.clear();
    TsContentRecentBlocks all;
    readRecentBlockList(all);
    return getBlockNameInList(all, TsContentRecentBlock(fileNameOf(m_db), blockName), storedName);
}

// ---- adding ----

bool TsContentRecentBlockList::isSupportedFileType(const TsString& path) {
    return TsContentUtils::isDwg(path) || TsContentUtils::isDwt(path) || TsContentUtils::isDws(path) ||
           TsContentUtils::isDxf(path);
}

// The item is taken by reference because its path may be rewritten here; the caller then sees the
// new path as well.
void TsContentRecentBlockList::addToRecentBlockList(TsContentRecentBlock& item, bool addToHost, bool addToCurDwg) {
    TsRecentListState& s = recentListState();
    if (TsContentUtils::getBlockMRUListCount() < 1 || s.trackingCounter < 1) return;
    TsString path = item.filePath();
    if (!path.isEmpty() && !isSupportedFileType(path)) return;
    // The local path is refreshed because the host test below uses it: a pathless item that gains
    // a source file here now qualifies for the host list.
    if (udpateRecentItemPath(item)) path = item.filePath();
    // Read before the provider is asked: only what the registry list did not hold yet is the
    // transaction's to take back.
    bool newInTransaction = false;
    if (s.transaction) {
        TsContentRecentBlocks stored;
        readRecentBlockListFromRegistry(stored);
        newInTransaction = std::none_of(stored.begin(), stored.end(),
                                        [&](const TsContentRecentBlock& e) { return e.isBlockPathEqualTo(item); });
    }
    bool hostAdded = false;
    // An entry without a file never reaches the host list.
    if (!path.isEmpty() && addToHost) {
        provider()->addRecentBlockItem(item);
        hostAdded = true;
    }
    // When neither store took the item, the function leaves here, before the change flag is set
    // and before anything is recorded for the transaction.
    if (addToCurDwg && !item.blockId().isNull() && m_db) addToRecentBlockListOfCurDwg(item);
    else if (!hostAdded) return;
    markRecentListChanged();
    // Recorded after the path rewrite, so the entry carries the path under which the host list
    // received it and a revert can find it by that identity.
    if (s.transaction && addToHost && newInTransaction) s.transaction->push_back(item);
}

// Finds the same block under the same name and path, but with a different time. An equal time
// answers false, and the caller's second search then handles the entry. The pointer leads into the
// drawing's vector and is good until that list next grows or shrinks.
bool TsContentRecentBlockList::findRecentBlockItem(const TsContentRecentBlock& item, TsContentRecentBlock*& found) {
    found = nullptr;
    for (TsContentRecentBlock& e : getDwgRecentBlocks(m_db))
        if (e.blockId() == item.blockId() && e.blockName().equalsNoCase(item.blockName()) &&
            e.filePath().equalsNoCase(item.filePath()) && e.insertTime() != item.insertTime()) {
            found = &e;
            return true;
        }
    return false;
}

// Keeps one entry for each path and name. If the list holds "Door" with id 5 and time 100, adding
// "DOOR" with id 9 and time 200 leaves "Door" with id 9 and time 200; the stored spelling and the
// pin stay. An item with no match is appended as it is.
void TsContentRecentBlockList::addToRecentBlockListOfCurDwg(const TsContentRecentBlock& item) {
    if (!m_db) return;
    TsContentRecentBlock* found = nullptr;
    if (findRecentBlockItem(item, found)) {
        found->setInsertTime(item.insertTime());
        return;
    }
    TsContentRecentBlocks& own = getDwgRecentBlocks(m_db);
    for (TsContentRecentBlock& e : own)
        if (e.isBlockPathEqualTo(item)) {
            e.setInsertTime(item.insertTime());
            e.setBlockId(item.blockId());
            return;
        }
    own.push_back(item);
}

void TsContentRecentBlockList::setAllowUpdateRecentItemPath(bool allow) { recentListState().allowUpdatePath = allow; }
bool TsContentRecentBlockList::allowUpdateRecentItemPath() { return recentListState().allowUpdatePath; }

// The drawing's own record is tried first, and the trace through other open drawings runs when
// that gives nothing. Items not marked as new keep their path.
bool TsContentRecentBlockList::udpateRecentItemPath(TsContentRecentBlock& item) {
    if (!recentListState().allowUpdatePath || !item.isNewBlock()) return false;
    return udpateRecentItemWithCurrentDocPath(item) || udpateRecentItemPathToOriginalFilePath(item);
}

bool TsContentRecentBlockList::udpateRecentItemWithCurrentDocPath(TsContentRecentBlock& item) {
    TsApDocument* doc = documentOf(m_db);
    if (item.blockId().isNull() || !doc) return false;
    // A path to some other file already names a source and must not be overwritten; an empty path
    // or the drawing's own file may be replaced.
    if (!item.filePath().isEmpty() && !item.filePath().equalsNoCase(doc->fileName())) return false;
    TsString external;
    if (!isBlockFromExternalDwg(item.blockId(), external)) return false;
    item.setFilePath(external);
    return true;
}

bool TsContentRecentBlockList::udpateRecentItemPathToOriginalFilePath(TsContentRecentBlock& item) {
    TsString origin;
    if (!traceBlockSourceFilePath(item.filePath(), item.blockName(), origin)) return false;
    item.setFilePath(origin);
    return true;
}

// The first matching entry in list order wins. On false the path argument is left untouched, so
// callers must go by the result.
bool TsContentRecentBlockList::isBlockFromExternalDwg(const TsDbObjectId& blockId, TsString& path) {
    if (blockId.isNull()) return false;
    TsDbDatabase* db = blockId.database();
    TsApDocument* doc = documentOf(db);
    if (!doc) return false;
    const TsString& own = doc->fileName();
    for (const TsContentRecentBlock& e : getDwgRecentBlocks(db))
        if (e.blockId() == blockId && !e.filePath().isEmpty() && !e.filePath().equalsNoCase(own)) {
            path = e.filePath();
            return true;
        }
    return false;
}

// The path serves as the cursor of the walk, and the block name stays the same at each step. If
// the block in open drawing A is recorded as coming from B, and in open drawing B as coming from
// C, origin becomes B and then C; when C is not open the walk stops there and answers true with C.
bool traceBlockSourceFilePath(TsString path, const TsString& blockName, TsString& origin) {
    bool found = false;
    // Two drawings that each record the other as the source would lead round for ever.
    for (int step = 1;;) {
        TsApDocument* doc = TsContentUtils::getDocument(path);
        TsDbDatabase* db = doc ? doc->database() : nullptr;
        if (!db) break;
        TsDbObjectId id = findBlockIdByName(blockName, db, true);
        if (id.isNull()) break;
        TsString external;
        if (!TsContentRecentBlockList::isBlockFromExternalDwg(id, external) || external.isEmpty()) break;
        if (external == origin) break;
        origin = external;
        found = true;
        path = external;
        // The count starts at 1, so the 10000th hop ends the walk, and the last file reached is
        // still answered as found.
        if (++step > 10000) return true;
    }
    return found;
}

// ---- removing ----

bool TsContentRecentBlockList::removeFromInMemoryRecentBlockList(const TsContentRecentBlock& item, TsDbDatabase* db) {
    if (!db) return false;
    // The item must not be a reference into this same list: entries are moved while they are being
    // compared, and the item would change under the comparison.
    return std::erase_if(getDwgRecentBlocks(db), [&](const TsContentRecentBlock& e) { return e.isBlockPathEqualTo(item); }) > 0;
}

bool TsContentRecentBlockList::removeFromCurDwgRecentBlockList(const TsContentRecentBlock& item) {
    return removeFromInMemoryRecentBlockList(item, tsdbWorkingDatabase());
}

bool TsContentRecentBlockList::removeFromDwgRecentBlockList(const TsDbObjectId& blockId) {
    TsDbDatabase* db = blockId.database();
    if (!db) return false;
    return std::erase_if(getDwgRecentBlocks(db), [&](const TsContentRecentBlock& e) { return e.blockId() == blockId; }) > 0;
}

bool TsContentRecentBlockList::removeFromRecentBlockList(const TsContentRecentBlock& item) {
    if (isRemovingOfRecentItemDisabled()) return false;
    // Both removals run before either result is tested, so a hit in the drawing's list does not
    // keep the entry alive in the host list.
    bool fromDrawing = removeFromInMemoryRecentBlockList(item, tsdbWorkingDatabase());
    bool fromHost = provider()->removeRecentBlockItem(item);
    if (!fromDrawing && !fromHost) return false;
    markRecentListChanged();
    return true;
}

void TsContentRecentBlockList::removeFromRecentBlockListAndNotify(const TsContentRecentBlock& item) {
    if (removeFromRecentBlockList(item)) TsPalisadeDataChangeNotifier::notify();
}

bool TsContentRecentBlockList::cleanupSnapshotFromRecentBlockList(const TsContentRecentBlock& item) {
    bool removed = false;
    // The removal stands to the left of the "or", so it runs for each document even after an
    // earlier one has already answered true.
    for (TsApDocument* doc : tsDocManagerPtr()->documents())
        removed = removeFromInMemoryRecentBlockList(item, doc->database()) || removed;
    return removed;
}

void TsContentRecentBlockList::cleanupSerializedBlocks(const TsContentRecentBlocks& list) {
    if (!m_db) return;
    getDwgRecentBlocks(m_db) = list;
}

// This is a plain flag, not a counter: one enable undoes any number of disables, unlike the
// tracking switch.
void TsContentRecentBlockList::disableRemovingOfRecentItem() { recentListState().removalDisabled = true; }
void TsContentRecentBlockList::enableRemovingOfRecentItem() { recentListState().removalDisabled = false; }

bool TsContentRecentBlockList::isRemovingOfRecentItemDisabled() {
    return recentListState().removalDisabled && dynamic_cast<DataProviderForWholeList*>(provider()) != nullptr;
}

// ---- pinning and renaming ----

void TsContentRecentBlockList::setRecentBlockItemPinState(const TsContentRecentBlock& item, bool pinned) {
    TsContentRecentBlocks stored;
    // Saving replaces the registry list as a whole, so the change has to start from a fresh and
    // complete reading of it, or other entries would be lost.
    readRecentBlockListFromRegistry(stored);
    for (TsContentRecentBlock& e : stored)
        if (e.isBlockPathEqualTo(item)) e.setIsPinned(pinned);
    saveRecentBlockListToRegistry(stored);
    setPinStateInCurDwgRecentBlockList(item, pinned);
}

void TsContentRecentBlockList::setPinStateInCurDwgRecentBlockList(const TsContentRecentBlock& item, bool pinned) {
    TsDbDatabase* working = tsdbWorkingDatabase();
    if (!working) return;
    for (TsContentRecentBlock& e : getDwgRecentBlocks(working))
        if (e.isBlockPathEqualTo(item)) e.setIsPinned(pinned);
}

void TsContentRecentBlockList::renameBlockNameInCurDwgRecentList(const TsDbObjectId& blockId, const TsString& oldName,
                                                                 const TsString& newName) {
    TsDbDatabase* working = tsdbWorkingDatabase();
    // A rename that changes only the case stops here, because the identity of an entry ignores
    // case and the old entry still matches.
    if (blockId.isNull() || blockId.isErased() || !working || oldName.isEmpty() || oldName.equalsNoCase(newName))
        return;
    const TsString path = TsContentUtils::isCurDocNamed() ? TsContentUtils::getDatabaseFileName(working) : TsString();
    TsContentRecentBlockList list(working);
    // The new name enters the list only in place of an old entry; a block that was not listed
    // stays unlisted after its rename. The same exit is taken while removing is switched off.
    if (!list.removeFromRecentBlockList(TsContentRecentBlock(path, oldName))) return;
    TsContentRecentBlock renamed(path, newName);
    // Without the block id, addToRecentBlockList would skip the drawing's own list, and in a
    // drawing without a name, where the path is empty, the entry would then be kept nowhere.
    renamed.setBlockId(blockId);
    list.addToRecentBlockList(renamed, true, true);
}

// ---- an insertion's transaction and the switches ----

void TsContentRecentBlockList::startAddingRecentBlockListTransaction() {
    // Starting again while a transaction is open discards the entries recorded so far.
    recentListState().transaction = std::make_unique<TsContentRecentBlocks>();
}

// Ending only forgets the record; the added entries stay in the host list. A failed insertion
// therefore has to revert before it ends the transaction.
void TsContentRecentBlockList::endAddingRecentBlockListTransaction() { recentListState().transaction.reset(); }

// Takes back the host entries only; the drawing's own list is not touched. The transaction stays
// open with its record until it is ended.
void TsContentRecentBlockList::revertRecentItemsAddedInTransaction() {
    TsRecentListState& s = recentListState();
    if (!s.transaction || isRemovingOfRecentItemDisabled()) return;
    for (const TsContentRecentBlock& e : *s.transaction)
        if (provider()->removeRecentBlockItem(e)) markRecentListChanged();
}

bool TsContentRecentBlockList::isRecentBlockListTransactionOpen() { return recentListState().transaction != nullptr; }

// Null while no transaction is open. The pointer is good until the transaction ends, a new one
// starts or the module unloads.
const TsContentRecentBlocks* TsContentRecentBlockList::transactionRecentBlocks() {
    return recentListState().transaction.get();
}

// Calls may nest. From a counter of 1, two disables give -1; one enable gives 0, which is still
// off, and the second gives 1, which is on again.
void TsContentRecentBlockList::disableRecentBlockTracking() { --recentListState().trackingCounter; }
void TsContentRecentBlockList::enableRecentBlockTracking() { ++recentListState().trackingCounter; }
bool TsContentRecentBlockList::isRecentBlockTrackingEnabled() { return recentListState().trackingCounter > 0; }
bool TsContentRecentBlockList::isBlockMRUListDisabled() { return TsContentUtils::getBlockMRUListCount() < 1; }

// ---- the module's unload ----

void destroyRecentBlockListHolders() {
    TsRecentListState& s = recentListState();
    // References handed out by getDwgRecentBlocks for a drawing end here. The tracking counter and
    // the two switches are not reset and keep their values.
    s.lists.reset();
    s.newlyAdded.reset();
    // An insertion still open when the module goes has nothing left to take back.
    s.transaction.reset();
    s.validatedSinceLoad = false;
    clearDrawingBlockNameCache();
}

bool recentBlockListHoldersExist() { return recentListState().lists != nullptr; }

// ---- the host list from the whole registry list ----

void fillHostRecentBlocksFromWholeList(std::vector<TsString>& out) {
    TsDbDatabase* working = tsdbWorkingDatabase();
    TsContentRecentBlocks list;
    TsContentRecentBlockList(working).readRecentBlockList(list);
    std::set<std::int64_t> touched;
    if (working) TsContentUtils::getRefEditImpactedBlock(working, touched);
    const TsString own = fileNameOf(working);
    out.clear();
    for (const TsContentRecentBlock& e : list) {
        // When the working drawing has no file name, each entry is checked by its block name
        // against that drawing, whatever its path.
        if (e.filePath().isEmpty() || own.isEmpty() || e.filePath() == own) {
            // A block of the working drawing: not while the block editor or a reference edit has it.
            TsDbObjectId id = working ? findBlockIdByName(e.blockName(), working, true) : TsDbObjectId();
            // The reference-edit set holds ids as plain integers, hence the conversion before the
            // lookup.
            if (TsContentUtils::isInBEdit(id) || touched.count(id.asOldId())) continue;
        }
        // The list holds plain entries, so this writes the short item text, without the block
        // flags and the serialize state.
        out.push_back(e.getPropertyStr());
    }
}
