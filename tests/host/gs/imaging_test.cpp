/*
 * Runs the flat GDI+ calls, the CImage class and the Exif and header readers on real files and on
 * bytes in memory. Pictures are saved through an encoder found by MIME type or by the file name's
 * extension, then decoded by a separate reader. Text properties make the whole round trip: set on
 * an image, written to the file as Exif, and read back by the loader. The flat calls need a
 * running token, which the fixture starts before each test and shuts down after it. Failed writes
 * and damaged files must end in a status, with older files left as they were.
 */
#include "host/gs/gdiplus.h"
#include "host/gs/image.h"
#include "host/pal/fs.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Gdiplus;

namespace {

class Imaging : public ::testing::Test {
protected:
    void SetUp() override {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
        folder = tsTestMakeFolder("imaging");
    }
    void TearDown() override {
        GdiplusShutdown(token);
        // A fault that a test injected but did not use up would otherwise strike the writes of a
        // later test.
        tsPalClearWriteFaults();
    }
    std::u16string path(const std::string& name) const { return TsString(folder + "/" + name).str(); }

    static CLSID encoder(const std::u16string& mime) {
        unsigned count = 0, size = 0;
        EXPECT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
        // The size is in bytes and not count times the struct: the strings that the entries point
        // to lie in the same buffer. It must therefore outlive the comparison below, while the
        // Clsid is returned by value.
        std::vector<unsigned char> buffer(size);
        auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
        EXPECT_EQ(GdipGetImageEncoders(count, size, codecs), Ok);
        for (unsigned i = 0; i < count; ++i)
            if (mime == codecs[i].MimeType) return codecs[i].Clsid;
        return CLSID();
    }
    static void setText(GpImage* image, PROPID id, std::uint16_t type, const std::string& text) {
        // An Exif text counts its closing NUL in its length. The item points into this local
        // string, which lives until the call has returned.
        std::string value = text + '\0';
        PropertyItem item;
        item.id = id;
        item.type = type;
        item.length = static_cast<std::uint32_t>(value.size());
        item.value = value.data();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(GdipSetPropertyItem(image, &item), Ok);
    }
    // The property as the loader reads it back: its type and bytes.
    static bool readBack(const std::u16string& file, PROPID id, std::uint16_t& type, std::string& bytes) {
        GpImage* image = nullptr;
        if (GdipLoadImageFromFile(file.c_str(), &image) != Ok) return false;
        unsigned size = 0;
        bool found = GdipGetPropertyItemSize(image, id, &size) == Ok && size > 0;
        if (found) {
            // The item's value points into this same buffer, so the bytes are copied out before it
            // goes. Assigning with the length keeps the NUL at the end.
            std::vector<unsigned char> buffer(size);
            auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
            found = GdipGetPropertyItem(image, id, size, item) == Ok;
            type = item->type;
            bytes.assign(static_cast<const char*>(item->value), item->length);
        }
        GdipDisposeImage(image);
        return found;
    }

    std::uintptr_t token = 0;
    std::string folder;
};

// Six pixels, filled row by row: index 3 is (0, 1). Its 0x123456 has three different channels, so
// swapped red and blue would show. The caller owns the bitmap.
HBITMAP threeColours() {
    HBITMAP b = CreateCompatibleBitmap(nullptr, 3, 2);
    TsGsPixels p;
    tsGsBitmapPixels(b, p);
    const std::uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    for (int i = 0; i < 6; ++i) p.row(i / 3)[i % 3] = colours[i];
    return b;
}

}  // namespace

TEST_F(Imaging, FlatCallsNeedARunningTokenAndTheImageObjectTakesItsOwn) {
    GdiplusShutdown(token);
    EXPECT_EQ(tsGdiplusActiveTokens(), 0);
    GpBitmap* bitmap = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &bitmap), GdiplusNotInitialized);
    unsigned count = 0, size = 0;
    EXPECT_EQ(GdipGetImageEncodersSize(&count, &size), GdiplusNotInitialized);
    GpImage* image = nullptr;
    EXPECT_EQ(GdipLoadImageFromFile(path("none.png").c_str(), &image), GdiplusNotInitialized);

    // No token is running at this point, so Save has to start one of its own, and it must give it
    // back: the count is zero again afterwards.
    CImage saver;
    saver.Attach(threeColours());
    EXPECT_EQ(saver.Save(path("own.png").c_str()), S_OK);
    EXPECT_EQ(tsGdiplusActiveTokens(), 0);
    EXPECT_TRUE(tsPalIsFile(TsString(path("own.png"))));

    GdiplusStartupInput input;
    // TearDown shuts down whatever token holds, so it gets a live one again.
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
}

TEST_F(Imaging, AUserCommentIsTheExifIfdsAndOtherReadersFindIt) {
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(64, 64, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
    setText(bitmap, PropertyTagExifUserComment, PropertyTagTypeASCII, "Marked \"so\"");
    setText(bitmap, 0x010E, PropertyTagTypeASCII, "a description in IFD0");
    const CLSID png = encoder(u"image/png");
    ASSERT_EQ(GdipSaveImageToFile(bitmap, path("marked.png").c_str(), &png, nullptr), Ok);
    GdipDisposeImage(bitmap);

    TsTestPilImage seen = tsTestReadImageWithPil(folder + "/marked.png");
    ASSERT_TRUE(seen.opened) << seen.error;
    EXPECT_EQ(seen.format, "PNG");
    EXPECT_EQ(seen.mode, "RGBA");
    EXPECT_EQ(seen.width, 64);
    EXPECT_EQ(seen.height, 64);
    EXPECT_TRUE(seen.hasComment);
    EXPECT_EQ(seen.comment, "Marked \"so\"");
    // The bitmap was made without pixel data and starts as zeros, which in ARGB is fully
    // transparent.
    for (unsigned a : seen.alpha) ASSERT_EQ(a, 0u);

    std::uint16_t type = 0;
    std::string bytes;
    ASSERT_TRUE(readBack(path("marked.png"), PropertyTagExifUserComment, type, bytes));
    EXPECT_EQ(type, PropertyTagTypeASCII);
    // The length is given because a plain literal would stop at the NUL: 11 characters and the NUL
    // make 12.
    EXPECT_EQ(bytes, std::string("Marked \"so\"\0", 12));
    ASSERT_TRUE(readBack(path("marked.png"), 0x010E, type, bytes));
    EXPECT_EQ(bytes, std::string("a description in IFD0\0", 22));
    tsTestSaveFuzzSeed("image_info", tsTestReadFile(folder + "/marked.png"));
}

// Upper and lower case count the same. In "g.dir/h" the dot belongs to the folder, so the name
// itself has no extension.
TEST_F(Imaging, TheFileNamesExtensionChoosesTheEncoder) {
    struct Case {
        const char* name;
        HRESULT result;
        const char* format;
    } cases[] = {{"a.png", S_OK, "PNG"}, {"b.PNG", S_OK, "PNG"}, {"c.bmp", S_OK, "BMP"},
                 {"d.Dib", S_OK, "BMP"}, {"e", E_FAIL, ""},      {"f.gif", E_FAIL, ""},
                 {"g.dir/h", E_FAIL, ""}};
    for (const Case& c : cases) {
        int live = tsGsLiveBitmapCount();
        {
            // Attach hands the bitmap over: the image frees it at the end of this scope, and the
            // count taken before must then match again.
            CImage image;
            image.Attach(threeColours());
            EXPECT_EQ(image.GetWidth(), 3);
            EXPECT_EQ(image.GetBPP(), 32);
            EXPECT_EQ(image.Save(path(c.name).c_str()), c.result) << c.name;
        }
        EXPECT_EQ(tsGsLiveBitmapCount(), live);
        std::string file = folder + "/" + c.name;
        if (c.result != S_OK) {
            EXPECT_FALSE(tsPalExists(TsString(file))) << c.name;
            continue;
        }
        TsTestPilImage seen = tsTestReadImageWithPil(file);
        ASSERT_TRUE(seen.opened) << c.name << ": " << seen.error;
        EXPECT_EQ(seen.format, c.format) << c.name;
        EXPECT_EQ(seen.mode, "RGB") << c.name;
        ASSERT_EQ(seen.width, 3);
        ASSERT_EQ(seen.height, 2);
        EXPECT_EQ(seen.at(0, 0), 0xFF0000u);
        EXPECT_EQ(seen.at(2, 0), 0x0000FFu);
        EXPECT_EQ(seen.at(0, 1), 0x123456u);
        EXPECT_EQ(seen.at(2, 1), 0x000000u);
        tsTestSaveFuzzSeed("image_info", tsTestReadFile(file));
    }
}

TEST_F(Imaging, AFailedSaveLeavesTheOldFileAndALinkIsReplacedNotFollowed) {
    std::string target = folder + "/preview.png";
    tsTestWriteFile(target, "old");
    tsPalInjectWriteFault(TsPalWriteStage::Write, ENOSPC);
    CImage image;
    image.Attach(threeColours());
    EXPECT_EQ(image.Save(TsString(target).c_str()), E_FAIL);
    EXPECT_EQ(tsTestReadFile(target), "old");
    // Just the old file is there, so the failed save left nothing half-written beside it.
    EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 1u);

    std::string victim = folder + "/victim.txt", link = folder + "/link.png";
    tsTestWriteFile(victim, "keep me");
    ASSERT_EQ(symlink("victim.txt", link.c_str()), 0);
    // The same image saves now without the fault being cleared: the save above used it up. The new
    // file takes the link's own place, so the link's target keeps its text.
    EXPECT_EQ(image.Save(TsString(link).c_str()), S_OK);
    EXPECT_FALSE(tsPalIsSymlink(TsString(link)));
    EXPECT_EQ(tsTestReadFile(victim), "keep me");
    EXPECT_EQ(tsTestReadImageWithPil(link).format, "PNG");
}

TEST_F(Imaging, HeadersAndPropertiesOfDamagedFilesAreAnswersNotAborts) {
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(8, 8, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
    setText(bitmap, PropertyTagExifUserComment, PropertyTagTypeASCII, "Tessaro_Palisade_Preview_Transparent");
    std::string png = tsGsEncodePng(*bitmap);
    std::string bmp = tsGsEncodeBmp(*bitmap);
    GdipDisposeImage(bitmap);
    ASSERT_FALSE(png.empty());

    size_t exifAt = png.find("eXIf");
    ASSERT_NE(exifAt, std::string::npos);
    // Each case damages the bytes at a chosen spot. A PNG starts with an 8-byte signature and a
    // 25-byte IHDR chunk, so byte 33 begins the next chunk's length and type, which the huge
    // length case overwrites with 2^31 - 1. Taking 6 bytes off the end cuts into the 12 bytes of
    // the closing IEND chunk.
    struct Case {
        const char* what;
        std::string bytes;
        Status status;
        bool hasComment;
    } cases[] = {
        {"the file", png, Ok, true},
        {"a BMP", bmp, Ok, false},
        {"a text", "just a text named .png\n", UnknownImageFormat, false},
        {"empty", "", UnknownImageFormat, false},
        {"the signature only", png.substr(0, 8), UnknownImageFormat, false},
        {"cut in the Exif chunk", png.substr(0, exifAt + 20), UnknownImageFormat, false},
        {"cut before its end", png.substr(0, png.size() - 6), UnknownImageFormat, false},
        {"an entry past its chunk", tsTestPngWithExifEntryPastItsChunk(png, "Tessaro_Palisade_Preview_Transparent"), Ok, false},
        {"a huge chunk length", png.substr(0, 33) + std::string("\x7f\xff\xff\xff" "eXIf", 8) + png.substr(41), UnknownImageFormat, false},
        {"a BMP cut short", bmp.substr(0, 60), UnknownImageFormat, false},
    };
    // Each case is read twice, straight from memory and through a file, and both must agree about
    // the comment. The file is named case.png throughout, so the BMP is recognised by its content
    // and not by its extension.
    for (const Case& c : cases) {
        GpImage info;
        EXPECT_EQ(tsGsReadImageInfo(c.bytes, info), c.status) << c.what;
        EXPECT_EQ(info.properties.count(PropertyTagExifUserComment) == 1, c.hasComment) << c.what;
        std::string file = folder + "/case.png";
        tsTestWriteFile(file, c.bytes);
        std::uint16_t type;
        std::string bytes;
        EXPECT_EQ(readBack(TsString(file).str(), PropertyTagExifUserComment, type, bytes), c.hasComment) << c.what;
        tsTestSaveFuzzSeed("image_info", c.bytes);
    }
    GpImage loaded;
    ASSERT_EQ(tsGsReadImageInfo(png, loaded), Ok);
    EXPECT_EQ(loaded.width, 8);
    EXPECT_EQ(loaded.format, PixelFormat32bppARGB);
    // Loaded for its properties, it is not saved again.
    const CLSID pngEncoder = encoder(u"image/png");
    EXPECT_EQ(GdipSaveImageToFile(&loaded, path("again.png").c_str(), &pngEncoder, nullptr), NotImplemented);
    // Folders and FIFOs are not read.
    GpImage* image = nullptr;
    EXPECT_NE(GdipLoadImageFromFile(TsString(folder).c_str(), &image), Ok);
    std::string fifo = folder + "/fifo.png";
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(GdipLoadImageFromFile(TsString(fifo).c_str(), &image), Ok);
    EXPECT_EQ(GdipLoadImageFromFile(path("missing.png").c_str(), &image), FileNotFound);
    EXPECT_EQ(image, nullptr);
}

TEST_F(Imaging, ExifOfEitherByteOrderReadsTheSame) {
    // A big-endian block as other writers make it: IFD0 pointing to an Exif IFD with a user comment.
    std::string mm("MM\0*\0\0\0\x08", 8);
    auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    auto u32 = [&](std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)) + u16(static_cast<std::uint16_t>(v)); };
    // One entry, the pointer to the Exif IFD. The count takes 2 bytes, the entry 12 and the
    // next-IFD offset 4, so the second IFD starts at 8 + 18 = 26.
    mm += u16(1) + u16(0x8769) + u16(4) + u32(1) + u32(26) + u32(0);          // IFD0 at 8, 18 bytes
    // Two entries take 2 + 24 + 4 = 30 bytes, so the text starts at 26 + 30 = 56. Its 6 bytes do
    // not fit an entry's 4-byte value field and are stored by offset; the 16-bit 0x1234 fits and
    // sits in the field's first two bytes.
    mm += u16(2) + u16(0x9286) + u16(2) + u32(6) + u32(56) + u16(0x9000) + u16(3) + u32(1) + u16(0x1234) + u16(0) + u32(0);
    mm += "Hello";
    mm.push_back('\0');
    std::map<PROPID, GpImage::Property> props;
    tsGsParseExif(mm, props);
    ASSERT_EQ(props.count(0x9286), 1u);
    EXPECT_EQ(props[0x9286].bytes, std::string("Hello\0", 6));
    ASSERT_EQ(props.count(0x9000), 1u);
    std::uint16_t v;
    // The parser has to turn the value into the machine's own byte order, or this plain copy would
    // not give 0x1234.
    std::memcpy(&v, props[0x9000].bytes.data(), 2);
    EXPECT_EQ(v, 0x1234);
    // Written again (little-endian), it reads back the same.
    std::map<PROPID, GpImage::Property> again;
    tsGsParseExif(tsGsMakeExif(props), again);
    // Two and not three: the pointer to the Exif IFD is followed, not kept as a property. The size
    // is checked before the lookups below, since operator[] would add a missing key.
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0x9286].bytes, props[0x9286].bytes);
    EXPECT_EQ(again[0x9000].bytes, props[0x9000].bytes);
    tsTestSaveFuzzSeed("image_info", mm);
}
