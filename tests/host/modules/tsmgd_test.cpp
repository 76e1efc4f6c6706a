// TsMgd.dll loaded as the module loads it (by file name, its function by name): transparent copies
// of preview pictures, read back by the host's decoder and by the independent imaging library.

#include "host/gs/gdiplus.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using MakeTransparent = bool (*)(const char16_t*, const char16_t*);

// The module is loaded on the first call and its handle is kept, so the returned pointer stays
// valid for later tests. The result is null when the loading or the lookup fails, which is why
// each test asserts it before calling through it.
MakeTransparent makeTransparent() {
    static void* module = dlopen((tsTestBinDir() + "/TsMgd.dll").c_str(), RTLD_NOW);
    return module ? reinterpret_cast<MakeTransparent>(dlsym(module, "tsmgdMakeTransparentImage")) : nullptr;
}

// A 4 x 3 picture: a white background with a red pixel, a near-white one and a blue one.
std::string sourcePng(Gdiplus::PixelFormat format) {
    // Pixels are stored row by row as 0xAARRGGBB, at index y * 4 + x: 5 is (1,1), 6 is (2,1) and
    // 11 is (3,2). Pixel 6 differs from white by one step of red.
    GpImage image;
    image.width = 4;
    image.height = 3;
    image.format = format;
    image.pixels.assign(12, 0xFFFFFFFFu);
    image.pixels[5] = 0xFFFF0000u;
    image.pixels[6] = 0xFFFEFFFFu;
    image.pixels[11] = 0xFF0000FFu;
    return tsGsEncodePng(image);
}

}  // namespace

TEST(TsMgdTransparentImage, TheTopLeftColourBecomesClearAndTheCopyIsMarked) {
    ASSERT_NE(makeTransparent(), nullptr) << dlerror();
    const std::string folder = tsTestMakeFolder("tsmgd");
    // Both passes use the same paths, so the second also shows that an existing target is
    // overwritten.
    for (Gdiplus::PixelFormat format : {Gdiplus::PixelFormat24bppRGB, Gdiplus::PixelFormat32bppARGB}) {
        SCOPED_TRACE(format);
        const std::string source = folder + "/source.png", target = folder + "/target.png";
        tsTestWriteFile(source, sourcePng(format));
        // The temporary strings live until the end of the full expression, so both c_str()
        // pointers hold during the call.
        ASSERT_TRUE(makeTransparent()(TsString(source).c_str(), TsString(target).c_str()));

        TsTestPilImage pil = tsTestReadImageWithPil(target);
        ASSERT_TRUE(pil.opened) << pil.error;
        EXPECT_EQ(pil.format, "PNG");
        EXPECT_EQ(pil.mode, "RGBA");
        ASSERT_EQ(pil.width, 4);
        ASSERT_EQ(pil.height, 3);
        EXPECT_EQ(pil.comment, "Tessaro_Palisade_Preview_Transparent");
        for (int i = 0; i < 12; ++i) {
            // Pixel 0 is white, so the nine white pixels lose their alpha and these three stay
            // opaque.
            bool keeps = i == 5 || i == 6 || i == 11;
            EXPECT_EQ(pil.alpha[static_cast<size_t>(i)], keeps ? 255u : 0u) << "pixel " << i;
        }
        EXPECT_EQ(pil.rgb[5], 0xFF0000u);
        EXPECT_EQ(pil.rgb[6], 0xFEFFFFu) << "only the very colour goes";
        EXPECT_EQ(pil.rgb[11], 0x0000FFu);
    }
}

TEST(TsMgdTransparentImage, WhatIsNoPictureItTakesWritesNothing) {
    ASSERT_NE(makeTransparent(), nullptr);
    const std::string folder = tsTestMakeFolder("tsmgd-bad");
    const std::string target = folder + "/target.png";
    std::string png = sourcePng(Gdiplus::PixelFormat24bppRGB);
    // A PNG ends with a 12-byte IEND chunk, so taking off 20 bytes also cuts 8 bytes from the
    // chunk before it.
    tsTestWriteFile(folder + "/cut.png", png.substr(0, png.size() - 20));
    tsTestWriteFile(folder + "/text.png", "not a picture");
    // Nobody writes to this pipe: a plain blocking open for reading would hang the test instead of
    // failing it.
    mkfifo((folder + "/fifo.png").c_str(), 0600);
    for (const char* name : {"missing.png", "cut.png", "text.png", "fifo.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(makeTransparent()(TsString(folder + "/" + name).c_str(), TsString(target).c_str()));
        struct stat st;
        // All rounds share one target path that must not come into being, so stat has to fail
        // after each of them.
        EXPECT_NE(::stat(target.c_str(), &st), 0);
    }
    EXPECT_FALSE(makeTransparent()(nullptr, TsString(target).c_str()));
    EXPECT_FALSE(makeTransparent()(u"", TsString(target).c_str()));
}

TEST(TsMgdTransparentImage, TheCopyMayReplaceItsSourceAndAnInterlacedSourceDecodes) {
    ASSERT_NE(makeTransparent(), nullptr);
    const std::string folder = tsTestMakeFolder("tsmgd-same");
    const std::string path = folder + "/p.png";
    tsTestWriteFile(path, sourcePng(Gdiplus::PixelFormat24bppRGB));
    // Source and target are one path, so the source has to be read completely before its
    // replacement takes its place.
    ASSERT_TRUE(makeTransparent()(TsString(path).c_str(), TsString(path).c_str()));
    GpImage decoded;
    ASSERT_EQ(tsGsDecodePng(tsTestReadFile(path), decoded), Gdiplus::Ok);
    // The shift leaves only the alpha byte, so the test does not fix which colour a cleared pixel
    // keeps.
    EXPECT_EQ(decoded.pixels[0] >> 24, 0u);
    EXPECT_EQ(decoded.pixels[5], 0xFFFF0000u);
    tsTestSaveFuzzSeed("image_info", tsTestReadFile(path));

    // An interlaced grey-and-alpha picture (as other programs write them) by the independent library.
    const std::string other = folder + "/interlaced.png";
    // The path is passed as sys.argv[1] and not pasted into the script, so it needs no quoting
    // there.
    TsTestProcessResult made = tsTestRun("/usr/bin/python3", {"-c",
        "import sys; from PIL import Image; im = Image.new('LA', (9, 7), (200, 255)); "
        "im.putpixel((4, 3), (10, 128)); im.save(sys.argv[1], interlace=1)", other});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(tsGsDecodePng(tsTestReadFile(other), decoded), Gdiplus::Ok);
    ASSERT_EQ(decoded.width, 9);
    // Grey 200 is 0xC8 and is repeated in red, green and blue; alpha 255 gives the leading FF.
    EXPECT_EQ(decoded.pixels[0], 0xFFC8C8C8u);
    // Row 3, column 4 of a picture 9 wide is index 31. Grey 10 is 0x0A and alpha 128 is 0x80, and
    // the colour is not multiplied by the alpha.
    EXPECT_EQ(decoded.pixels[3 * 9 + 4], 0x800A0A0Au);
}
