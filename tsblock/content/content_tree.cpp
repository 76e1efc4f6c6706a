/*
 * Builds the content tree from the saved folder list, holds it in memory and writes the list back.
 * Making a TsContentTree makes the root and its category, which reads the saved paths and walks
 * each folder on disk at once; the blocks of a drawing are read later, when loadBlocks is called.
 * Parents own their sub-items through raw pointers, so deleting an item deletes its whole branch
 * and leaves pointers into it dangling. Adding or removing a folder changes the tree alone until
 * saveBlockContentFolderList is called. The current drawing's block list is built apart from the
 * tree, as values without a parent.
 */
#include "tsblock/content/content_tree.h"

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/recent/recent_registry_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

// ---- items ----

TsContentObject::TsContentObject(const TsContentObject& other) : m_name(other.m_name), m_parent(other.m_parent) {}

// The new item points to the same parent, but the parent's list still holds the old one: a move
// does not put the new item into the tree.
TsContentObject::TsContentObject(TsContentObject&& other) noexcept
    : m_name(std::move(other.m_name)), m_parent(other.m_parent) {
    adoptSubItemsOf(other);
}

TsContentObject& TsContentObject::operator=(const TsContentObject& other) {
    if (this == &other) return *this;
    // The target's old branch goes even though nothing replaces it, because a copy takes no
    // sub-items.
    deleteSubItems();
    m_name = other.m_name;
    m_parent = other.m_parent;
    return *this;
}

TsContentObject& TsContentObject::operator=(TsContentObject&& other) noexcept {
    if (this == &other) return *this;
    deleteSubItems();
    m_name = std::move(other.m_name);
    m_parent = other.m_parent;
    adoptSubItemsOf(other);
    return *this;
}

TsContentObject::~TsContentObject() { deleteSubItems(); }

// The list is emptied before the first delete, so this item never shows half-deleted sub-items
// while their destructors run.
void TsContentObject::deleteSubItems() {
    std::vector<TsContentObject*> items;
    items.swap(m_subItems);
    for (TsContentObject* item : items) delete item;
}

// Expects this item's own list to be empty, as both callers ensure; otherwise the swap would hand
// its old items to the other one with their parent link still pointing here.
void TsContentObject::adoptSubItemsOf(TsContentObject& other) {
    m_subItems.swap(other.m_subItems);
    for (TsContentObject* item : m_subItems)
        if (item) item->m_parent = this;
}

// Does not take the item out of an earlier parent's list; an item held by two parents would be
// deleted twice.
void TsContentObject::addSubItem(TsContentObject* item) {
    m_subItems.push_back(item);
    if (item) item->setParentItem(this);
}

void TsContentObject::removeSubItem(TsContentObject* item) {
    auto it = std::find(m_subItems.begin(), m_subItems.end(), item);
    // An item that is not a direct sub-item is neither removed nor deleted, so the caller still
    // has it.
    if (it == m_subItems.end()) return;
    m_subItems.erase(std::remove(m_subItems.begin(), m_subItems.end(), item), m_subItems.end());
    delete item;
}

// ---- category and root ----

TsContentCategory::TsContentCategory(const TsString& name) : TsContentObject(name) {
    TsArray<TsString> paths;
    readBlockContentFolders(paths);
    addLocalContentFoldersToTree(paths);
}

void TsContentCategory::addLocalContentFoldersToTree(const TsArray<TsString>& paths) {
    for (const TsString& path : paths) TsContentFolder::addFolderToContent(path, this);
}

TsArray<TsString> TsContentCategory::blockContentPaths() const {
    TsArray<TsString> paths;
    for (TsContentObject* item : subItems())
        if (auto* folder = dynamic_cast<TsContentFolder*>(item)) paths.push_back(folder->folderPath());
    return paths;
}

TsContentRoot::TsContentRoot() { addSubItem(new TsContentCategory(u"Content")); }

// ---- folders ----

namespace {

// The identity of a folder (device and inode), following links; false when it cannot be read.
bool folderIdentity(const TsString& path, std::pair<std::uint64_t, std::uint64_t>& id) {
    struct stat st {};
    if (::stat(tsPalNativePath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

}  // namespace

// Starts a fresh visited set, so each folder added at the top is scanned in full even when another
// top folder contains it.
TsContentFolder::TsContentFolder(const TsString& path) : TsContentObject(path), m_path(path) {
    Visited visited;
    scanFolder(visited);
}

TsContentFolder::TsContentFolder(const TsString& path, Visited& visited) : TsContentObject(path), m_path(path) {
    scanFolder(visited);
}

TsString TsContentFolder::name() const {
    TsString p = m_path;
    p.replace(u'/', u'\\');
    size_t sep = p.rfind(u'\\');
    return sep == TsString::npos ? p : p.mid(sep + 1);
}

TsContentFolder* TsContentFolder::addFolderToContent(const TsString& path, TsContentObject* parent) {
    auto* folder = new TsContentFolder(path);
    parent->addSubItem(folder);
    return folder;
}

void TsContentFolder::scanFolder(Visited& visited) {
    std::pair<std::uint64_t, std::uint64_t> self;
    if (!folderIdentity(m_path, self)) return;
    // A folder this walk has scanned already (reached again through a link) is left empty.
    if (!visited.insert(self).second) return;
    // With the error code the walk throws nothing for a folder it cannot open, which stays empty;
    // an error midway ends the loop and keeps the items found so far.
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(tsPalNativePath(m_path)), ec), end;
    // Entries in the order the file system gives them; hidden entries are entries like others.
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        TsString name = tsPalPathFromNative(entry.path().filename().native());
        // The test avoids a doubled separator: "/" and "lib" give "/lib", while "/work" and "lib"
        // give "/work/lib".
        TsString full = m_path.endsWith(u"/") ? m_path + name : m_path + u"/" + name;
        // Links are followed; only folders and regular files count (a FIFO or a device named like a
        // drawing is no drawing, and opening one could wait forever or never end).
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            // The constructor taking the visited set scans the sub-folder before it is added here,
            // which makes the walk depth first. The public constructor would start a new set at
            // each level and follow a looping link round again.
            addSubItem(new TsContentFolder(full, visited));
        } else if (entry.is_regular_file(typeError) && TsContentUtils::isDwgOrDxf(name)) {
            addSubItem(new TsContentFile(full));
        }
    }
}

// ---- files ----

TsContentFile::TsContentFile(const TsString& path)
    : TsContentObject(TsContentUtils::getFileNameWithExt(path)), m_path(path) {}

void TsContentFile::loadBlocks() {
    if (m_path.isEmpty()) return;
    std::vector<TsString> names;
    {
        TsDbReuseableDatabasePtr db(m_path);
        if (!db) return;
        TsDbObjectIdArray ids;
        TsContentUtils::BlockFilterConditions conditions;
        conditions.setExcludeReservedBlocks(true);
        TsContentUtils::getDwgBlocksWithFilter(db.get(), TsString(), ids, conditions);
        // Names are read while the database is held: the ids mean nothing once it is gone.
        for (TsDbObjectId id : ids) names.push_back(TsContentUtils::getBlockName(id));
    }
    // Added after the block above has released the database handle; the items need just the path
    // and the names.
    for (const TsString& name : names) addSubItem(new TsContentBlock(m_path, name));
}

// ---- blocks ----

std::int64_t TsContentBlock::getModifyTime() const { return TsContentUtils::getBlockModifyTime(m_filePath, m_blockName); }

// ---- the tree ----

TsContentTree::TsContentTree() : m_root(new TsContentRoot()) {}

TsContentTree::~TsContentTree() { delete m_root; }

TsContentCategory* TsContentTree::contentCategory() const {
    for (TsContentObject* item : m_root->subItems())
        if (auto* category = dynamic_cast<TsContentCategory*>(item))
            if (category->name().equalsNoCase(u"Content")) return category;
    return nullptr;
}

// Does not look for the path among the existing folders, so adding it twice gives two branches.
// The category owns the returned folder.
TsContentFolder* TsContentTree::addFolderToContent(const TsString& path) {
    TsContentCategory* category = contentCategory();
    return category ? TsContentFolder::addFolderToContent(path, category) : nullptr;
}

// Goes through the parent because that both unlinks and deletes; a folder without a parent is left
// alone.
void TsContentTree::removeContentFolder(TsContentFolder* folder) {
    if (folder && folder->parentItem()) folder->parentItem()->removeSubItem(folder);
}

// Sub-folder files come at the sub-folder's place in the list: for a.dwg, a folder with b.dwg,
// then c.dwg, the result is a, b, c when recursive and a, c when not. Blocks loaded under a file
// are not visited.
void TsContentTree::collectFiles(const TsContentObject* item, bool recursive, TsArray<TsString>& paths) const {
    if (!item) return;
    for (TsContentObject* sub : item->subItems()) {
        if (!sub) return;
        if (auto* file = dynamic_cast<TsContentFile*>(sub)) {
            paths.push_back(file->filePath());
        } else if (recursive && !sub->subItems().empty()) {
            collectFiles(sub, recursive, paths);
        }
    }
}

// Sub-folders are not saved, since the next scan finds them again. Without the category an empty
// list replaces the saved one.
void TsContentTree::saveBlockContentFolderList() const {
    TsContentCategory* category = contentCategory();
    saveBlockContentFolders(category ? category->blockContentPaths() : TsArray<TsString>());
}

// ---- the current drawing's blocks ----

void TsContentCurrentBlockList::getCurrentBlockList(std::vector<TsContentBlock>& blocks) {
    // Cleared before the checks, so a caller's old entries do not survive when there is no current
    // drawing.
    blocks.clear();
    TsApDocument* doc = tsDocManagerPtr()->curDocument();
    if (!doc || !doc->database()) return;
    TsDbObjectIdArray ids;
    TsContentUtils::getCurrentDwgBlocks(TsString(), ids);
    // The empty file path marks each block as the working drawing's.
    for (TsDbObjectId id : ids) blocks.emplace_back(TsString(), TsContentUtils::getBlockName(id));
}
