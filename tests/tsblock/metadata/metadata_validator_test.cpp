// Whether a drawing's cache is current, and one extraction of a drawing into a folder.

#include "host/pal/env.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_validator.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

namespace {

using Content = TsBlockMetadataValidator::Content;

// Pairs extraction with validation on one library: extract() writes a cache and valid() judges it
// with a separate validator object, so the two share nothing but the files on disk.
class Validation : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        lib = tsTestMakeFolder("Lib");
        meta = lib + "/.blocksMetadata";
        TsContentUtils::setUseGlintToGeneratePrview(false);
    }
    void TearDown() override { tsPalClearFileSources(); }

    // The file extractor into the library's metadata folder.
    bool extract(const TsString& dwg, const TsBlockPreviewParameter& p = TsBlockPreviewParameter(),
                 bool snapshot = false, const std::string& folder = "") {
        // An empty folder stands for the library's metadata folder. valid() looks there whatever
        // folder was passed here.
        TsBlockFileMetadataExtractor e(dwg, TsString(folder.empty() ? meta : folder), p, TsString(), snapshot);
        return e.extractMetadata();
    }
    bool valid(const TsString& dwg, const TsBlockPreviewParameter& p = TsBlockPreviewParameter(),
               Content content = TsBlockMetadataValidator::kAll, bool snapshot = false, const TsString& clientId = {}) {
        // The client id is empty by default, so the validator looks for names without one, which
        // fits the local folders of this fixture.
        TsBlockMetadataValidator v(dwg, TsString(meta), clientId, snapshot);
        return v.isValid(p, content);
    }
    std::string json(const std::string& name) const { return meta + "/" + name + ".json"; }

    TsTestGdiplus gdiplus;
    std::string lib, meta;
};

}  // namespace

// The steps build on each other: each damages one thing, checks that the cache is stale, and puts
// it right again before the next, so that a failure has a single cause.
TEST_F(Validation, ACacheIsCurrentUntilTheDrawingOrAPreviewChanges) {
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door", "Hinge"});
    EXPECT_FALSE(valid(dwg)) << "no cache yet";
    ASSERT_TRUE(extract(dwg));
    EXPECT_TRUE(tsPalIsFile(TsString(json("door.dwg"))));
    EXPECT_TRUE(valid(dwg));
    // Another size has no previews yet; width or height 0 checks the drawing's entries only.
    EXPECT_FALSE(valid(dwg, TsBlockPreviewParameter(32, 32, 96, false)));
    EXPECT_TRUE(valid(dwg, TsBlockPreviewParameter(0, 32, 96, false)));
    EXPECT_TRUE(valid(dwg, TsBlockPreviewParameter(32, 0, 96, false)));
    // The two narrower contents leave the block previews out, so the size that fails under kAll
    // passes here.
    EXPECT_TRUE(valid(dwg, TsBlockPreviewParameter(32, 32, 96, false), TsBlockMetadataValidator::kDrawingOnly));
    EXPECT_TRUE(valid(dwg, TsBlockPreviewParameter(32, 32, 96, false), TsBlockMetadataValidator::kDrawingEntriesOnly));
    // A value made by a cast does not get the lenient treatment: the size without previews still
    // fails.
    EXPECT_FALSE(valid(dwg, TsBlockPreviewParameter(32, 32, 96, false), static_cast<Content>(7)));

    // One block's PNG changed, then missing: the whole drawing's cache is stale.
    const std::string hinge = meta + "/door.dwg.Hinge.144_64_64_0.png";
    const std::string bytes = tsTestReadFile(hinge);
    tsTestWriteFile(hinge, bytes + " ");
    EXPECT_FALSE(valid(dwg));
    // The changed PNG belongs to a block, so a check of the drawing alone does not notice it.
    EXPECT_TRUE(valid(dwg, TsBlockPreviewParameter(), TsBlockMetadataValidator::kDrawingOnly));
    ASSERT_TRUE(tsPalRemoveFile(TsString(hinge)));
    EXPECT_FALSE(valid(dwg));
    // Writing the old bytes back makes the cache current again without an extraction. What counts
    // is the content of the PNG, not that the file was written anew.
    tsTestWriteFile(hinge, bytes);
    EXPECT_TRUE(valid(dwg));
    // The drawing's own preview.
    const std::string drawingPng = meta + "/door.dwg.png";
    tsTestWriteFile(drawingPng, tsTestReadFile(drawingPng) + " ");
    // Width and height 0 leave the block previews out, so the drawing's own PNG must be what fails
    // here.
    EXPECT_FALSE(valid(dwg, TsBlockPreviewParameter(0, 0, 96, false)));
    // A second extraction over a stale cache repairs it in place; nothing has to be deleted first.
    ASSERT_TRUE(extract(dwg));
    EXPECT_TRUE(valid(dwg));
    // Any byte of the drawing.
    std::string drawing = tsTestReadFile(dwg.toUtf8());
    // The middle byte becomes a blank, or a tab if it was a blank already, so it is sure to differ
    // while the file keeps its length. A comparison of sizes would miss this change.
    drawing[drawing.size() / 2] = drawing[drawing.size() / 2] == ' ' ? '\t' : ' ';
    tsTestWriteFile(dwg.toUtf8(), drawing);
    EXPECT_FALSE(valid(dwg, TsBlockPreviewParameter(0, 0, 96, false)));
}

TEST_F(Validation, ADrawingWithoutBlocksIsCurrentForEveryParameter) {
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/plain.dwg", {});
    ASSERT_TRUE(extract(dwg));
    EXPECT_TRUE(valid(dwg));
    // The extraction used the default parameter, yet another size is valid too: with no blocks
    // there are no sized previews that could be missing.
    EXPECT_TRUE(valid(dwg, TsBlockPreviewParameter(512, 256, 300, false)));
}

// In snapshot mode the sized preview of the drawing decides, so a cache made for one size is not
// current for another.
TEST_F(Validation, AFileSnapshotIsJudgedByTheDrawingsSizedPreviews) {
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door"});
    const TsBlockPreviewParameter p(48, 32, 96, true);
    ASSERT_TRUE(extract(dwg, p, true));
    EXPECT_TRUE(valid(dwg, p, TsBlockMetadataValidator::kAll, true));
    EXPECT_FALSE(valid(dwg, TsBlockPreviewParameter(), TsBlockMetadataValidator::kAll, true));
    // The name carries the third argument first, then width and height: (48, 32, 96) gives
    // 96_48_32_0. With that file gone the JSON alone is not enough.
    ASSERT_TRUE(tsPalRemoveFile(TsString(meta + "/door.dwg.96_48_32_0.png")));
    EXPECT_FALSE(valid(dwg, p, TsBlockMetadataValidator::kAll, true));
}

TEST_F(Validation, TheFolderLosesItsTrailingSeparatorsAndIsMadeWhenMissing) {
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door"});
    for (const std::string& folder : {meta + "/", meta + "//", meta + "\\", meta + "/\\/"}) {
        // The folder is removed in each round, so the JSON found below must come from this
        // spelling, and the extraction has to create the folder again.
        ASSERT_TRUE(tsPalRemoveAll(TsString(meta)));
        ASSERT_TRUE(extract(dwg, TsBlockPreviewParameter(), false, folder)) << folder;
        EXPECT_TRUE(tsPalIsFile(TsString(json("door.dwg")))) << folder;
        EXPECT_TRUE(valid(dwg)) << folder;
        // The extractor's own check gets the folder with its separators still on and must arrive
        // at the same names as the validator given the plain folder.
        TsBlockFileMetadataExtractor again(dwg, TsString(folder), TsBlockPreviewParameter(), TsString(), false);
        EXPECT_TRUE(again.isMetadataValid()) << folder;
    }
    // A folder that cannot be made: nothing is written.
    tsTestWriteFile(lib + "/file", "x");
    // "file" is a regular file, so no folder can be made below it.
    EXPECT_FALSE(extract(dwg, TsBlockPreviewParameter(), false, lib + "/file/meta"));
    // A missing drawing fails too, and it leaves no empty folder behind.
    EXPECT_FALSE(extract(TsString(lib + "/none.dwg"), TsBlockPreviewParameter(), false, lib + "/other"));
    EXPECT_FALSE(tsPalExists(TsString(lib + "/other")));
}

TEST_F(Validation, APrefixNamesOnlyTheJsonTheExtractorWrites) {
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door"});
    TsBlockFileMetadataExtractor e(dwg, TsString(meta), TsBlockPreviewParameter(), u"pre", false);
    ASSERT_TRUE(e.extractMetadata());
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/pre.door.dwg.json")));
    // Extraction succeeds, but the check misses "pre.door.dwg.json" because it looks for
    // "door.dwg.json". With a prefix, isMetadataValid() therefore cannot tell whether the
    // extraction has been done.
    EXPECT_FALSE(e.isMetadataValid()) << "the validator looks for the name without it";
}

TEST(ConsoleHost, TheWholeExecutablePathInAnyCase) {
    struct Case {
        std::string path;
        bool console;
    } cases[] = {
        {"/opt/tessaro/bin/tscoreconsole", true},
        {"/opt/tessaro/bin/TsCoreConsole", true},
        {"/opt/TSCORECONSOLE/bin/tessaro", true},  // anywhere in the path
        {"/opt/tessaro/bin/tessaro", false},
        {"/opt/tessaro/bin/tscore-console", false},
        {"/" + std::string(300, 'd') + "/tscoreconsole", true},  // past 260 characters
        {"/opt/Ärger/tscoreconsole", true},
        {"", false},
    };
    // The test is a search for "tscoreconsole" in the whole path, ignoring case. A folder of that
    // name is enough, while the hyphen in "tscore-console" breaks the match. Long paths and
    // letters outside ASCII must not get in the way.
    for (const Case& c : cases) EXPECT_EQ(isConsoleHostExecutable(TsString(c.path)), c.console) << c.path;
}

TEST(ConsoleHost, TheTestProgramIsNoConsole) {
    tsTestStartHost();
    TsContentUtils::setUseGlintToGeneratePrview(false);
    TsTestGdiplus gdiplus;
    const std::string lib = tsTestMakeFolder("Lib");
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door"});
    // Created after the drawing is written and just before the extraction, whose announcements are
    // what the last check is about.
    TsTestConsole console;
    TsBlockFileMetadataExtractor e(dwg, TsString(lib + "/.blocksMetadata"), TsBlockPreviewParameter(), TsString(), false);
    ASSERT_TRUE(e.extractMetadata());
    EXPECT_TRUE(console.announcements().empty()) << "partial results only in the console copy of the host";
}

TEST(MetadataClientIdInNames, ACloudFoldersNamesCarryTheMachinesId) {
    TsTestCloudLibrary cloud("OneDrive");
    ASSERT_FALSE(cloud.id.isEmpty());
    const TsString id = cloud.id;
    const std::string lib = cloud.lib, meta = lib + "/.blocksMetadata";
    TsString dwg = tsTestWriteLibraryDrawing(lib + "/door.dwg", {"Door"});
    TsBlockFileMetadataExtractor e(dwg, TsString(meta), TsBlockPreviewParameter(), TsString(), false);
    ASSERT_TRUE(e.extractMetadata());
    // The extractor was given no id; it worked this one out from the metadata folder it writes to.
    EXPECT_EQ(e.clientId(), id);
    // The id stands right before the extension in the JSON, the drawing's preview and the block's
    // preview alike, after the size part where there is one.
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/door.dwg." + id.toUtf8() + ".json")));
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/door.dwg." + id.toUtf8() + ".png")));
    EXPECT_TRUE(tsPalIsFile(TsString(meta + "/door.dwg.Door.144_64_64_0." + id.toUtf8() + ".png")));
    EXPECT_TRUE(e.isMetadataValid());
    // The {} passes the zero value of Content. This check and the one below differ in the id
    // alone, so the name looked for is what decides.
    EXPECT_FALSE(TsBlockMetadataValidator(dwg, TsString(meta), TsString(), false).isValid(TsBlockPreviewParameter(), {}))
        << "without the id another name is looked for";
    EXPECT_TRUE(TsBlockMetadataValidator(dwg, TsString(meta), id, false).isValid(TsBlockPreviewParameter(), {}));
    // A local library's names carry none.
    const std::string local = tsTestMakeFolder("Local");
    TsString other = tsTestWriteLibraryDrawing(local + "/door.dwg", {"Door"});
    TsBlockFileMetadataExtractor l(other, TsString(local + "/.blocksMetadata"), TsBlockPreviewParameter(), TsString(), false);
    ASSERT_TRUE(l.extractMetadata());
    // The switch is still on for this process; the folder being local is enough to keep the id
    // out.
    EXPECT_TRUE(l.clientId().isEmpty());
    EXPECT_TRUE(tsPalIsFile(TsString(local + "/.blocksMetadata/door.dwg.json")));
}
