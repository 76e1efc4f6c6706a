/*
 * Saves preview pictures to real files and reads them back with a separate image reader, so that
 * format, size, pixels and comment are judged from outside the code that wrote them. A bitmap is
 * saved as it is, while a null bitmap yields a clear placeholder. A text in the Exif user comment
 * tells the kinds of preview apart, and only one such text counts as the transparent mark. Failed
 * writes and links at the target path are tried as well.
 */
#include "tsblock/metadata/preview_png.h"

#include "host/gs/gdiplus.h"
#include "host/pal/fs.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The module's initialisation starts the imaging library; the fixture does the same.
class PreviewPng : public ::testing::Test {
protected:
    void SetUp() override {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), 0);
        folder = tsTestMakeFolder("previews");
    }
    // A test that has stopped the imaging library itself leaves the token at zero, so it is not
    // shut down twice. Clearing the write faults keeps an injected one from reaching the next
    // test.
    void TearDown() override {
        if (token) GdiplusShutdown(token);
        tsPalClearWriteFaults();
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }

    // A PNG carrying a user comment of a type, as other writers (the transparent copy's) make it.
    std::string markedPng(std::uint16_t type, const std::string& text) {
        GpBitmap* b = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromScan0(16, 16, 0, Gdiplus::PixelFormat32bppARGB, nullptr, &b), Gdiplus::Ok);
        // The closing zero becomes part of the value and is counted in the item's length below, as
        // an Exif text of ASCII type ends in one.
        std::string value = text + '\0';
        Gdiplus::PropertyItem item;
        item.id = Gdiplus::PropertyTagExifUserComment;
        item.type = type;
        item.length = static_cast<std::uint32_t>(value.size());
        // The item only points into the local string, which lives until after the picture has been
        // encoded.
        item.value = value.data();
        GdipSetPropertyItem(b, &item);
        std::string bytes = tsGsEncodePng(*b);
        GdipDisposeImage(b);
        return bytes;
    }
    // Gives a new 4 by 2 bitmap that the caller owns. The tests pass it straight to
    // saveBitmapAsPng, which deletes it, so each save needs a fresh one.
    static HBITMAP picture() {
        HBITMAP b = CreateCompatibleBitmap(nullptr, 4, 2);
        TsGsPixels p;
        tsGsBitmapPixels(b, p);
        const std::uint32_t colours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x101010, 0x808080, 0x3B4453, 0};
        // Colours fill the rows from left to right: index 6 goes to row 1, column 2, and holds
        // 0x3B4453.
        for (int i = 0; i < 8; ++i) p.row(i / 4)[i % 4] = colours[i];
        return b;
    }

    std::uintptr_t token = 0;
    std::string folder;
};

}  // namespace

TEST_F(PreviewPng, NoBitmapWritesTheClearPlaceholderMarkedNotAvailable) {
    ASSERT_TRUE(saveBitmapAsPng(nullptr, TsString(file("none.png"))));
    TsTestPilImage png = tsTestReadImageWithPil(file("none.png"));
    ASSERT_TRUE(png.opened) << png.error;
    EXPECT_EQ(png.format, "PNG");
    EXPECT_EQ(png.mode, "RGBA");
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 64);
    ASSERT_EQ(png.alpha.size(), 64u * 64u);
    // Every pixel must be fully clear, not merely the image of a kind that can hold alpha.
    for (unsigned a : png.alpha) ASSERT_EQ(a, 0u);
    EXPECT_TRUE(png.hasComment);
    EXPECT_EQ(png.comment, "Tessaro_Palisade_Preview_NA");
    // The placeholder has a marker of its own, which must not be taken for the transparent one.
    EXPECT_FALSE(isTransparentMarkedPng(TsString(file("none.png"))));
    tsTestSaveFuzzSeed("image_info", tsTestReadFile(file("none.png")));

    // The placeholder is written by the module's own start of the imaging library.
    GdiplusShutdown(token);
    token = 0;
    // With the library stopped the placeholder fails and leaves no file behind. Saving a real
    // bitmap behaves differently, as a later test shows.
    EXPECT_FALSE(writeUnavailablePreviewPng(TsString(file("unstarted.png"))));
    EXPECT_FALSE(tsPalExists(TsString(file("unstarted.png"))));
}

// A match needs the comment to be of ASCII type and its text, up to the first zero, to equal the
// marker exactly. Bytes after that zero do not count, but one character more or less before it
// does.
TEST_F(PreviewPng, OnlyTheExactTransparentMarkerAsTextMarksAPreview) {
    const std::string transparent = markedPng(Gdiplus::PropertyTagTypeASCII, kPreviewTransparentMarker);
    const std::string plain = tsGsEncodePng([] {
        GpImage i;
        i.width = i.height = 2;
        i.pixels.assign(4, 0xFF00FF00u);
        return i;
    }());
    GpImage bmpImage;
    ASSERT_EQ(tsGsReadImageInfo(transparent, bmpImage), Gdiplus::Ok);
    // Only the size is taken from the PNG read above. The pixels are filled in by hand, 16 times
    // 16 or 256 of opaque black, so that the BMP encoder has a full picture.
    bmpImage.pixels.assign(static_cast<size_t>(bmpImage.width * bmpImage.height), 0xFF000000u);
    const std::string bmp = tsGsEncodeBmp(bmpImage);
    struct Case {
        const char* what;
        std::string bytes;
        bool marked;
    } cases[] = {
        {"the transparent marker", transparent, true},
        {"the marker, then bytes after its end", markedPng(Gdiplus::PropertyTagTypeASCII, std::string(kPreviewTransparentMarker) + '\0' + "x"), true},
        {"not available", markedPng(Gdiplus::PropertyTagTypeASCII, kPreviewNotAvailableMarker), false},
        {"a longer text", markedPng(Gdiplus::PropertyTagTypeASCII, std::string(kPreviewTransparentMarker) + "2"), false},
        {"a shorter text", markedPng(Gdiplus::PropertyTagTypeASCII, "Tessaro_Palisade_Preview_Transparen"), false},
        {"the marker as type 7", markedPng(Gdiplus::PropertyTagTypeUndefined, kPreviewTransparentMarker), false},
        {"no comment", plain, false},
        {"a BMP", bmp, false},
        {"a text named .png", "Tessaro_Palisade_Preview_Transparent\n", false},
        {"truncated", transparent.substr(0, transparent.size() / 2), false},
        {"an entry past its chunk", tsTestPngWithExifEntryPastItsChunk(transparent, kPreviewTransparentMarker), false},
    };
    for (const Case& c : cases) {
        // Empty bytes would also give false, so a failed encoding could pass for a correct
        // refusal.
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        tsTestWriteFile(file("case.png"), c.bytes);
        EXPECT_EQ(isTransparentMarkedPng(TsString(file("case.png"))), c.marked) << c.what;
        tsTestSaveFuzzSeed("image_info", c.bytes);
    }
    // What another reader makes of the marked file.
    tsTestWriteFile(file("transparent.png"), transparent);
    EXPECT_EQ(tsTestReadImageWithPil(file("transparent.png")).comment, kPreviewTransparentMarker);
    // A missing file and a folder are both answered with false, like a picture without the mark.
    EXPECT_FALSE(isTransparentMarkedPng(TsString(file("missing.png"))));
    EXPECT_FALSE(isTransparentMarkedPng(TsString(folder)));
}

TEST_F(PreviewPng, ABitmapIsSavedInTheFormatItsNameAsksForAndIsAlwaysGone) {
    struct Case {
        const char* name;
        bool saved;
        const char* format;
    } cases[] = {{"block.png", true, "PNG"}, {"block.bmp", true, "BMP"}, {"block", false, ""}, {"block.jpg", false, ""}};
    for (const Case& c : cases) {
        // Both counts are taken before the bitmap exists. If they are unchanged afterwards, the
        // save has deleted the bitmap and ended any library start of its own, and this is required
        // of refused names too.
        int live = tsGsLiveBitmapCount(), tokens = tsGdiplusActiveTokens();
        EXPECT_EQ(saveBitmapAsPng(picture(), TsString(file(c.name))), c.saved) << c.name;
        EXPECT_EQ(tsGsLiveBitmapCount(), live) << c.name;
        EXPECT_EQ(tsGdiplusActiveTokens(), tokens) << c.name;
        if (!c.saved) {
            // The format comes from the ending of the name. With none, or with .jpg, nothing may
            // be created.
            EXPECT_FALSE(tsPalExists(TsString(file(c.name)))) << c.name;
            continue;
        }
        TsTestPilImage png = tsTestReadImageWithPil(file(c.name));
        ASSERT_TRUE(png.opened) << png.error;
        EXPECT_EQ(png.format, c.format);
        ASSERT_EQ(png.width, 4);
        ASSERT_EQ(png.height, 2);
        EXPECT_FALSE(png.hasComment);
        EXPECT_EQ(png.at(0, 0), 0xFF0000u);
        EXPECT_EQ(png.at(3, 0), 0xFFFFFFu);
        // Column 2 of row 1 is index 4 + 2 = 6 in the picture's colours. Checking a pixel of the
        // second row would reveal a flipped or shifted image.
        EXPECT_EQ(png.at(2, 1), 0x3B4453u);
    }
    // Without the module's start it still saves: the image object starts its own.
    GdiplusShutdown(token);
    token = 0;
    EXPECT_TRUE(saveBitmapAsPng(picture(), TsString(file("own.png"))));
    // The start made for this one save has been ended again, so no token remains.
    EXPECT_EQ(tsGdiplusActiveTokens(), 0);
    // A handle that is no bitmap (any more) saves nothing.
    HBITMAP gone = picture();
    DeleteObject(gone);
    EXPECT_FALSE(saveBitmapAsPng(gone, TsString(file("gone.png"))));
}

TEST_F(PreviewPng, NoPreviewIsHalfWrittenAndALinkIsReplacedNotFollowed) {
    const std::string target = file("preview.png");
    ASSERT_TRUE(saveBitmapAsPng(nullptr, TsString(target)));
    const std::string before = tsTestReadFile(target);
    // The three stages are where a save can fail: while writing, while syncing, and while moving
    // the finished file into place. After each one the old preview must still hold its exact
    // bytes.
    for (TsPalWriteStage stage : {TsPalWriteStage::Write, TsPalWriteStage::Sync, TsPalWriteStage::Rename}) {
        tsPalInjectWriteFault(stage, ENOSPC);
        int live = tsGsLiveBitmapCount();
        EXPECT_FALSE(saveBitmapAsPng(picture(), TsString(target)));
        EXPECT_EQ(tsGsLiveBitmapCount(), live);
        EXPECT_EQ(tsTestReadFile(target), before);
        // The old preview is the one entry in the folder, so the failed save left no partial file
        // beside it.
        EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 1u);
        // The fault is set again so that the placeholder's save meets it too, whether or not the
        // first save used it up.
        tsPalInjectWriteFault(stage, ENOSPC);
        EXPECT_FALSE(saveBitmapAsPng(nullptr, TsString(target)));
        EXPECT_EQ(tsTestReadFile(target), before);
    }
    // Someone put a link where the preview goes: the preview takes the link's place.
    const std::string victim = file("someone-elses.txt"), link = file("linked.png");
    tsTestWriteFile(victim, "not a preview");
    // The link's relative target is resolved from the link's own folder, so it leads to the text
    // file just written. A save that followed the link would overwrite that text.
    ASSERT_EQ(symlink("someone-elses.txt", link.c_str()), 0);
    EXPECT_TRUE(saveBitmapAsPng(picture(), TsString(link)));
    EXPECT_FALSE(tsPalIsSymlink(TsString(link)));
    EXPECT_EQ(tsTestReadFile(victim), "not a preview");
    EXPECT_EQ(tsTestReadImageWithPil(link).format, "PNG");
    const std::string dangling = file("dangling.png");
    // The folder this link names does not exist, so a write through the link would fail. Success
    // means that the link itself was replaced.
    ASSERT_EQ(symlink("/nonexistent/elsewhere.png", dangling.c_str()), 0);
    EXPECT_TRUE(writeUnavailablePreviewPng(TsString(dangling)));
    EXPECT_FALSE(tsPalIsSymlink(TsString(dangling)));
    EXPECT_EQ(tsTestReadImageWithPil(dangling).comment, "Tessaro_Palisade_Preview_NA");
}
