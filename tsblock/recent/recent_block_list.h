#pragma once
// The recent-blocks list of the palette: the blocks the user inserted, pasted, wrote out or made,
// with their source file. It lives in three stores:
// - the host list, held by the data provider (the registry list itself on this host, or the
//   provider's own map of what was added while the host runs);
// - one list per open drawing, in memory, made on first use and dropped with the drawing;
// - the registry list that outlives the host, read and written by pinning, by an insertion's
//   transaction and by the validation.
// The object holds one drawing, whose list its instance members use. Changes set the notifier's
// kind 1 (the recent list), whose listeners hear of them when the command ends.

#include "host/db/objectid.h"
#include "tsblock/recent/recent_block.h"

#include <set>
#include <vector>

class TsDbDatabase;
class TsDbEntity;
class TsDbObject;
class DataProviderForUnsavedList;

using TsContentRecentBlocks = std::vector<TsContentRecentBlock>;

class TsContentRecentBlockList {
public:
    // The working drawing.
    TsContentRecentBlockList();
    explicit TsContentRecentBlockList(TsDbDatabase* db) : m_db(db) {}
    TsDbDatabase* database() const { return m_db; }

    // ---- reading ----
    // The whole list for the palette: the host list (validated once per module load), this
    // drawing's own entries, sorted (pinned first, then the newest) and cut to BLOCKMRULIST.
    void readRecentBlockList(TsContentRecentBlocks& out);
    // Appends the host list (validated once per module load); neither sorted nor cut.
    void readSerializedRecentBlockList(TsContentRecentBlocks& out);
    // Appends this drawing's entries that are still valid and usable.
    void getCurrentDwgRecentBlocks(TsContentRecentBlocks& out);
    // A drawing's own list, made empty when it has none. A null drawing keeps no list: an empty
    // one is answered, emptied again at every call.
    static TsContentRecentBlocks& getDwgRecentBlocks(TsDbDatabase* db);
    // Stores the list as the registry list, whatever the provider.
    void saveRecentBlockList(const TsContentRecentBlocks& list);
    // The list holds the item (same path and name ignoring case, or, for an item without a path,
    // the same name under this drawing's file).
    bool hasBlockItemInRecentList(const TsContentRecentBlocks& list, const TsContentRecentBlock& item) const;
    // The whole list holds a block of this drawing's file of that name.
    bool hasBlockItemInRecentList(const TsString& blockName);
    // The same, with the name as the list stores it.
    bool getBlockNameInRecentList(const TsString& blockName, TsString& storedName);

    // ---- adding ----
    // Adds the item to the host list (when it has a path and addToHost) and to this drawing's
    // list (when addToCurDwg and it has a block id). Nothing while BLOCKMRULIST is below 1, while
    // tracking is off, or for a file that is no drawing. A new block's path may be rewritten to
    // the drawing it was copied from.
    void addToRecentBlockList(TsContentRecentBlock& item, bool addToHost, bool addToCurDwg);
    static void setAllowUpdateRecentItemPath(bool allow);
    static bool allowUpdateRecentItemPath();
    // The block came from another drawing file: its drawing's list records it under that path.
    static bool isBlockFromExternalDwg(const TsDbObjectId& blockId, TsString& path);

    // ---- removing ----
    // From the working drawing's list and the host list; false when neither held it (and while
    // removing is switched off on this host).
    bool removeFromRecentBlockList(const TsContentRecentBlock& item);
    // The same, and the listeners hear of it at once.
    void removeFromRecentBlockListAndNotify(const TsContentRecentBlock& item);
    static bool removeFromCurDwgRecentBlockList(const TsContentRecentBlock& item);
    // Every entry of the block from its drawing's list.
    static bool removeFromDwgRecentBlockList(const TsDbObjectId& blockId);
    // The item from every open drawing's list (not the host list).
    static bool cleanupSnapshotFromRecentBlockList(const TsContentRecentBlock& item);
    // Replaces this drawing's list by copies of the entries.
    void cleanupSerializedBlocks(const TsContentRecentBlocks& list);
    static void disableRemovingOfRecentItem();
    static void enableRemovingOfRecentItem();
    // Switched off, and the host list is the whole registry list.
    static bool isRemovingOfRecentItemDisabled();

    // ---- pinning and renaming ----
    // Rewrites the registry list with the item's entries pinned or not (also when nothing
    // changes), and the working drawing's list likewise; nobody is told.
    static void setRecentBlockItemPinState(const TsContentRecentBlock& item, bool pinned);
    // A block of the working drawing was renamed: its entry under the drawing's file (or without
    // a path while the drawing has none) is replaced by a new one of the new name.
    static void renameBlockNameInCurDwgRecentList(const TsDbObjectId& blockId, const TsString& oldName,
                                                  const TsString& newName);

    // ---- an insertion's transaction ----
    // What an insertion adds to the host list that the registry list did not hold is recorded,
    // so that a failed insertion takes it out again. Transactions do not nest.
    static void startAddingRecentBlockListTransaction();
    static void endAddingRecentBlockListTransaction();
    static void revertRecentItemsAddedInTransaction();
    static bool isRecentBlockListTransactionOpen();
    static const TsContentRecentBlocks* transactionRecentBlocks();
    // Tracking is on while every disable has been matched by an enable.
    static void disableRecentBlockTracking();
    static void enableRecentBlockTracking();
    static bool isRecentBlockTrackingEnabled();
    static bool isBlockMRUListDisabled();

    // ---- validation ----
    // Drops the entries of the drawing's list whose blocks are gone (the palette asks for it).
    static void removeInvalidItemsFromCurDwgRecentBlockList(TsDbDatabase* db);

    // ---- tracking ----
    // A block definition appeared or changed in a drawing: decides whether and under which file
    // and name it enters the list.
    static void trackRecentBlockDefItem(const TsDbDatabase* db, const TsDbObjectId& blockId);
    // A reference directly in a layout leads to tracking its block.
    static void trackRecentBlockRefItem(const TsDbDatabase* db, const TsDbObject* object);
    static void addBlockToRecentList(const TsDbDatabase* db, const TsDbObjectId& blockId, const TsString& filePath,
                                     const TsString& blockName);
    // A drawing file written from a block or read in whole: an entry of the whole drawing.
    static void addWblockFilePathToRecentList(const TsDbObjectId& blockId, const TsString& filePath);
    static void markBlockAsNewlyAdded(const TsDbObjectId& blockId);
    static bool isBlockNewlyAdded(const TsDbObjectId& blockId);
    static void resetNewlyAddedBlockMarks(TsDbDatabase* db);
    static bool blockHasSourceFilePath(const TsDbObjectId& blockId);
    static TsContentRecentBlock getSourceRecentBlock(const TsDbObjectId& blockId);
    static TsString getBlockSourceFilePath(const TsDbObjectId& blockId, bool fromRecentList);
    static bool getNewBlockDefSourceName(const TsDbObjectId& blockId, TsString& name);
    // The block's entries come to stand for the block of the drawing itself.
    static void resetFilePathInCurDwgRecentList(const TsDbObjectId& blockId);
    static void setInsertingWholeExternalFileName(const TsString& fileName);
    static const TsString& getInsertingWholeExternalFileName();
    static bool isInsertingWholeExternalFile();
    // The block a paste brings when it brings exactly one; empty for null.
    static void setCopyPastedBlockName(TsDbDatabase* pasted);
    static TsString getCopyPastedBlockName();
    static void recordInsertTargetName(const TsString& blockName);
    // A block that arrives with the inserted one, not the inserted one itself.
    static bool isEmbeddedInsertBlock(const TsDbObjectId& blockId);
    static void cleanupInsertTargetName();

private:
    friend class DataProviderForUnsavedList;

    void getRecentBlockListFromCurrentDrawing(TsContentRecentBlocks& out);
    bool getBlockNameInList(const TsContentRecentBlocks& list, const TsContentRecentBlock& item, TsString& out) const;
    void addToRecentBlockListOfCurDwg(const TsContentRecentBlock& item);
    bool findRecentBlockItem(const TsContentRecentBlock& item, TsContentRecentBlock*& found);
    bool udpateRecentItemPath(TsContentRecentBlock& item);
    bool udpateRecentItemWithCurrentDocPath(TsContentRecentBlock& item);
    bool udpateRecentItemPathToOriginalFilePath(TsContentRecentBlock& item);
    static bool removeFromInMemoryRecentBlockList(const TsContentRecentBlock& item, TsDbDatabase* db);
    static void setPinStateInCurDwgRecentBlockList(const TsContentRecentBlock& item, bool pinned);
    void filterInvalidRegistryRecentBlocks(TsContentRecentBlocks& list);
    void filterInvalidCurDwgRecentBlocks();
    static void setLastCrashedRecentDrawingFile(const TsString& path);
    static void resetLastCrashedRecentDrawingFile();
    static TsString getLastCrashedRecentDrawingFile();
    static bool isBlockFromDwgDxfFile(const TsDbObjectId& blockId);
    static bool isSupportedFileType(const TsString& path);
    void validateOncePerLoad(TsContentRecentBlocks& list);

    TsDbDatabase* m_db;
};

// Follows a block back through drawings open in the host to the file it was first copied from.
bool traceBlockSourceFilePath(TsString path, const TsString& blockName, TsString& origin);

// The module's unload: the per-drawing lists, the newly-added marks and an open transaction go,
// and the validation runs again after the next load.
void destroyRecentBlockListHolders();
// The per-drawing lists exist (inspection).
bool recentBlockListHoldersExist();

// The host list's item texts for the data-item manager, read through the whole registry list.
void fillHostRecentBlocksFromWholeList(std::vector<TsString>& out);

// A block of a drawing file exists: open documents and pooled drawings first, then the block
// names read from the file without loading it (kept until the module unloads), and only when
// they cannot be read a full open. Only regular files are read or opened.
bool recentBlockSourceExists(const TsString& filePath, const TsString& blockName);
// The names read so far, by file (inspection); forgotten at unload.
size_t drawingBlockNameCacheSize();
void clearDrawingBlockNameCache();

// Whether an entity stands directly in model space or a paper-space layout.
bool isOwnedByLayout(const TsDbEntity* entity);
void collectBlockReferences(const TsDbObjectId& blockId, TsDbObjectIdArray& refs);
void collectLayoutBlockRecords(TsDbDatabase* db, TsDbObjectIdArray& layouts);
void collectPastedBlockDefinitions(TsDbDatabase* db, std::set<TsDbObjectId>& blocks);

// A block copied into the current document enters the list: an empty path stands for the
// document's own file, an empty name (unless kept) for the block's name.
void addBlockToRecentListWithService(const TsDbDatabase* db, const TsDbObjectId& blockId, const TsString& filePath,
                                     const TsString& blockName, bool keepEmptyName);

// The insertion road tells the list through the content utilities' seam: the module's initialise
// connects the seam to the list, its unload disconnects it.
void connectRecentListSeam();
void disconnectRecentListSeam();

extern "C" void tsedAddBlockToRecentBlockList(const TsDbDatabase* db, const TsDbObjectId& blockId,
                                              const TsString& filePath, const TsString& blockName);
