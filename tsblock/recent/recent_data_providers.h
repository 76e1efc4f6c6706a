#pragma once
// The host's data-item manager keeps a recent-blocks collection of its own; the module feeds it
// through one provider, chosen once by the platform's target operating system:
// - on this host (3) the recent list is the registry list, which every operation reads, changes
//   and rewrites, and the manager is handed the whole list;
// - elsewhere the module keeps a map of what was added while the host runs; the manager is handed
//   the items already saved in their files and the current drawing's unsaved ones, and once it has
//   taken them the saved items leave the map.
// Three small objects connect the module to the manager: the recent-block host it asks, its
// reactor that hears that the list was taken, and the recent-list listener that tells it to reset.

#include "host/di/dimanager.h"
#include "tsblock/module/recent_listeners.h"
#include "tsblock/recent/recent_block_list.h"

#include <cstdint>
#include <map>
#include <memory>

class TsDbDatabase;

class IRecentBlockHostDataProvider {
public:
    virtual ~IRecentBlockHostDataProvider() = default;
    // Fills the manager's collection with item texts.
    virtual void fillHostRecentBlockList(TsArray<TsString>& collection) = 0;
    virtual void addRecentBlockItem(const TsContentRecentBlock& item) = 0;
    // True when an entry was removed.
    virtual bool removeRecentBlockItem(const TsContentRecentBlock& item) = 0;
    virtual void onDatabaseToBeDestroyed(TsDbDatabase* db) = 0;
    virtual void readRecentBlockItems(TsContentRecentBlocks& items) = 0;
    virtual void cleanupSerializedItems() = 0;
    // A drawing was saved from oldName to newName: the item (changed in place) follows it.
    virtual void renameRecentBlockItemsFile(TsContentRecentBlock& item, TsContentRecentBlockList& list,
                                            const TsString& oldName, const TsString& newName) = 0;
};

class DataProviderForWholeList : public IRecentBlockHostDataProvider {
public:
    void fillHostRecentBlockList(TsArray<TsString>& collection) override;
    void addRecentBlockItem(const TsContentRecentBlock& item) override;
    // Rewrites the registry list without the item's entries, also when it held none.
    bool removeRecentBlockItem(const TsContentRecentBlock& item) override;
    void onDatabaseToBeDestroyed(TsDbDatabase*) override {}
    void readRecentBlockItems(TsContentRecentBlocks& items) override;
    void cleanupSerializedItems() override {}
    void renameRecentBlockItemsFile(TsContentRecentBlock& item, TsContentRecentBlockList& list,
                                    const TsString& oldName, const TsString& newName) override;
};

class DataProviderForUnsavedList : public IRecentBlockHostDataProvider {
public:
    // An item's key: its file, block and, for an item saved in its file, the block's time (an
    // in-memory item has time 0), so one block may have an in-memory and a saved entry.
    struct RecentItemKey {
        TsString filePath;
        TsString blockName;
        std::int64_t modifyTime = 0;
    };
    // Times first, then block names ignoring case, then paths exactly.
    struct RecentItemKeyLess {
        bool operator()(const RecentItemKey& a, const RecentItemKey& b) const;
    };
    using Items = std::map<RecentItemKey, std::unique_ptr<TsContentRecentBlockWithSerializeState>, RecentItemKeyLess>;
    // Where the hand-over to the manager stands.
    enum ListState : std::int32_t { kNothingHandedOver = 0, kChanged = 1, kHandedOver = 2, kSavedItemsDropped = 3 };

    void fillHostRecentBlockList(TsArray<TsString>& collection) override;
    void addRecentBlockItem(const TsContentRecentBlock& item) override;
    bool removeRecentBlockItem(const TsContentRecentBlock& item) override;
    void onDatabaseToBeDestroyed(TsDbDatabase* db) override;
    void readRecentBlockItems(TsContentRecentBlocks& items) override;
    void cleanupSerializedItems() override;
    void renameRecentBlockItemsFile(TsContentRecentBlock& item, TsContentRecentBlockList& list,
                                    const TsString& oldName, const TsString& newName) override;

    const Items& items() const { return m_items; }
    ListState listState() const { return m_listState; }

private:
    void insertItem(std::unique_ptr<TsContentRecentBlockWithSerializeState> item);
    RecentItemKey makeKey(const TsContentRecentBlockWithSerializeState& item) const;
    Items::iterator findInMemoryItem(const TsString& filePath, const TsString& blockName);
    void erase(Items::iterator it);
    std::vector<const TsContentRecentBlockWithSerializeState*> collectItems();

    Items m_items;
    ListState m_listState = kNothingHandedOver;
};

// The provider of this run, made at the first call by the platform's target operating system.
IRecentBlockHostDataProvider* getRecentBlockHostDataProvider();
// The target operating system the provider was chosen by (asked once).
int recentBlockProviderTargetOS();

// The manager's recent-block host: its request goes to the provider.
class TsDataItemRecentBlockHost : public TsDiRecentBlockHost {
public:
    void getRecentBlocks(std::vector<TsString>& items) override;
};

// Hears that the manager took the list, and lets the provider drop what was saved.
class TsDiManagerReactorPalisade : public TsDiManagerReactor {
public:
    void recentBlockCollectionReset() override;
};

// Tells the manager that its collection must be read again.
class TsDiRecentBlockCollectionReactor : public TsContentRecentBlockListReactor {
public:
    void recentBlockListChanged() override;
};

// The module's two data-item objects.
TsDataItemRecentBlockHost& dataItemRecentBlockHost();
TsDiManagerReactorPalisade& dataItemManagerReactor();
// The recent-list listener, null until the initialisation makes it.
TsDiRecentBlockCollectionReactor*& recentBlockCollectionReactor();
