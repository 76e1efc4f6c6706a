#pragma once
// The palette's content: a tree whose root holds the category "Content", the category holds the
// user's block folders, each folder its sub-folders and drawings, and a drawing lists its blocks
// on request. TsContentBlock, the leaf, names one block of one file and travels far beyond the
// tree (the current drawing's block list, the recent list).

#include "host/base/tsstring.h"
#include "host/db/object.h"
#include "tsblock/content/block_data_cache.h"

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

template <class T>
using TsArray = std::vector<T>;

class TsContentObject {
public:
    TsContentObject() = default;
    explicit TsContentObject(const TsString& name) : m_name(name) {}
    // Copies carry the name and the parent link but no sub-items: the sub-items belong to the
    // original. Moves hand the sub-items over.
    TsContentObject(const TsContentObject& other);
    TsContentObject(TsContentObject&& other) noexcept;
    TsContentObject& operator=(const TsContentObject& other);
    TsContentObject& operator=(TsContentObject&& other) noexcept;
    virtual ~TsContentObject();
    virtual TsString name() const { return m_name; }

    TsContentObject* parentItem() const { return m_parent; }
    void setParentItem(TsContentObject* item) { m_parent = item; }
    const std::vector<TsContentObject*>& subItems() const { return m_subItems; }
    // Appends the item (owned from now on) and makes this its parent.
    void addSubItem(TsContentObject* item);
    // Removes every occurrence of the item and deletes it once; null removes null entries only.
    void removeSubItem(TsContentObject* item);

protected:
    void setName(const TsString& name) { m_name = name; }

private:
    void deleteSubItems();
    void adoptSubItemsOf(TsContentObject& other);
    TsString m_name;
    TsContentObject* m_parent = nullptr;
    std::vector<TsContentObject*> m_subItems;
};

// The category of the user's block folders, read from the saved folder list when it is made.
class TsContentCategory : public TsContentObject {
public:
    explicit TsContentCategory(const TsString& name);
    TsContentCategory(const TsContentCategory&) = default;
    TsContentCategory(TsContentCategory&&) = default;
    TsContentCategory& operator=(const TsContentCategory&) = default;
    TsContentCategory& operator=(TsContentCategory&&) = default;
    ~TsContentCategory() override = default;
    // The paths of the direct folders, in order.
    TsArray<TsString> blockContentPaths() const;

protected:
    void addLocalContentFoldersToTree(const TsArray<TsString>& paths);
};

class TsContentRoot : public TsContentObject {
public:
    // Holds the category "Content" only.
    TsContentRoot();
    TsContentRoot(const TsContentRoot&) = default;
    TsContentRoot(TsContentRoot&&) = default;
    TsContentRoot& operator=(const TsContentRoot&) = default;
    TsContentRoot& operator=(TsContentRoot&&) = default;
    ~TsContentRoot() override = default;
};

// A folder of drawings, scanned to every depth when it is made (and never again).
class TsContentFolder : public TsContentObject {
public:
    explicit TsContentFolder(const TsString& path);
    TsContentFolder(const TsContentFolder&) = delete;
    TsContentFolder& operator=(const TsContentFolder&) = delete;
    ~TsContentFolder() override = default;
    // The last component of the path ('/' read as '\'); empty for a path ending in a separator.
    TsString name() const override;
    const TsString& folderPath() const { return m_path; }
    static TsContentFolder* addFolderToContent(const TsString& path, TsContentObject* parent);

private:
    // The real folders (by device and inode) one walk has scanned: each is scanned once, however
    // many links lead to it, so that neither a loop nor a chain of links multiplies the walk.
    using Visited = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    TsContentFolder(const TsString& path, Visited& visited);
    void scanFolder(Visited& visited);
    TsString m_path;
};

// A drawing of a folder; its blocks are listed on request.
class TsContentFile : public TsContentObject {
public:
    explicit TsContentFile(const TsString& path);
    TsContentFile(const TsContentFile&) = delete;
    TsContentFile& operator=(const TsContentFile&) = delete;
    ~TsContentFile() override = default;
    const TsString& filePath() const { return m_path; }
    // Appends an item for each block of the drawing (reserved names left out); called twice, it
    // lists them twice.
    virtual void loadBlocks();

private:
    TsString m_path;
};

// A block of a file; an empty file path stands for the working drawing. The block's flags come
// from the block data cache.
class TsContentBlock : public TsContentObject {
public:
    TsContentBlock() = default;
    TsContentBlock(const TsString& filePath, const TsString& blockName)
        : TsContentObject(blockName), m_filePath(filePath), m_blockName(blockName) {}
    TsContentBlock(const TsContentBlock&) = default;
    TsContentBlock(TsContentBlock&&) = default;
    TsContentBlock& operator=(const TsContentBlock&) = default;
    TsContentBlock& operator=(TsContentBlock&&) = default;
    ~TsContentBlock() override = default;

    const TsString& filePath() const { return m_filePath; }
    const TsString& blockName() const { return m_blockName; }
    void setFilePath(const TsString& path) { m_filePath = path; }
    void setBlockName(const TsString& name) { m_blockName = name; }

    std::int64_t getModifyTime() const;
    bool isDynamic() const;
    bool isAnnotative() const;
    bool explodable() const;
    bool uniformScale() const;
    TsDb::UnitsValue insunits() const;

protected:
    // Computes and caches the block's data when the key is not cached and the block is alive.
    static void fillBlockDataCache(const TsContentBlockDataCache::CacheKey& key, TsDbObjectId blockId);
    // The cache key of a block now: its file (the working drawing's for an empty path), its modify
    // time and, when the answer comes from the file on disk, the file's version. False without a
    // working drawing for an empty path.
    static bool blockDataCacheKey(const TsString& filePath, const TsString& blockName,
                                  TsContentBlockDataCache::CacheKey& key);

private:
    // The cached data of the block, computed and cached on a miss.
    template <class T>
    T lookupCacheData(const std::function<T(const TsContentBlockDataCache::CacheData&)>& select) const;
    TsString m_filePath;
    TsString m_blockName;
};

class TsContentTree {
public:
    // Builds the whole tree from the saved folder list.
    TsContentTree();
    TsContentTree(const TsContentTree&) = delete;
    TsContentTree& operator=(const TsContentTree&) = delete;
    virtual ~TsContentTree();
    TsContentRoot* getRootItem() const { return m_root; }
    TsContentFolder* addFolderToContent(const TsString& path);
    // Deletes the folder with its sub-tree.
    void removeContentFolder(TsContentFolder* folder);
    // Appends the file paths below the item (of all sub-folders, depth first, when recursive).
    void collectFiles(const TsContentObject* item, bool recursive, TsArray<TsString>& paths) const;
    // Replaces the saved folder list by the category's folders.
    void saveBlockContentFolderList() const;

private:
    TsContentCategory* contentCategory() const;
    TsContentRoot* m_root;
};

class TsContentCurrentBlockList {
public:
    // The working drawing's blocks (the one in the block editor and those an in-place reference
    // edit touches left out); empty without a current drawing.
    static void getCurrentBlockList(std::vector<TsContentBlock>& blocks);
};
