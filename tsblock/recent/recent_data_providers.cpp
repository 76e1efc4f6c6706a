// The providers through which the host's data-item manager reads the recent list.

#include "tsblock/recent/recent_data_providers.h"

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "host/pal/platform.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/recent/recent_registry_store.h"

#include <algorithm>

namespace {

// Block times are seconds since 1970; so are the file times they are compared with.
std::int64_t fileTimeSeconds(const TsString& path) {
    // The file time comes in nanoseconds and the division cuts off the fraction:
    // 1700000000999999999 becomes 1700000000, so a block stamped in the same second as its file
    // counts as no newer than it.
    return TsFileModTime::getFileModifyTime(path) / 1000000000LL;
}

// Renames with the list's path updating switched off, so that the new name is kept as given.
void addToHostKeepingPath(TsContentRecentBlock& item, TsContentRecentBlockList& list) {
    // The switch is module-wide, so it must be off only for this one call. It ends up on whatever
    // it was before, so a caller must not count on its own "off" lasting past this point.
    TsContentRecentBlockList::setAllowUpdateRecentItemPath(false);
    list.addToRecentBlockList(item, true, false);
    TsContentRecentBlockList::setAllowUpdateRecentItemPath(true);
}

}  // namespace

// ---- the whole list ----

void DataProviderForWholeList::fillHostRecentBlockList(TsArray<TsString>& collection) {
    fillHostRecentBlocksFromWholeList(collection);
}

void DataProviderForWholeList::addRecentBlockItem(const TsContentRecentBlock& item) { upsertRecentItem(item); }

// Reads the stored list, drops each entry with the item's block path and writes the rest back. The
// answer comes from the two sizes: 5 entries before and 3 after gives true, 5 and 5 gives false.
bool DataProviderForWholeList::removeRecentBlockItem(const TsContentRecentBlock& item) {
    TsContentRecentBlocks stored;
    readRecentBlockListFromRegistry(stored);
    const size_t before = stored.size();
    std::erase_if(stored, [&](const TsContentRecentBlock& e) { return e.isBlockPathEqualTo(item); });
    saveRecentBlockListToRegistry(stored);
    return stored.size() != before;
}

void DataProviderForWholeList::readRecentBlockItems(TsContentRecentBlocks& items) {
    readRecentBlockListFromRegistry(items);
}

// An item without a path simply takes the new name. One with a path is moved only when it is a new
// block, the name really changes beyond letter case, and its path is the old name; otherwise item
// and list stay untouched.
void DataProviderForWholeList::renameRecentBlockItemsFile(TsContentRecentBlock& item, TsContentRecentBlockList& list,
                                                          const TsString& oldName, const TsString& newName) {
    if (item.filePath().isEmpty()) {
        item.setFilePath(newName);
        addToHostKeepingPath(item, list);
        return;
    }
    if (!item.isNewBlock() || oldName.equalsNoCase(newName) || !item.filePath().equalsNoCase(oldName)) return;
    // Removal comes first because the entry is found by the item's path; once the path is changed,
    // the entry under the old name would no longer match and would stay behind.
    list.removeFromRecentBlockList(item);
    item.setFilePath(newName);
    list.addToRecentBlockList(item, true, true);
}

// ---- the list of what was added while the host runs ----

bool DataProviderForUnsavedList::RecentItemKeyLess::operator()(const RecentItemKey& a, const RecentItemKey& b) const {
    // In-memory items, with time 0, sort ahead of items with a positive time. "DOOR" and "Door"
    // with equal time and path are one key, while two spellings of a path that differ in case are
    // two.
    if (a.modifyTime != b.modifyTime) return a.modifyTime < b.modifyTime;
    int names = a.blockName.compareNoCase(b.blockName);
    if (names != 0) return names < 0;
    return a.filePath.compare(b.filePath) < 0;
}

// The time is looked up now and then frozen in the key. If the block's time changes later, the
// stored entry keeps its old key, and a lookup made with the new time does not meet it.
DataProviderForUnsavedList::RecentItemKey DataProviderForUnsavedList::makeKey(
    const TsContentRecentBlockWithSerializeState& item) const {
    RecentItemKey key{item.filePath(), item.blockName(), 0};
    if (item.serializeState() != TsContentRecentBlockWithSerializeState::IN_MEMORY)
        key.modifyTime = TsContentUtils::getBlockModifyTime(item.filePath(), item.blockName());
    return key;
}

// The probe carries time 0, the time makeKey gives an in-memory item, so a saved entry of the same
// block with a real time is passed over.
DataProviderForUnsavedList::Items::iterator DataProviderForUnsavedList::findInMemoryItem(const TsString& filePath,
                                                                                         const TsString& blockName) {
    return m_items.find(RecentItemKey{filePath, blockName, 0});
}

// Keeps the rule that a map emptied by removal goes back to kNothingHandedOver. insertItem erases
// a twin directly instead, because it refills the map at once and sets the state itself.
void DataProviderForUnsavedList::erase(Items::iterator it) {
    m_items.erase(it);
    if (m_items.empty()) m_listState = kNothingHandedOver;
}

void DataProviderForUnsavedList::insertItem(std::unique_ptr<TsContentRecentBlockWithSerializeState> item) {
    if (!item) return;
    // A saved item replaces the in-memory entry of the same block, which would otherwise remain
    // under its own key with time 0. In the state kNothingHandedOver the map is empty, so there is
    // no twin to look for.
    if (item->serializeState() != TsContentRecentBlockWithSerializeState::IN_MEMORY &&
        m_listState != kNothingHandedOver) {
        auto twin = findInMemoryItem(item->filePath(), item->blockName());
        if (twin != m_items.end()) m_items.erase(twin);
    }
    // The key needs a statement of its own: it is read from the item, which the next line moves
    // away.
    RecentItemKey key = makeKey(*item);
    m_items[key] = std::move(item);
    // A change after a hand-over cancels it: cleanupSerializedItems then does nothing until the
    // items have been collected again.
    m_listState = kChanged;
}

// For example, a block changed at 1700000005 in a file written at 1700000000 is not marked
// serializable; with a file time of 1700000005 or later it is. An item with a path and no block
// name skips the time comparison.
void DataProviderForUnsavedList::addRecentBlockItem(const TsContentRecentBlock& item) {
    // A whole drawing is always in its file; a block is when it is no newer than its file.
    const bool serializable =
        (!item.filePath().isEmpty() && item.blockName().isEmpty()) ||
        TsContentUtils::getBlockModifyTime(item.filePath(), item.blockName()) <= fileTimeSeconds(item.filePath());
    auto entry = std::make_unique<TsContentRecentBlockWithSerializeState>(item);
    if (serializable) entry->setSerializeState(TsContentRecentBlockWithSerializeState::SERIALIZABLE);
    insertItem(std::move(entry));
}

// Takes out at most one entry per call, the in-memory one before the saved one. The saved entry is
// found only while the block's present time equals the time in its key.
bool DataProviderForUnsavedList::removeRecentBlockItem(const TsContentRecentBlock& item) {
    auto it = findInMemoryItem(item.filePath(), item.blockName());
    if (it == m_items.end())
        it = m_items.find(RecentItemKey{item.filePath(), item.blockName(),
                                        TsContentUtils::getBlockModifyTime(item.filePath(), item.blockName())});
    if (it == m_items.end()) return false;
    erase(it);
    return true;
}

// Saved items stay, since their files outlive the database. In-memory items go when their block
// lies in the dying database, and also when their block id is no longer valid, whichever database
// it belonged to.
void DataProviderForUnsavedList::onDatabaseToBeDestroyed(TsDbDatabase* db) {
    std::erase_if(m_items, [&](const auto& entry) {
        const TsContentRecentBlockWithSerializeState& item = *entry.second;
        if (item.serializeState() != TsContentRecentBlockWithSerializeState::IN_MEMORY) return false;
        return !item.blockId().isValid() || item.blockId().database() == db;
    });
    if (m_items.empty()) m_listState = kNothingHandedOver;
}

// The pointers still belong to the map and hold only until their entries are erased or replaced.
// Filling and plain reading both come through here, so either one moves the state to kHandedOver,
// even with an empty map.
std::vector<const TsContentRecentBlockWithSerializeState*> DataProviderForUnsavedList::collectItems() {
    std::vector<const TsContentRecentBlockWithSerializeState*> items;
    for (const auto& [key, item] : m_items) items.push_back(item.get());
    m_listState = kHandedOver;
    return items;
}

void DataProviderForUnsavedList::readRecentBlockItems(TsContentRecentBlocks& items) {
    for (const TsContentRecentBlockWithSerializeState* item : collectItems()) items.push_back(TsContentRecentBlock(*item));
}

// Saved items go to the collection straight from the map. The unsaved ones take a longer way: they
// are merged with the current drawing's own list, reduced to one per block, and added only if they
// belong to the current drawing.
void DataProviderForUnsavedList::fillHostRecentBlockList(TsArray<TsString>& collection) {
    TsContentRecentBlocks work;
    for (const TsContentRecentBlockWithSerializeState* item : collectItems()) {
        work.push_back(TsContentRecentBlock(*item));
        if (item->serializeState() != TsContentRecentBlockWithSerializeState::IN_MEMORY)
            collection.push_back(item->getPropertyStr());
    }
    if (TsDbDatabase* working = tsdbWorkingDatabase()) {
        TsContentRecentBlockList list(working);
        // Filtering first keeps blocks that were erased or renamed in the drawing from being read
        // into the work list on the next line.
        list.filterInvalidCurDwgRecentBlocks();
        list.getRecentBlockListFromCurrentDrawing(work);
    }
    // One entry per block, the current drawing's own copy (later in the list) winning.
    TsContentRecentBlocks reduced;
    // Walking backwards lets the last copy win: from A, B, A2, where A and A2 name the same block,
    // reduced becomes A2, B.
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        if (std::none_of(reduced.begin(), reduced.end(), [&](const TsContentRecentBlock& r) { return r.isBlockPathEqualTo(*it); }))
            reduced.push_back(*it);
    TsApDocument* current = tsDocManagerPtr()->curDocument();
    // An empty path stands for a drawing not yet saved and counts as the current one. With no open
    // document only such entries pass.
    auto ofCurrentDocument = [&](const TsContentRecentBlock& e) {
        return e.filePath().isEmpty() || (current && e.filePath().equalsNoCase(current->fileName()));
    };
    for (const TsContentRecentBlock& e : reduced) {
        if (!ofCurrentDocument(e)) continue;
        // A block with a saved entry in the map was already put in the collection by the first
        // loop; without this test it would appear twice.
        const bool saved = std::any_of(m_items.begin(), m_items.end(), [&](const auto& entry) {
            return entry.second->serializeState() != TsContentRecentBlockWithSerializeState::IN_MEMORY &&
                   entry.second->isBlockPathEqualTo(e);
        });
        if (!saved) collection.push_back(TsContentRecentBlockWithSerializeState(e).getPropertyStr());
    }
}

// Acts only directly after a hand-over. An item added in between has set kChanged, so the saved
// items stay until the manager has been given them; a second call in a row does nothing.
void DataProviderForUnsavedList::cleanupSerializedItems() {
    if (m_listState != kHandedOver) return;
    std::erase_if(m_items, [](const auto& entry) {
        return entry.second->serializeState() != TsContentRecentBlockWithSerializeState::IN_MEMORY;
    });
    m_listState = m_items.empty() ? kNothingHandedOver : kSavedItemsDropped;
    TsDbDatabase* working = tsdbWorkingDatabase();
    TsApDocument* current = tsDocManagerPtr()->curDocument();
    if (!working || !current || !current->isNamedDrawing()) return;
    TsContentRecentBlocks kept;
    // Only in-memory items are left in the map here. Those whose block lies in the working drawing
    // are passed on as the ones to keep.
    for (const auto& [key, item] : m_items)
        if (item->blockId().isValid() && item->blockId().database() == working) kept.push_back(TsContentRecentBlock(*item));
    TsContentRecentBlockList(working).cleanupSerializedBlocks(kept);
}

// After a save from A.dwg to B.dwg, an item without a path or with path A.dwg ends up with B.dwg.
// The latter moves only if the map still holds its in-memory entry; a saved entry alone is left as
// it is.
void DataProviderForUnsavedList::renameRecentBlockItemsFile(TsContentRecentBlock& item, TsContentRecentBlockList& list,
                                                            const TsString& oldName, const TsString& newName) {
    if (item.filePath().isEmpty()) {
        item.setFilePath(newName);
        addToHostKeepingPath(item, list);
        return;
    }
    if (oldName.equalsNoCase(newName)) {
        // The save may have made the item's block no newer than its file: the host takes it anew.
        list.addToRecentBlockList(item, true, false);
        return;
    }
    if (!item.filePath().equalsNoCase(oldName) || findInMemoryItem(item.filePath(), item.blockName()) == m_items.end())
        return;
    // The entry must leave while the item still has its old path, because the path is part of its
    // key.
    list.removeFromRecentBlockList(item);
    item.setFilePath(newName);
    list.addToRecentBlockList(item, true, true);
}

// ---- the provider of this run ----

int recentBlockProviderTargetOS() {
    static const int os = Morvane::Tessaro::PAL::Platform::getTargetOS();
    return os;
}

IRecentBlockHostDataProvider* getRecentBlockHostDataProvider() {
    // Both branches are converted to the base pointer because the conditional operator needs one
    // common type. The static object owns the provider until the program ends, so callers must not
    // delete what they get.
    static std::unique_ptr<IRecentBlockHostDataProvider> provider =
        recentBlockProviderTargetOS() == Morvane::Tessaro::PAL::Platform::kThisHost
            ? std::unique_ptr<IRecentBlockHostDataProvider>(std::make_unique<DataProviderForWholeList>())
            : std::unique_ptr<IRecentBlockHostDataProvider>(std::make_unique<DataProviderForUnsavedList>());
    return provider.get();
}

// ---- the data-item objects ----

void TsDataItemRecentBlockHost::getRecentBlocks(std::vector<TsString>& items) {
    getRecentBlockHostDataProvider()->fillHostRecentBlockList(items);
}

// Second half of the exchange begun by getRecentBlocks: that call moves the map to kHandedOver,
// and this one lets the saved items go. With the whole-list provider it has no effect.
void TsDiManagerReactorPalisade::recentBlockCollectionReset() {
    getRecentBlockHostDataProvider()->cleanupSerializedItems();
}

void TsDiRecentBlockCollectionReactor::recentBlockListChanged() { TsDiNotifyRecentBlockCollectionReset(); }

TsDataItemRecentBlockHost& dataItemRecentBlockHost() {
    static TsDataItemRecentBlockHost host;
    return host;
}

TsDiManagerReactorPalisade& dataItemManagerReactor() {
    static TsDiManagerReactorPalisade reactor;
    return reactor;
}

// Returns the pointer itself by reference so that the initialisation can set it. Nothing here
// frees the object.
TsDiRecentBlockCollectionReactor*& recentBlockCollectionReactor() {
    static TsDiRecentBlockCollectionReactor* reactor = nullptr;
    return reactor;
}
