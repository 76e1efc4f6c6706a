// One library drawing's metadata extraction on drawings the host wrote: what is rendered (by the
// graphics system's and the vector preview's counters), what is kept, what is reported while it
// works, and what the palette's queries make of the record.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/gs/gs.h"
#include "host/pal/fs.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/partial_results.h"
#include "tsblock/metadata/preview_png.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <regex>

using namespace MetadataWrapper;

namespace {

// Key of a preview made with the default parameter. A key holds the third constructor argument,
// then the first two, then 0 if the last one is true and 1 if it is false: (32, 24, 96, true)
// gives 96_32_24_0.
const TsString kKey64(u"144_64_64_0");

// Gives each test a library folder with the .blocksMetadata folder in it, where the JSON and the
// PNG files go. The host's counters are running totals, so tests take a value beforehand and
// compare the difference.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        lib = tsTestMakeFolder("Lib");
        ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/.blocksMetadata")));
        // The flag is shared by the whole process, so its value is kept here and put back in
        // TearDown; some tests switch it on.
        glint = TsContentUtils::useGlintPreviewFlag();
        TsContentUtils::setUseGlintToGeneratePrview(false);
    }
    void TearDown() override {
        TsContentUtils::useGlintPreviewFlag() = glint;
        // Faults and queued answers are global too. A test that stops at a failed assertion must
        // not pass them on to the next one.
        tsPalClearWriteFaults();
        TsEdInput::instance().clear();
    }

    // Writing a name again replaces the drawing. Another shift changes the file's contents while
    // the block names stay the same, which is how the tests make an edited drawing. An empty
    // thumbnail stores no picture in it.
    TsString drawing(const std::string& name, const std::vector<std::string>& blocks, const std::string& thumbnail = "",
                     double shift = 0) {
        return tsTestWriteLibraryDrawing(lib + "/" + name, blocks, shift, thumbnail);
    }

    TsString jsonOf(const TsString& dwg) {
        return TsString(lib + "/.blocksMetadata/") + metadataJsonFileName(TsString(lib), dwg, TsString());
    }

    // As the extractions drive a record: read the earlier result, extract, save.
    TsTestMetadataProbe extract(const TsString& dwg, const TsBlockPreviewParameter& p = TsBlockPreviewParameter(),
                                bool partial = false) {
        // A new record for each run, so what a second run knows of the first can come only from
        // the files in the metadata folder.
        TsTestMetadataProbe record(dwg, TsString(lib), p, TsString());
        record.setEnableSendPartialResults(partial);
        record.readMetadata(jsonOf(dwg));
        EXPECT_TRUE(record.extractMetadata());
        // Kept for the test to judge and not asserted here, because one test expects the save to
        // fail.
        saved = record.saveMetadata(jsonOf(dwg));
        return record;
    }

    std::string png(const TsString& name) const { return lib + "/.blocksMetadata/" + name.toUtf8(); }
    std::uint64_t snapshots() const { return tsgsCounters().snapshots; }
    std::uint64_t vectors() const { return tsgsCounters().vectorPreviews; }

    TsTestGdiplus gdiplus;
    std::string lib;
    int glint = 0;
    bool saved = false;
};

// A 24-bit picture of 5 x 3 pixels, as a drawing stores it.
std::string thumbnailPicture() {
    BITMAPINFOHEADER h;
    h.biWidth = 5;
    h.biHeight = 3;
    h.biBitCount = 24;
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    // A row of 5 pixels takes 15 bytes and is padded to 16, the next multiple of 4, so three rows
    // need 48. The pixels follow the header directly, without a file header in between.
    s += std::string(3 * 16, '\x40');
    return s;
}

}  // namespace

TEST_F(Extraction, TheFirstRunRecordsEverythingAndASecondRendersNothing) {
    TsString dwg = drawing("door.dwg", {"Door", "Hinge", "*U1"});
    std::uint64_t s0 = snapshots(), r0 = tsdbCounters().filesRead;
    TsTestMetadataProbe first = extract(dwg);
    EXPECT_TRUE(saved);
    const Metadata& m = first.metadata();
    EXPECT_EQ(m.Header.Checksum, fileChecksum(dwg));
    EXPECT_EQ(m.Header.Att.ModifiedTime, TsFileModTime::getFileModifyTime(dwg));
    EXPECT_EQ(m.Header.Preview.URL, TsString(u"door.dwg.png"));
    // The recorded checksum is that of the PNG file on disk, which lets a later run tell whether
    // the file is still the one it made.
    EXPECT_EQ(m.Header.Preview.Checksum, fileChecksum(TsString(png(u"door.dwg.png"))));
    ASSERT_EQ(m.Blocks.size(), 2u) << "an anonymous block never gets into the record";
    const Metadata_BlockPreview& door = m.Blocks.at(u"Door").Previews.at(kKey64);
    EXPECT_EQ(door.key, kKey64);
    EXPECT_EQ(door.URL, TsString(u"door.dwg.Door.144_64_64_0.png"));
    EXPECT_EQ(door.Checksum, fileChecksum(TsString(png(door.URL))));
    EXPECT_EQ(m.Blocks.at(u"Door").name, TsString(u"Door"));
    // Two blocks and the model space (read afresh: the drawing stores no picture).
    EXPECT_EQ(snapshots() - s0, 3u);
    EXPECT_EQ(tsdbCounters().filesRead - r0, 2u);
    TsTestPilImage image = tsTestReadImageWithPil(png(door.URL));
    ASSERT_TRUE(image.opened) << image.error;
    EXPECT_EQ(image.width, 64);

    // The counters show rendering only; the file's version shows as well that the second run did
    // not write the same picture again.
    const TsPalFileVersion before = tsPalFileVersion(TsString(png(door.URL)));
    s0 = snapshots();
    TsTestMetadataProbe second = extract(dwg);
    EXPECT_EQ(snapshots(), s0) << "an unchanged drawing renders nothing";
    EXPECT_EQ(tsPalFileVersion(TsString(png(door.URL))), before);
    // A kept preview must be recorded just as a newly made one is, so the two records have to give
    // the same JSON text.
    EXPECT_EQ(jsonToString(writeBlockMetadataJson(second.metadata())), jsonToString(writeBlockMetadataJson(m)));
}

TEST_F(Extraction, PreviewsOfASecondSizeJoinTheFirstUntilTheDrawingChanges) {
    TsString dwg = drawing("door.dwg", {"Door"});
    extract(dwg);
    const TsPalFileVersion drawingPng = tsPalFileVersion(TsString(png(u"door.dwg.png")));
    std::uint64_t s0 = snapshots();
    // The drawing's own PNG has no size in its name, so another size leaves it alone and adds one
    // entry to the previews of Door.
    TsTestMetadataProbe two = extract(dwg, TsBlockPreviewParameter(32, 32, 96, false));
    EXPECT_EQ(snapshots() - s0, 1u) << "only the block at the new size";
    EXPECT_EQ(tsPalFileVersion(TsString(png(u"door.dwg.png"))), drawingPng);
    EXPECT_EQ(two.metadata().Blocks.at(u"Door").Previews.size(), 2u);
    EXPECT_TRUE(tsPalIsFile(TsString(png(u"door.dwg.Door.96_32_32_1.png"))));

    // Edited: the block map starts afresh and every PNG of this size is made again.
    drawing("door.dwg", {"Door", "Frame"}, "", 1);
    s0 = snapshots();
    TsTestMetadataProbe edited = extract(dwg, TsBlockPreviewParameter(32, 32, 96, false));
    // Door, Frame and the model space make three pictures. The changed drawing makes the recorded
    // previews of both sizes worthless, so the 64 x 64 entry is dropped, although this run does
    // not replace it.
    EXPECT_EQ(snapshots() - s0, 3u);
    const Metadata& m = edited.metadata();
    EXPECT_EQ(m.Header.Checksum, fileChecksum(dwg));
    ASSERT_EQ(m.Blocks.size(), 2u);
    EXPECT_EQ(m.Blocks.at(u"Door").Previews.size(), 1u) << "the other size is gone from the blocks";
    EXPECT_EQ(m.Blocks.at(u"Door").Previews.count(u"96_32_32_1"), 1u);
}

TEST_F(Extraction, APreviewThatIsGoneOrChangedIsMadeAgain) {
    TsString dwg = drawing("door.dwg", {"Door", "Hinge", "Frame"});
    TsTestMetadataProbe first = extract(dwg);
    const TsString door = first.metadata().Blocks.at(u"Door").Previews.at(kKey64).URL;
    const TsString hinge = first.metadata().Blocks.at(u"Hinge").Previews.at(kKey64).URL;
    const TsString frame = first.metadata().Blocks.at(u"Frame").Previews.at(kKey64).URL;
    ASSERT_TRUE(tsPalRemoveFile(TsString(png(door))));
    std::string bytes = tsTestReadFile(png(hinge));
    // One flipped bit leaves the name and the length of the file as they were, so comparing
    // checksums is what reveals the change.
    bytes[bytes.size() / 2] ^= 1;
    tsTestWriteFile(png(hinge), bytes);
    tsTestWriteFile(png(frame), "not a picture");
    std::uint64_t s0 = snapshots();
    TsTestMetadataProbe again = extract(dwg);
    // One picture for each damaged block. The drawing's own preview still matches its checksum and
    // adds none.
    EXPECT_EQ(snapshots() - s0, 3u);
    for (const TsString& name : {door, hinge, frame}) {
        EXPECT_TRUE(tsTestReadImageWithPil(png(name)).opened) << name.toUtf8();
        bool found = false;
        // The record is searched by file name: the preview has to come back under its old name,
        // with the checksum of the file that is there now.
        for (const auto& [block, b] : again.metadata().Blocks)
            if (b.Previews.at(kKey64).URL == name) found = b.Previews.at(kKey64).Checksum == fileChecksum(TsString(png(name)));
        EXPECT_TRUE(found) << name.toUtf8();
    }
}

TEST_F(Extraction, WithoutASizeOnlyAttributesAndTheReportsThatNeedNoPicture) {
    TsString dwg = drawing("door.dwg", {"Door", "Hinge"});
    TsTestConsole console;
    // Each report takes one CONTINUE from the input while the extraction runs, so the answers have
    // to be queued before it starts.
    for (int i = 0; i < 3; ++i) TsEdInput::instance().pushAnswer(u"CONTINUE");
    std::uint64_t s0 = snapshots();
    // A width of 0 is enough to ask for no pictures, even with a height of 64.
    TsTestMetadataProbe record = extract(dwg, TsBlockPreviewParameter(0, 64, 144, true), true);
    EXPECT_EQ(snapshots(), s0);
    EXPECT_FALSE(tsPalExists(TsString(png(u"door.dwg.png"))));
    const Metadata& m = record.metadata();
    EXPECT_EQ(m.Header.Checksum, fileChecksum(dwg));
    EXPECT_TRUE(m.Blocks.at(u"Door").Previews.empty());
    // The block list and the drawing's own report, with the path its PNG would have.
    std::vector<std::string> reports = console.announcements();
    ASSERT_EQ(console.names, (std::vector<std::string>{"BlockList", "BlockPreview"}));
    TsBlockMetadataPartialResults_BlockPreview preview{TsString(reports[1])};
    // The drawing's own report puts a star and the file name where the others have a block name.
    EXPECT_EQ(preview.blockName(), TsString(u"*door.dwg"));
    EXPECT_EQ(preview.blockPreview(), TsString(png(u"door.dwg.png")));
    // Three answers less the two reports leaves one, so no report was sent for Door or Hinge.
    EXPECT_EQ(TsEdInput::instance().pending(), 1u);
}

TEST_F(Extraction, ASecondRunReportsWhatTheFirstDid) {
    TsString dwg = drawing("door.dwg", {"Door", "Hinge"});
    std::vector<std::string> runs[2];
    for (auto& run : runs) {
        TsTestConsole console;
        // One answer for each report: the block list, Door, Hinge and the drawing itself.
        for (int i = 0; i < 4; ++i) TsEdInput::instance().pushAnswer(u"CONTINUE");
        extract(dwg, TsBlockPreviewParameter(), true);
        for (const std::string& path : console.announcements()) {
            // The block list's report holds no preview, so it is left out of the comparison.
            if (path.find("_BlockPreview") == std::string::npos) continue;
            TsBlockMetadataPartialResults_BlockPreview p{TsString(path)};
            run.push_back(p.blockName().toUtf8() + " " + p.blockPreview().toUtf8());
        }
        EXPECT_EQ(TsEdInput::instance().pending(), 0u);
    }
    // The second run finds its previews already made and still has to report them, in the same
    // order: the blocks first, the drawing last. A listener therefore need not know whether a
    // picture is new.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"Door " + png(u"door.dwg.Door.144_64_64_0.png"),
                                                 "Hinge " + png(u"door.dwg.Hinge.144_64_64_0.png"),
                                                 "*door.dwg " + png(u"door.dwg.png")}));
}

TEST_F(Extraction, BothWaysOfMakingAPreviewAndAVectorPreviewThatFails) {
    TsString dwg = drawing("door.dwg", {"Door", "Empty"});
    TsContentUtils::setUseGlintToGeneratePrview(true);
    std::uint64_t s0 = snapshots(), v0 = vectors();
    TsTestMetadataProbe record = extract(dwg);
    // The vector preview: the door and the model space; the empty block draws nothing either way:
    // the placeholder.
    EXPECT_EQ(vectors() - v0, 2u);
    EXPECT_EQ(snapshots() - s0, 0u);
    const TsString empty = record.metadata().Blocks.at(u"Empty").Previews.at(kKey64).URL;
    const std::string placeholder = lib + "/placeholder.png";
    // A placeholder written here by the same function serves as the pattern: the PNG of the empty
    // block must match it byte for byte.
    ASSERT_TRUE(writeUnavailablePreviewPng(TsString(placeholder)));
    EXPECT_EQ(tsTestReadFile(png(empty)), tsTestReadFile(placeholder));
    EXPECT_EQ(record.metadata().Blocks.at(u"Empty").Previews.at(kKey64).Checksum, fileChecksum(TsString(placeholder)));
    // The placeholder is kept like any picture.
    s0 = snapshots();
    extract(dwg);
    // The placeholder's checksum is recorded like that of a real picture. Without it, the empty
    // block would be tried again on each run.
    EXPECT_EQ(snapshots(), s0);

    // The vector preview cannot write its file: the graphics system makes the picture instead.
    const TsString door = record.metadata().Blocks.at(u"Door").Previews.at(kKey64).URL;
    ASSERT_TRUE(tsPalRemoveFile(TsString(png(door))));
    // The fault is used up by the vector preview's attempt to open its file, so the snapshot that
    // follows can write the picture.
    tsPalInjectWriteFault(TsPalWriteStage::Open, ENOSPC);
    s0 = snapshots();
    v0 = vectors();
    TsTestMetadataProbe again = extract(dwg);
    // The failed attempt is counted too, hence one vector preview and one snapshot for the same
    // picture.
    EXPECT_EQ(vectors() - v0, 1u);
    EXPECT_EQ(snapshots() - s0, 1u);
    TsTestPilImage image = tsTestReadImageWithPil(png(door));
    ASSERT_TRUE(image.opened);
    EXPECT_EQ(again.metadata().Blocks.at(u"Door").Previews.at(kKey64).Checksum, fileChecksum(TsString(png(door))));
}

TEST_F(Extraction, AStoredPictureIsTheDrawingsPreviewAtItsOwnSize) {
    TsString dwg = drawing("door.dwg", {"Door"}, thumbnailPicture());
    std::uint64_t r0 = tsdbCounters().filesRead, s0 = snapshots();
    extract(dwg);
    EXPECT_EQ(tsdbCounters().filesRead - r0, 1u) << "the model space is not read a second time";
    // The single snapshot is that of Door; the drawing's preview comes from the stored picture and
    // needs no rendering.
    EXPECT_EQ(snapshots() - s0, 1u);
    TsTestPilImage image = tsTestReadImageWithPil(png(u"door.dwg.png"));
    ASSERT_TRUE(image.opened) << image.error;
    // The size is the stored picture's 5 x 3 and not the 64 x 64 asked for, so it was not scaled.
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    // Through the vector preview's way too.
    ASSERT_TRUE(tsPalRemoveFile(TsString(png(u"door.dwg.png"))));
    TsContentUtils::setUseGlintToGeneratePrview(true);
    std::uint64_t v0 = vectors();
    extract(dwg);
    // Door was kept from the first run and the drawing's preview comes from the stored picture
    // again, so the vector counter does not move.
    EXPECT_EQ(vectors(), v0);
    EXPECT_EQ(tsTestReadImageWithPil(png(u"door.dwg.png")).width, 5);
}

TEST_F(Extraction, APictureNotWrittenNowIsNotRecordedByAnOlderFile) {
    TsString dwg = drawing("door.dwg", {"Door"});
    extract(dwg);
    const std::string door = png(u"door.dwg.Door.144_64_64_0.png");
    const std::string old = tsTestReadFile(door);
    drawing("door.dwg", {"Door"}, "", 3);
    // Nothing can be written this time: every PNG and the JSON fail.
    tsPalInjectWriteFault(TsPalWriteStage::Rename, EIO, -1);
    TsTestMetadataProbe record = extract(dwg);
    // With a count of -1 the fault lasts until it is cleared here. It strikes at the rename, so a
    // file already under the final name keeps its bytes.
    tsPalClearWriteFaults();
    EXPECT_FALSE(saved) << "the JSON could not be written";
    EXPECT_EQ(tsTestReadFile(door), old) << "the older file stays";
    // The old PNG still lies under the recorded name but shows the drawing before the change. Were
    // its checksum recorded, the next run would take it for up to date and keep it.
    EXPECT_TRUE(record.metadata().Blocks.at(u"Door").Previews.at(kKey64).Checksum.empty());
    EXPECT_TRUE(record.metadata().Header.Preview.Checksum.empty());
    // The next run (from the JSON the first run left) makes them.
    std::uint64_t s0 = snapshots();
    TsTestMetadataProbe next = extract(dwg);
    EXPECT_TRUE(saved);
    // Door and the drawing's own preview: an empty checksum matches no file, so both are made.
    EXPECT_EQ(snapshots() - s0, 2u);
    EXPECT_EQ(next.metadata().Blocks.at(u"Door").Previews.at(kKey64).Checksum, fileChecksum(TsString(door)));
}

TEST_F(Extraction, ARecordedNameThatIsNoPlainFileNameCountsAsMissing) {
    TsString dwg = drawing("door.dwg", {"Door"});
    extract(dwg);
    const std::string outside = lib + "/outside.png";
    // The copy has the very bytes whose checksum is recorded for Door, so a check of the checksum
    // alone would accept it.
    tsTestWriteFile(outside, tsTestReadFile(png(u"door.dwg.Door.144_64_64_0.png")));
    // One name climbs out of the metadata folder, the other is a full path. Each round edits the
    // JSON that the extraction of the round before has saved.
    for (const std::string& url : {std::string("../outside.png"), outside}) {
        Json::Value json = readJsonFile(jsonOf(dwg));
        json["Blocks"]["Door"]["Previews"]["144_64_64_0"]["URL"] = url;
        json["Header"]["Preview"]["URL"] = url;
        ASSERT_TRUE(writeJsonFile(jsonOf(dwg).str(), json));
        TsTestMetadataProbe query(dwg, TsString(lib), TsBlockPreviewParameter(), TsString());
        query.readMetadata(jsonOf(dwg));
        std::vector<TsBlockDisplayItemData> items = query.queryBlockDisplayItemDataList(true, TsString());
        // The first argument true adds an item for the drawing itself, so there are two with Door.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_TRUE(items[0].previewFile().isEmpty()) << url;
        EXPECT_TRUE(items[1].previewFile().isEmpty()) << url;
        // The extraction makes the preview again under its own name.
        std::uint64_t s0 = snapshots();
        TsTestMetadataProbe record = extract(dwg);
        // Both names were replaced in the JSON, so the block's picture and the drawing's are made
        // again.
        EXPECT_EQ(snapshots() - s0, 2u);
        EXPECT_EQ(record.metadata().Blocks.at(u"Door").Previews.at(kKey64).URL, TsString(u"door.dwg.Door.144_64_64_0.png"));
    }
}

TEST_F(Extraction, AFileSnapshotKeepsAPreviewThatStillMatches) {
    TsString dwg = drawing("door.dwg", {"Door"});
    const TsBlockPreviewParameter p(32, 24, 96, true);
    // Does what extract does, but with the record type for file snapshots, and it asserts the
    // save.
    auto snapshot = [&] {
        TsBlockFileMetadataForFileSnapShot record(dwg, TsString(lib), p, TsString());
        record.setEnableSendPartialResults(false);
        record.readMetadata(jsonOf(dwg));
        EXPECT_TRUE(record.extractMetadata());
        EXPECT_TRUE(record.saveMetadata(jsonOf(dwg)));
        return record;
    };
    TsBlockFileMetadataForFileSnapShot first = snapshot();
    // This kind of record holds no blocks. Its sized pictures of the drawing are kept in the
    // header's Previews under the usual key, apart from the unsized Preview.
    EXPECT_TRUE(first.metadata().Blocks.empty());
    ASSERT_EQ(first.metadata().Header.Previews.count(u"96_32_24_0"), 1u);
    EXPECT_EQ(first.metadata().Header.Previews.at(u"96_32_24_0").URL, TsString(u"door.dwg.96_32_24_0.png"));
    EXPECT_EQ(tsTestReadImageWithPil(png(u"door.dwg.96_32_24_0.png")).width, 32);
    drawing("door.dwg", {"Door"}, "", 2);
    const TsPalFileVersion unsized = tsPalFileVersion(TsString(png(u"door.dwg.png")));
    std::uint64_t s0 = snapshots();
    TsBlockFileMetadataForFileSnapShot second = snapshot();
    // In the block record an edited drawing has every picture of the size made again. Here a PNG
    // that still matches its checksum is enough to keep it.
    EXPECT_EQ(snapshots(), s0) << "a changed drawing alone makes no preview again";
    EXPECT_EQ(tsPalFileVersion(TsString(png(u"door.dwg.png"))), unsized);
    // The header follows the edited drawing even though the kept picture was made from the earlier
    // one.
    EXPECT_EQ(second.metadata().Header.Checksum, fileChecksum(dwg));
}

TEST_F(Extraction, WhatThePalettesQueriesMakeOfTheRecord) {
    TsString dwg = drawing("door.dwg", {"Door", "Hinge"});
    extract(dwg);
    Json::Value json = readJsonFile(jsonOf(dwg));
    // The name is put into the JSON by hand, as a copy of Door's entry, to see which queries pass
    // it on.
    json["Blocks"]["TSRO_HELPER_TSRO"] = json["Blocks"]["Door"];
    ASSERT_TRUE(writeJsonFile(jsonOf(dwg).str(), json));
    // The pictures were made at 64 x 64. This record asks for 32 x 32, so its items must come
    // without a preview file and not with one of the wrong size.
    TsTestMetadataProbe record(dwg, TsString(lib), TsBlockPreviewParameter(32, 32, 144, true), TsString());
    ASSERT_TRUE(record.readMetadata(jsonOf(dwg)));
    // The plain block list keeps the reserved name, 2 + 1 = 3, while the display items below leave
    // it out.
    EXPECT_EQ(record.queryBlockList(TsString()).size(), 3u);
    EXPECT_EQ(record.queryBlockList(u"door").size(), 0u) << "case counts";
    std::vector<TsBlockDisplayItemData> items = record.queryBlockDisplayItemDataList(false, TsString());
    ASSERT_EQ(items.size(), 2u) << "a name the host keeps for itself is left out";
    EXPECT_EQ(items[0].blockName(), TsString(u"Door"));
    EXPECT_TRUE(items[0].previewFile().isEmpty()) << "no preview of this size yet";
    EXPECT_EQ(items[0].modifyTime(), TsFileModTime::getFileModifyTime(dwg));
    // The item of the drawing is added to the one block the filter lets through: 1 + 1 = 2.
    EXPECT_EQ(record.queryBlockDisplayItemDataList(true, u"Hinge").size(), 2u);
    // Starts as true, true, the opposite of Door's values, so the checks can tell an untouched
    // result from one filled in.
    std::tuple<bool, bool> attributes{true, true};
    EXPECT_FALSE(record.queryBlockAttributes(u"Window", attributes));
    // For an unknown block the query returns false and leaves the caller's values alone.
    EXPECT_EQ(attributes, std::make_tuple(true, true));
    EXPECT_TRUE(record.queryBlockAttributes(u"Door", attributes));
    EXPECT_EQ(attributes, std::make_tuple(false, false));
    // A broken file leaves the record empty.
    tsTestWriteFile(jsonOf(dwg).toUtf8(), "{\"Header\":");
    // A file that cannot be parsed still gives true, so callers cannot detect it from the return
    // value; what they get is an empty record, without the blocks read before.
    EXPECT_TRUE(record.readMetadata(jsonOf(dwg)));
    EXPECT_TRUE(record.queryBlockList(TsString()).empty());
}

TEST_F(Extraction, ADrawingThatCannotBeOpenedChangesNothing) {
    TsTestMetadataProbe record(TsString(lib + "/none.dwg"), TsString(lib), TsBlockPreviewParameter(), TsString());
    EXPECT_FALSE(record.extractMetadata());
    // The length of 10 is passed because the text contains zero bytes, at the first of which the
    // string would otherwise end.
    tsTestWriteFile(lib + "/binary.dwg", std::string("AC1032\0\0\0\0", 10));
    TsTestMetadataProbe binary(TsString(lib + "/binary.dwg"), TsString(lib), TsBlockPreviewParameter(), TsString());
    EXPECT_FALSE(binary.extractMetadata());
    // Neither failed extraction may leave a JSON file or a picture behind.
    EXPECT_EQ(tsPalListFolder(TsString(lib + "/.blocksMetadata")).size(), 0u);
}
