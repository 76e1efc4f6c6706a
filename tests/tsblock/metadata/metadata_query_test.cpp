// The palette's read side of the cache: which root serves a drawing, where its JSON is, and what the
// answers are.

#include "host/pal/env.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_query.h"
#include "tsblock/metadata/metadata_validator.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

namespace {

// The query with its protected members in reach.
class Query : public TsBlockMetadataQuery {
public:
    using TsBlockMetadataQuery::calcBlockMetadataFilePrefix;
    using TsBlockMetadataQuery::clientId;
    using TsBlockMetadataQuery::findBlockLibraryMetadataRoot;
    using TsBlockMetadataQuery::getBlockMetadataJsonFile;
};

// Each test gets its own library folder with a "Doors" subfolder. The imaging library is a member,
// so it is running before SetUp and stays up until the test body is done; extractions that draw
// previews rely on that.
class MetadataQuery : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        // This is a static setting that outlives a test, so it is set here for each one and not
        // taken from whatever ran before.
        TsContentUtils::setUseGlintToGeneratePrview(false);
        lib = tsTestMakeFolder("Lib");
        ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/Doors")));
    }
    // Writes the drawing, then fills the cache in Lib's metadata folder. It returns a value, so it
    // has to use EXPECT: the ASSERT macros need a void function. A failed extraction therefore
    // marks the test as failed but still hands back the path.
    TsString extracted(const std::string& path, const std::vector<std::string>& blocks) {
        TsString dwg = tsTestWriteLibraryDrawing(path, blocks);
        TsBlockFileMetadataExtractor e(dwg, TsString(lib + "/.blocksMetadata"), TsBlockPreviewParameter(), TsString(),
                                       false);
        EXPECT_TRUE(e.extractMetadata());
        return dwg;
    }
    TsTestGdiplus gdiplus;
    std::string lib;
};

}  // namespace

TEST_F(MetadataQuery, AFoundRootServesTheDrawingsBelowIt) {
    TsString door = extracted(lib + "/Doors/door.dwg", {"Door", "Hinge"});
    TsString top = extracted(lib + "/top.dwg", {"Lamp"});
    Query q;
    // An empty name asks for the whole list. This first call also finds the root and stores it in
    // the query, and the checks below read that stored root.
    EXPECT_EQ(tsTestUtf8(q.getBlockList(door, TsString())), (std::vector<std::string>{"Door", "Hinge"}));
    EXPECT_EQ(q.metadataRoot(), TsString(lib));
    // The JSON lies in the root's metadata folder, named with the folder part.
    EXPECT_EQ(q.getBlockMetadataJsonFile(door), TsString(lib + "/.blocksMetadata/Doors.door.dwg.json"));
    // The path below the root becomes the name, with the separator turned into a dot:
    // "Doors/door.dwg" gives "Doors.door.dwg", and ".metadata" follows.
    EXPECT_EQ(q.calcBlockMetadataFilePrefix(door), TsString(u"Doors.door.dwg.metadata"));
    EXPECT_EQ(tsTestUtf8(q.getBlockList(top, TsString())), (std::vector<std::string>{"Lamp"}));
    // A block name narrows the list to the exact match. Letter case counts, so "hinge" finds
    // nothing although "Hinge" is there.
    EXPECT_EQ(tsTestUtf8(q.getBlockList(door, u"Hinge")), (std::vector<std::string>{"Hinge"}));
    EXPECT_TRUE(q.getBlockList(door, u"hinge").empty());

    // A drawing of another library is not looked up in this one: the search runs again for it.
    const std::string other = tsTestMakeFolder("Other");
    TsString far = tsTestWriteLibraryDrawing(other + "/far.dwg", {"Far"});
    TsBlockFileMetadataExtractor e(far, TsString(other + "/.blocksMetadata"), TsBlockPreviewParameter(), TsString(), false);
    ASSERT_TRUE(e.extractMetadata());
    EXPECT_EQ(tsTestUtf8(q.getBlockList(far, TsString())), (std::vector<std::string>{"Far"}));
    // The query holds one root at a time, so the answer for the other library has replaced Lib.
    EXPECT_EQ(q.metadataRoot(), TsString(other));
}

TEST_F(MetadataQuery, ARootSetByTheCallerServesEveryDrawing) {
    TsString door = extracted(lib + "/Doors/door.dwg", {"Door"});
    // The library folder, or its metadata folder: either finds the JSON.
    for (const std::string& root : {lib, lib + "/.blocksMetadata"}) {
        // A new query for each root, so that nothing found under the first one can answer for the
        // second.
        Query q;
        q.setMetadataRoot(TsString(root));
        EXPECT_EQ(tsTestUtf8(q.getBlockList(door, TsString())), (std::vector<std::string>{"Door"})) << root;
        std::vector<TsBlockDisplayItemData> items = q.getBlockDisplayDataList(door, TsBlockPreviewParameter(), true, {});
        // One block gives two items: the block first, then the drawing itself, which is told apart
        // by its empty block name.
        ASSERT_EQ(items.size(), 2u) << root;
        // The size part belongs to block previews: 144_64_64_0 comes from the default parameter.
        // The drawing's own preview in the next item has no size in its name.
        EXPECT_EQ(items[0].previewFile(), TsString(u"Doors.door.dwg.Door.144_64_64_0.png"));
        EXPECT_EQ(items[1].previewFile(), TsString(u"Doors.door.dwg.png"));
        EXPECT_TRUE(items[1].blockName().isEmpty());
        EXPECT_EQ(q.metadataRoot(), TsString(root)) << "no search took place";
    }
    // Anywhere on disk: looked up under the root set, whatever the drawing.
    Query q;
    q.setMetadataRoot(TsString(lib + "/.blocksMetadata"));
    const std::string elsewhere = tsTestMakeFolder("Elsewhere");
    // Lib does hold a cache for a door.dwg, but under "Doors.door.dwg". A drawing outside the root
    // does not match it by file name alone, and the miss starts no search that would replace the
    // root.
    EXPECT_TRUE(q.getBlockList(TsString(elsewhere + "/door.dwg"), TsString()).empty());
    EXPECT_EQ(q.metadataRoot(), TsString(lib + "/.blocksMetadata"));
}

TEST_F(MetadataQuery, WithoutARootTheAnswersAreEmptyAndTheNextCallSearchesAgain) {
    const std::string bare = tsTestMakeFolder("Bare");
    TsString dwg = tsTestWriteLibraryDrawing(bare + "/door.dwg", {"Door"});
    Query q;
    // No extraction has run for this folder, so no root is found. The calls answer with empty
    // lists or false and leave the stored root empty.
    EXPECT_TRUE(q.getBlockList(dwg, TsString()).empty());
    EXPECT_TRUE(q.metadataRoot().isEmpty());
    std::tuple<bool, bool> attributes{true, true};
    EXPECT_FALSE(q.getBlockAttributes(dwg, TsString(), attributes));
    EXPECT_TRUE(q.getBlockDisplayDataList(dwg, TsBlockPreviewParameter(), true, TsString()).empty());
    TsBlockFileMetadataExtractor e(dwg, TsString(bare + "/.blocksMetadata"), TsBlockPreviewParameter(), TsString(), false);
    ASSERT_TRUE(e.extractMetadata());
    // The same query object as before: if it remembered the failed search, this list would stay
    // empty even though the cache now exists.
    EXPECT_EQ(tsTestUtf8(q.getBlockList(dwg, TsString())), (std::vector<std::string>{"Door"}));
    EXPECT_EQ(q.findBlockLibraryMetadataRoot(dwg), TsString(bare)) << "found at the first test";
    EXPECT_TRUE(q.getBlockAttributes(dwg, TsString(), attributes));
    // Once the JSON is there, both the empty name and a block's name succeed; a name the drawing
    // lacks still fails.
    EXPECT_TRUE(q.getBlockAttributes(dwg, u"Door", attributes));
    EXPECT_FALSE(q.getBlockAttributes(dwg, u"Window", attributes));
    EXPECT_TRUE(q.getBlockPreview(dwg, u"Door", TsBlockPreviewParameter()).isEmpty());
}

TEST_F(MetadataQuery, TheListFormGivesOneDrawingItemPerDrawingWithARoot) {
    TsString a = extracted(lib + "/a.dwg", {"A"});
    TsString b = extracted(lib + "/Doors/b.dwg", {"B"});
    TsString lost = tsTestWriteLibraryDrawing(tsTestMakeFolder("Lost") + "/lost.dwg", {"L"});
    Query q;
    // Items come in the order asked for, b before a, and the drawing without a cache is skipped
    // without leaving a gap or ending the list.
    std::vector<TsBlockDisplayItemData> items = q.getBlockDisplayDataList(std::vector<TsString>{b, lost, a}, TsString());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].previewFile(), TsString(u"Doors.b.dwg.png"));
    EXPECT_EQ(items[1].previewFile(), TsString(u"a.dwg.png"));
    // A block name as second argument gives no items here, even though a.dwg has a block "A".
    EXPECT_TRUE(q.getBlockDisplayDataList(std::vector<TsString>{a, b}, u"A").empty());
}

TEST(MetadataQueryClientId, TheClientIdFollowsTheRoot) {
    // Comes first because its constructor sets the environment switch before it starts the host
    // and reads the id.
    TsTestCloudLibrary cloud("Dropbox");
    ASSERT_FALSE(cloud.id.isEmpty());
    const TsString id = cloud.id;
    const std::string lib = cloud.lib;
    TsString door = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door"});
    TsBlockFileMetadataExtractor e(door, TsString(lib + "/.blocksMetadata"), TsBlockPreviewParameter(), TsString(), false);
    ASSERT_TRUE(e.extractMetadata());
    Query q;
    // The id is looked at after a lookup has found the cloud root, since it belongs to the root
    // and not to the query as such.
    EXPECT_EQ(tsTestUtf8(q.getBlockList(door, TsString())), (std::vector<std::string>{"Door"}));
    EXPECT_EQ(q.clientId(), id);
    EXPECT_EQ(q.getBlockMetadataJsonFile(door), TsString(lib + "/.blocksMetadata/door.dwg." + id.toUtf8() + ".json"));
    // A local root has none: the earlier id goes with the earlier root.
    const std::string local = tsTestMakeFolder("Local");
    // Setting the root is enough to drop the old id; no lookup runs in between.
    q.setMetadataRoot(TsString(local));
    EXPECT_TRUE(q.clientId().isEmpty());
    // This folder has no metadata folder inside, so the path is formed directly in it. The path is
    // an answer about naming: no such file was written.
    EXPECT_EQ(q.getBlockMetadataJsonFile(TsString(local + "/door.dwg")), TsString(local + "/door.dwg.json"));
}
