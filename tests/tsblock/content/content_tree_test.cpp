// The content tree built from real folders of drawings, and the current drawing's block list.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_tree.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_registry_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Names = std::multiset<std::string>;

// A multiset makes the comparisons ignore the order of the sub-items while still counting repeats,
// so a file whose blocks were loaded twice gives two "Door" entries.
Names namesOf(const TsContentObject* item) {
    Names names;
    for (const TsContentObject* sub : item->subItems()) names.insert(sub->name().toUtf8());
    return names;
}

// Looks at direct sub-items and no deeper, and compares names with their letter case. The first
// match wins among repeats; nullptr means there is none, so a caller has to know the name is
// present before it follows the pointer.
const TsContentObject* child(const TsContentObject* item, const std::string& name) {
    for (const TsContentObject* sub : item->subItems())
        if (sub->name().toUtf8() == name) return sub;
    return nullptr;
}

class ContentTree : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        createPalisadeRegistryStores();
        m_folder = tsTestMakeFolder("content");
    }
    // library/ with A/a.dwg, b.DXF, c.dwt, notes.txt and .hidden.dwg
    std::string makeLibrary() {
        // The entries pick out the rules of the folder scan: a sub-folder, an upper-case extension
        // and a dot-file are expected in the tree, while the .dwt and the .txt are expected to be
        // left out. Adding a drawing here changes the name sets and the total of 5 files that the
        // tests below check.
        std::string lib = m_folder + "/library";
        tsPalCreateFolders(TsString(lib + "/A"));
        tsTestWriteBlockFile(lib + "/A/a.dwg", {"Door", "Window"});
        tsTestWriteBlockFile(lib + "/b.DXF", {"Chair"});
        tsTestWriteBlockFile(lib + "/c.dwt", {"Template"});
        tsTestWriteFile(lib + "/notes.txt", "notes");
        tsTestWriteBlockFile(lib + "/.hidden.dwg", {"Hidden"});
        return lib;
    }
    std::string m_folder;
};

// Counts its deletions.
class Counted : public TsContentObject {
public:
    // The counter belongs to the test and is held by reference, so it has to outlive the item.
    explicit Counted(int& deletes) : m_deletes(deletes) {}
    // The override compiles because the base destructor is virtual, so a delete through a
    // TsContentObject pointer is counted too.
    ~Counted() override { ++m_deletes; }

private:
    int& m_deletes;
};

}  // namespace

TEST_F(ContentTree, FolderNames) {
    struct Row {
        const char16_t* path;
        const char16_t* name;
    };
    // The name is what follows the last '/' or '\\'. A path that ends in a separator therefore has
    // an empty name: "C:\\lib\\" gives "", not "lib". A path without a separator is its own name.
    const Row rows[] = {
        {u"C:/lib/Doors", u"Doors"}, {u"C:\\lib\\Doors", u"Doors"}, {u"C:\\lib\\", u""},
        {u"/no/such/lib/", u""},     {u"Doors", u"Doors"},          {u"/no/such/blocks/Doors", u"Doors"},
    };
    for (const Row& r : rows) {
        TsContentFolder folder(r.path);  // a folder that does not exist is empty
        EXPECT_EQ(folder.name(), TsString(r.name)) << TsString(r.path);
        // The path is kept as it was given, with its separators and its trailing one untouched.
        EXPECT_EQ(folder.folderPath(), TsString(r.path));
        EXPECT_TRUE(folder.subItems().empty());
    }
}

TEST_F(ContentTree, AFolderOfDrawingsAndTheirBlocks) {
    std::string lib = makeLibrary();
    TsContentFolder folder{TsString(lib)};
    EXPECT_EQ(namesOf(&folder), (Names{"A", "b.DXF", ".hidden.dwg"}));
    const TsContentObject* a = child(&folder, "A");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(dynamic_cast<const TsContentFolder*>(a));
    EXPECT_EQ(a->parentItem(), &folder);
    EXPECT_EQ(namesOf(a), (Names{"a.dwg"}));
    // child() returns a const pointer, but loadBlocks() adds sub-items to the file and so needs a
    // mutable one.
    auto* file = dynamic_cast<TsContentFile*>(const_cast<TsContentObject*>(child(a, "a.dwg")));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filePath(), TsString(lib + "/A/a.dwg"));

    EXPECT_TRUE(file->subItems().empty());  // blocks only on request
    file->loadBlocks();
    EXPECT_EQ(namesOf(file), (Names{"Door", "Window"}));
    auto* door = dynamic_cast<const TsContentBlock*>(child(file, "Door"));
    ASSERT_NE(door, nullptr);
    // A block item carries the path of the file it came from, so it can be used without asking its
    // parent.
    EXPECT_EQ(door->filePath(), file->filePath());
    EXPECT_EQ(door->blockName(), TsString(u"Door"));
    EXPECT_TRUE(door->explodable());
    file->loadBlocks();  // twice: listed twice
    // Two blocks give four entries: loadBlocks() adds to the list without clearing it, so it is up
    // to the caller not to load a file again.
    EXPECT_EQ(namesOf(file), (Names{"Door", "Door", "Window", "Window"}));

    // A file that does not exist can still be an item; loading it just leaves the list empty.
    TsContentFile missing(TsString(m_folder + "/gone.dwg"));
    missing.loadBlocks();
    EXPECT_TRUE(missing.subItems().empty());
}

TEST_F(ContentTree, SymbolicLinksAreFollowedButNotIntoALoop) {
    std::string lib = makeLibrary();
    std::string other = m_folder + "/other";
    tsPalCreateFolders(TsString(other));
    tsTestWriteBlockFile(other + "/o.dwg", {"O"});
    ASSERT_EQ(symlink(lib.c_str(), (lib + "/A/up").c_str()), 0);          // back to an ancestor
    // A relative link is resolved from the folder that holds it, so "." leads back to library
    // itself.
    ASSERT_EQ(symlink(".", (lib + "/self").c_str()), 0);                  // to itself
    ASSERT_EQ(symlink(other.c_str(), (lib + "/linked").c_str()), 0);      // elsewhere
    TsContentFolder folder{TsString(lib)};
    // The links are listed as items like other folders; what the loop check cuts off is their
    // contents.
    EXPECT_EQ(namesOf(&folder), (Names{"A", "b.DXF", ".hidden.dwg", "self", "linked"}));
    EXPECT_TRUE(child(&folder, "self")->subItems().empty());
    // This target lies outside library and was not scanned before, so the link shows what is in
    // it.
    EXPECT_EQ(namesOf(child(&folder, "linked")), (Names{"o.dwg"}));
    const TsContentObject* up = child(child(&folder, "A"), "up");
    ASSERT_NE(up, nullptr);
    // The link resolves to library, which the walk has already entered from the top, so it stays
    // an item with nothing below it.
    EXPECT_TRUE(up->subItems().empty());
}

TEST_F(ContentTree, EachRealFolderIsScannedOncePerWalk) {
    // A chain of folders, each with two links to the next: without a record of what was scanned the
    // walk doubles at every level (2^18 items), though there is no loop anywhere.
    const int levels = 18;
    std::string root = m_folder + "/chain";
    for (int i = 0; i < levels; ++i) ASSERT_TRUE(tsPalCreateFolders(TsString(root + "/f" + std::to_string(i))));
    // Stops one short, so the last folder, f17, gets no links and the chain ends there.
    for (int i = 0; i + 1 < levels; ++i) {
        std::string next = root + "/f" + std::to_string(i + 1);
        for (const char* link : {"/a", "/b"})
            ASSERT_EQ(symlink(next.c_str(), (root + "/f" + std::to_string(i) + link).c_str()), 0);
    }
    tsTestWriteBlockFile(root + "/f" + std::to_string(levels - 1) + "/end.dwg", {"End"});
    TsContentFolder folder{TsString(root + "/f0")};
    // The lambda calls itself by name, which needs a declared type, hence std::function. It counts
    // what lies below an item and leaves out the item itself.
    std::function<size_t(const TsContentObject*)> count = [&](const TsContentObject* item) {
        size_t n = item->subItems().size();
        for (const TsContentObject* sub : item->subItems()) n += count(sub);
        return n;
    };
    // With 18 levels, f0 to f16 hold two links apiece, 17 * 2 = 34, and f17 holds end.dwg, which
    // makes 35. At each step one of the two links is expanded and its twin stays empty.
    EXPECT_EQ(count(&folder), static_cast<size_t>(2 * (levels - 1) + 1));
    TsContentTree tree;
    TsArray<TsString> files;
    tree.collectFiles(&folder, true, files);
    // 2^17 different link paths lead to end.dwg, yet it is collected once.
    ASSERT_EQ(files.size(), 1u);
    // Just the end is compared, because the folders before it depend on which link of a pair was
    // scanned first.
    EXPECT_TRUE(files[0].endsWith(u"/end.dwg"));
}

TEST_F(ContentTree, OnlyRegularFilesAreOpenedOnEveryRoad) {
    // A FIFO and a link to a device named like drawings: opening either for reading would wait for
    // a writer forever or read without end.
    std::string lib = makeLibrary();
    const std::string fifo = lib + "/p.dxf", device = lib + "/z.dwg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    TsContentFolder folder{TsString(lib)};
    // The same names as for the plain library: neither special file gets into the listing,
    // although both have a drawing's extension.
    EXPECT_EQ(namesOf(&folder), (Names{"A", "b.DXF", ".hidden.dwg"}));
    // The listing is not the sole guard. Both paths are handed straight to every opener tried
    // here, since a path can also arrive from elsewhere than a scan. An opener that did read one
    // would hang the test, not just fail a check.
    for (const std::string& path : {fifo, device}) {
        const TsString p(path);
        TsContentFile file(p);
        file.loadBlocks();
        EXPECT_TRUE(file.subItems().empty()) << path;
        TsDbReuseableDatabasePtr handle(p);
        EXPECT_FALSE(handle) << path;
        // Starts as eOk so that the check after the call shows openDb() itself reported the
        // failure.
        Tsro::ErrorStatus es = Tsro::eOk;
        EXPECT_EQ(TsDbSideDbPool::pool().openDb(p, TsDbSideDbPool::kOpenedAsSideDb, es), nullptr) << path;
        EXPECT_NE(es, Tsro::eOk) << path;
        // A failed open must not leave an entry behind that later requests for the same path would
        // find.
        EXPECT_FALSE(TsDbSideDbPool::pool().hasEntry(p)) << path;
        TsDbDatabase into;
        EXPECT_NE(TsContentUtils::copyBlockRecordTo(p, u"Door", &into, false, TsString()), Tsro::eOk) << path;
        TsContentBlock block(p, u"Door");
        // A file that cannot be read gives undefined units, the same value as a block that has
        // none set.
        EXPECT_EQ(block.insunits(), TsDb::kUnitsUndefined) << path;
    }
}

TEST_F(ContentTree, RemovingSubItems) {
    // Declared before parent, whose destructor deletes the item still in it and so writes to this
    // counter.
    int deletes = 0;
    TsContentObject parent(u"p");
    auto* twice = new Counted(deletes);
    auto* other = new Counted(deletes);
    parent.addSubItem(twice);
    parent.addSubItem(other);
    parent.addSubItem(twice);
    parent.addSubItem(nullptr);
    // The list is now twice, other, twice, null. Both entries of the item go, but it is deleted
    // once; one delete per entry would free it twice. That leaves other and null, hence the size
    // of 2.
    parent.removeSubItem(twice);
    EXPECT_EQ(deletes, 1);
    ASSERT_EQ(parent.subItems().size(), 2u);
    EXPECT_EQ(parent.subItems()[0], other);
    parent.removeSubItem(nullptr);  // null entries only
    EXPECT_EQ(parent.subItems(), std::vector<TsContentObject*>{other});
    EXPECT_EQ(deletes, 1);
}

TEST_F(ContentTree, CopiesOfItemsNeverShareWhatTheOriginalOwns) {
    int deletes = 0;
    {
        TsContentObject original(u"o");
        original.addSubItem(new Counted(deletes));
        // A copy takes the name and leaves the sub-items behind, as two owners would each delete
        // them.
        TsContentObject copy(original);
        EXPECT_EQ(copy.name(), TsString(u"o"));
        EXPECT_TRUE(copy.subItems().empty());
        // A move does hand over the sub-items, and it has to point their parent at the new owner,
        // or they would refer to an item that may be gone.
        TsContentObject moved(std::move(original));
        ASSERT_EQ(moved.subItems().size(), 1u);
        EXPECT_EQ(moved.subItems()[0]->parentItem(), &moved);
        // The moved-from item is read on purpose: it must be left empty so that its destructor
        // deletes nothing.
        EXPECT_TRUE(original.subItems().empty());
        TsContentBlock leaf(u"/x.dwg", u"Door");
        TsContentBlock leafCopy = leaf;
        EXPECT_EQ(leafCopy.name(), TsString(u"Door"));
        EXPECT_EQ(leafCopy.filePath(), TsString(u"/x.dwg"));
    }
    EXPECT_EQ(deletes, 1);  // deleted once, by the item that owned it last
}

TEST_F(ContentTree, TheTreeFromTheSavedFolderList) {
    std::string lib = makeLibrary();
    std::string second = m_folder + "/second";
    tsPalCreateFolders(TsString(second + "/deep/deeper"));
    tsTestWriteBlockFile(second + "/s.dwg", {"S"});
    tsTestWriteBlockFile(second + "/deep/deeper/d.dxf", {"D"});
    {
        TsContentTree empty;
        // With no folders saved, the unnamed root still holds the "Content" category, so callers
        // can take sub-item 0 without checking for it.
        ASSERT_EQ(empty.getRootItem()->subItems().size(), 1u);
        EXPECT_EQ(empty.getRootItem()->subItems()[0]->name(), TsString(u"Content"));
        EXPECT_TRUE(empty.getRootItem()->subItems()[0]->subItems().empty());
        EXPECT_TRUE(empty.getRootItem()->name().isEmpty());
    }
    // Saved before the next tree is built, since the tree fills its category from this list
    // without a further call.
    saveBlockContentFolders({TsString(lib), TsString(second)});
    TsContentTree tree;
    auto* category = dynamic_cast<TsContentCategory*>(tree.getRootItem()->subItems()[0]);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->blockContentPaths(), (TsArray<TsString>{TsString(lib), TsString(second)}));

    // Index 1 is the second folder because the category keeps the order of the saved list.
    auto* secondFolder = dynamic_cast<TsContentFolder*>(category->subItems()[1]);
    TsArray<TsString> direct, all;
    // With false the files directly in the folder are collected; with true those of its
    // sub-folders as well, here two levels down.
    tree.collectFiles(secondFolder, false, direct);
    tree.collectFiles(secondFolder, true, all);
    EXPECT_EQ(direct, TsArray<TsString>{TsString(second + "/s.dwg")});
    // Compared as sets, so the test does not depend on the order of the recursive walk.
    EXPECT_EQ(std::set<TsString>(all.begin(), all.end()),
              (std::set<TsString>{TsString(second + "/s.dwg"), TsString(second + "/deep/deeper/d.dxf")}));
    TsArray<TsString> everything;
    tree.collectFiles(category, true, everything);
    EXPECT_EQ(everything.size(), 5u);  // a.dwg, b.DXF, .hidden.dwg, s.dwg, d.dxf

    // Folders added live in memory until saved; a removed folder goes with its sub-tree.
    std::string third = m_folder + "/third";
    tsPalCreateFolders(TsString(third));
    TsContentFolder* added = tree.addFolderToContent(TsString(third));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parentItem(), category);
    TsArray<TsString> saved;
    readBlockContentFolders(saved);
    // Still the two folders from before: adding to the tree does not write the list.
    EXPECT_EQ(saved.size(), 2u);
    tree.removeContentFolder(secondFolder);
    tree.saveBlockContentFolderList();
    readBlockContentFolders(saved);
    // lib and second, plus third at the end, minus second. The removed folder's pointer must not
    // be used after removeContentFolder().
    EXPECT_EQ(saved, (TsArray<TsString>{TsString(lib), TsString(third)}));
}

TEST_F(ContentTree, TheCurrentDrawingsBlocks) {
    // The stale entry shows that the list is replaced and not appended to, even when there is no
    // drawing to read from.
    std::vector<TsContentBlock> blocks{TsContentBlock(u"/x.dwg", u"Stale")};
    TsContentCurrentBlockList::getCurrentBlockList(blocks);
    EXPECT_TRUE(blocks.empty());  // no drawing open

    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    tsTestAddBlocks(doc->database(), {"Door", "Window"});
    TsDbDrawingBuilder(doc->database()).block(u"*U7");  // anonymous: not listed
    TsContentCurrentBlockList::getCurrentBlockList(blocks);
    std::vector<std::string> names;
    for (const TsContentBlock& b : blocks) {
        // An empty path is how a block of the current drawing differs from one that lives in a
        // file.
        EXPECT_TRUE(b.filePath().isEmpty());
        names.push_back(b.blockName().toUtf8());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Door", "Window"}));
}
