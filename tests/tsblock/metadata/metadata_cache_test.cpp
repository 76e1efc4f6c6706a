// The metadata cache as a whole, on what other programs, synced folders and a kill leave beside a
// library: every fault through extraction, validation and query; and same-named drawings of one
// library by both routes of extraction.

#include "host/gs/gs.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_query.h"
#include "tsblock/metadata/metadata_validator.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One library with one drawing of two blocks, and no metadata folder yet, so a test may put
// something else in its place first. Extraction, validation and query each use a fresh object
// here, so what one learns from another comes from the files on disk.
class MetadataCache : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        TsContentUtils::setUseGlintToGeneratePrview(false);
        lib = tsTestMakeFolder("Lib");
        meta = lib + "/.blocksMetadata";
        door = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door", "Hinge"});
    }
    bool extract() {
        TsBlockFileMetadataExtractor e(door, TsString(meta), TsBlockPreviewParameter(), TsString(), false);
        return e.extractMetadata();
    }
    bool valid() { return TsBlockMetadataValidator(door, TsString(meta), TsString(), false).isValid({}, {}); }
    std::vector<std::string> query() {
        TsBlockMetadataQuery q;
        return tsTestUtf8(q.getBlockList(door, TsString()));
    }
    // A running total, so tests compare it before and after an extraction instead of expecting a
    // fixed value.
    std::uint64_t snapshots() const { return tsgsCounters().snapshots; }
    std::string json() const { return meta + "/door.dwg.json"; }

    TsTestGdiplus gdiplus;
    std::string lib, meta;
    TsString door;
    // In the order the query returns, which is sorted by name, so results can be compared
    // directly.
    const std::vector<std::string> blocks{"Door", "Hinge"};
};

}  // namespace

TEST_F(MetadataCache, ABrokenJsonIsExtractedAgainWhole) {
    ASSERT_TRUE(extract());
    // The intact text is the source of the truncated case, and the next two are edited copies of
    // it, so each differs from a good record only in the named places.
    const std::string whole = tsTestReadFile(json());
    Json::Value mistyped = readJsonFile(TsString(json()));
    mistyped["Header"]["Checksum"] = Json::Value(Json::arrayValue);
    Json::Value blocksArray = readJsonFile(TsString(json()));
    blocksArray["Header"]["Att"]["ModifiedTime"] = "late";
    // Blocks is normally an object keyed by block name. JsonCpp does not allow looking up a member
    // by name in an array, so readers have to check the type before they look for a block.
    blocksArray["Blocks"] = Json::Value(Json::arrayValue);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"a checksum of the wrong type", jsonToString(mistyped)},
        {"blocks of the wrong type", jsonToString(blocksArray)},
        {"not JSON", "\x89PNG\r\n"},
    };
    for (const Case& c : cases) {
        tsTestWriteFile(json(), c.text);
        tsTestSaveFuzzSeed("metadata_json", c.text);
        EXPECT_FALSE(valid()) << c.what;
        EXPECT_TRUE(query().empty()) << c.what;
        // Read after validation and query, so the difference covers the extraction alone.
        std::uint64_t s0 = snapshots();
        ASSERT_TRUE(extract()) << c.what;
        // Two blocks and one drawing make 3. The pictures of the first extraction are still in the
        // folder, but without a usable record they are not taken over.
        EXPECT_EQ(snapshots() - s0, 3u) << c.what << ": both blocks and the drawing again";
        EXPECT_TRUE(valid()) << c.what;
        EXPECT_EQ(query(), blocks) << c.what;
    }
}

TEST_F(MetadataCache, APictureReplacedByTextIsMadeAgain) {
    ASSERT_TRUE(extract());
    // The file exists under the recorded name but its content is no longer the picture, so a check
    // for existence alone would miss it.
    tsTestWriteFile(meta + "/door.dwg.Door.144_64_64_0.png", "text, not a picture");
    EXPECT_FALSE(valid());
    EXPECT_EQ(query(), blocks) << "the query does not look at pictures";
    std::uint64_t s0 = snapshots();
    ASSERT_TRUE(extract());
    // Only Door is drawn again; the pictures of Hinge and of the drawing still match their record
    // and are kept.
    EXPECT_EQ(snapshots() - s0, 1u);
    EXPECT_TRUE(valid());
}

TEST_F(MetadataCache, AMetadataFolderThatIsALinkToAFolderIsUsed) {
    const std::string elsewhere = tsTestMakeFolder("SyncedCache");
    // Works only because the fixture has not created the metadata folder: symlink fails when the
    // path already exists.
    ASSERT_EQ(symlink(elsewhere.c_str(), meta.c_str()), 0);
    ASSERT_TRUE(extract());
    EXPECT_TRUE(tsPalIsFile(TsString(elsewhere + "/door.dwg.json")));
    EXPECT_TRUE(valid());
    EXPECT_EQ(query(), blocks);
    // The extraction has to write through the link and leave it in place, not put a real folder
    // there.
    EXPECT_TRUE(tsPalIsSymlink(TsString(meta)));
}

TEST_F(MetadataCache, AMetadataFolderThatIsNoFolderTakesNothing) {
    tsTestWriteFile(lib + "/file", "a file");
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {{"a link to a file", lib + "/file"}, {"a dangling link", lib + "/nowhere"}, {"a loop", meta}};
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), meta.c_str()), 0) << c.what;
        EXPECT_FALSE(extract()) << c.what;
        EXPECT_FALSE(valid()) << c.what;
        EXPECT_TRUE(query().empty()) << c.what;
        // These three checks show that nothing was written through the link or beside it: the file
        // keeps its text, the dangling target is not created, and the library lists the same three
        // entries.
        EXPECT_EQ(tsTestReadFile(lib + "/file"), "a file") << c.what;
        EXPECT_FALSE(tsPalExists(TsString(lib + "/nowhere"))) << c.what;
        EXPECT_EQ(tsPalListFolder(TsString(lib)), (std::vector<TsString>{u".blocksMetadata", u"door.dwg", u"file"}));
        // Removes the link and not its target; the next round could not create its own link
        // otherwise, and it expects the plain file to be still there.
        ASSERT_TRUE(tsPalRemoveFile(TsString(meta)));
    }
}

TEST_F(MetadataCache, ARecordedNameLeadsNowhereOutsideTheFolder) {
    ASSERT_TRUE(extract());
    // The same picture outside the folder, so that reading it would make the cache look current.
    const std::string picture = tsTestReadFile(meta + "/door.dwg.Door.144_64_64_0.png");
    tsTestWriteFile(lib + "/x.png", picture);
    // One path climbs out of the folder and the other is absolute, the two ways a recorded name
    // could lead elsewhere.
    for (const std::string& url : {std::string("../x.png"), lib + "/x.png"}) {
        Json::Value value = readJsonFile(TsString(json()));
        // The recorded checksum stays as it was and fits the copied picture, so only the rule
        // about names can make validation fail.
        value["Blocks"]["Door"]["Previews"]["144_64_64_0"]["URL"] = url;
        ASSERT_TRUE(writeJsonFile(TsString(json()).str(), value));
        EXPECT_FALSE(valid()) << url;
        TsBlockMetadataQuery q;
        std::vector<TsBlockDisplayItemData> items = q.getBlockDisplayDataList(door, TsBlockPreviewParameter(), false, u"Door");
        // The block itself is still listed; only its picture is withheld, as an empty path.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0].previewFile().isEmpty()) << url;
    }
}

TEST_F(MetadataCache, BlocksNamedLikePathsKeepTheirPicturesInside) {
    // Replaces the fixture's drawing before the first extraction, so no files for Door or Hinge
    // get into the count below.
    door = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"../x", "a\\b", "/etc/y"});
    ASSERT_TRUE(extract());
    EXPECT_TRUE(valid());
    EXPECT_EQ(query(), (std::vector<std::string>{"../x", "/etc/y", "a\\b"}));
    // The drawing name, a dot and the encoded block name are joined: "../x" becomes "..%0047%x",
    // which gives three dots in a row. 47 is the character code of the slash and 92 that of the
    // backslash, padded to four digits.
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/door.dwg...%0047%x.144_64_64_0.png")));
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/door.dwg.a%0092%b.144_64_64_0.png")));
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/door.dwg.%0047%etc%0047%y.144_64_64_0.png")));
    EXPECT_EQ(tsPalListFolder(TsString(lib)), (std::vector<TsString>{u".blocksMetadata", u"door.dwg"}));
    // Three block pictures, the picture of the drawing and the JSON file.
    EXPECT_EQ(tsPalListFolder(TsString(meta)).size(), 5u);
}

TEST_F(MetadataCache, AFifoWherePictureShouldBeIsNotWaitedFor) {
    ASSERT_TRUE(extract());
    const std::string hinge = meta + "/door.dwg.Hinge.144_64_64_0.png";
    ASSERT_TRUE(tsPalRemoveFile(TsString(hinge)));
    // Opening a FIFO for reading normally blocks until a writer comes, so code that opened it like
    // a file would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(hinge.c_str(), 0600), 0);
    EXPECT_FALSE(valid());
    EXPECT_EQ(query(), blocks);
    // The extraction cannot put a picture there either; it records none, and goes on.
    ASSERT_TRUE(extract());
    EXPECT_FALSE(valid());
    Json::Value value = readJsonFile(TsString(json()));
    // The empty checksum stands for a picture that could not be made, and it keeps the cache from
    // counting as valid, while Door keeps its own entry.
    EXPECT_EQ(value["Blocks"]["Hinge"]["Previews"]["144_64_64_0"]["Checksum"].asString(), "");
    EXPECT_NE(value["Blocks"]["Door"]["Previews"]["144_64_64_0"]["Checksum"].asString(), "");
}

TEST(MetadataCacheNames, SameNamedDrawingsOfOneLibraryByBothRoutes) {
    tsTestStartHost();
    TsContentUtils::setUseGlintToGeneratePrview(false);
    TsTestGdiplus gdiplus;
    const std::string lib = tsTestMakeFolder("Lib"), meta = lib + "/.blocksMetadata";
    ASSERT_TRUE(tsPalCreateFolders(TsString(meta)));
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/A")));
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/B")));
    const TsString a = tsTestWriteLibraryDrawing(lib + "/A/door.dwg", {"Inner"});
    const TsString b = tsTestWriteLibraryDrawing(lib + "/B/door.dwg", {"Outer", "Frame"});

    std::map<std::string, std::vector<TsString>> files;
    for (const char* route : {"record", "extractor"}) {
        // Emptied for each route, so the second listing cannot contain files left by the first and
        // the comparison of the two means something.
        ASSERT_TRUE(tsPalRemoveAll(TsString(meta)));
        ASSERT_TRUE(tsPalCreateFolders(TsString(meta)));
        for (const TsString& dwg : {a, b}) {
            if (std::string(route) == "record") {
                // The library walk's way: the record with the library folder, the JSON beside its PNGs.
                TsBlockFileMetadata record(dwg, TsString(lib), TsBlockPreviewParameter(), TsString());
                record.setEnableSendPartialResults(false);
                const TsString jsonPath = TsString(meta + "/") + metadataJsonFileName(TsString(meta), dwg, TsString());
                // The folder was just emptied and the other drawing has another JSON name, so
                // there is no earlier record to load here and the result is not checked.
                record.readMetadata(jsonPath);
                ASSERT_TRUE(record.extractMetadata());
                ASSERT_TRUE(record.saveMetadata(jsonPath));
            } else {
                TsBlockFileMetadataExtractor e(dwg, TsString(meta), TsBlockPreviewParameter(), TsString(), false);
                ASSERT_TRUE(e.extractMetadata());
            }
        }
        files[route] = tsPalListFolder(TsString(meta));
        // Checked only after both drawings are done: if the second had overwritten files of the
        // first, the first would fail here or list the wrong blocks.
        for (const TsString& dwg : {a, b})
            EXPECT_TRUE(TsBlockMetadataValidator(dwg, TsString(meta), TsString(), false).isValid({}, {})) << route;
        TsBlockMetadataQuery q;
        EXPECT_EQ(tsTestUtf8(q.getBlockList(a, TsString())), (std::vector<std::string>{"Inner"})) << route;
        EXPECT_EQ(tsTestUtf8(q.getBlockList(b, TsString())), (std::vector<std::string>{"Frame", "Outer"})) << route;
    }
    EXPECT_EQ(files["record"], files["extractor"]);
    // The folder part "A." or "B." is what keeps the two door.dwg apart. Capitals sort before
    // small letters, so the block pictures come before the JSON.
    EXPECT_EQ(tsTestUtf8(files["record"]),
              (std::vector<std::string>{"A.door.dwg.Inner.144_64_64_0.png", "A.door.dwg.json", "A.door.dwg.png",
                                        "B.door.dwg.Frame.144_64_64_0.png", "B.door.dwg.Outer.144_64_64_0.png",
                                        "B.door.dwg.json", "B.door.dwg.png"}));
}
