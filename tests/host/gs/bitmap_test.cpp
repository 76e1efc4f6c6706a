/*
 * Checks bitmaps, device contexts and the palette by the pixels and return values they give back.
 * patterned() fills a bitmap so that a pixel's value tells its coordinates, and pixel() reads one
 * back without its top byte, so a flipped or shifted copy shows as a wrong number. The count of
 * live bitmaps is compared with one taken earlier in the same test, not with zero, so bitmaps
 * alive beforehand do not matter.
 */
#include "host/gs/bitmap.h"
#include "host/gs/palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fields not set here stay zero, which for biCompression means plain BI_RGB. The sign of the
// height matters: positive means bottom-up rows, negative top-down.
BITMAPINFO dibInfo(int width, int height, int bits) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    return info;
}

// A bitmap whose pixel (x, y) is 0x0100 * x + y + 0x110000, set through top-down 32-bit rows.
HBITMAP patterned(int width, int height) {
    // y lands in the blue byte, x in the green one, and red is 0x11, so (2, 1) holds 0x110201. The
    // two stay apart while both are below 256. The caller owns the bitmap.
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    std::vector<std::uint32_t> rows(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y) * width + x] = 0x110000u + 0x100u * x + y;
    BITMAPINFO info = dibInfo(width, -height, 32);
    EXPECT_EQ(SetDIBits(screen, b, 0, height, rows.data(), &info, DIB_RGB_COLORS), height);
    ReleaseDC(nullptr, screen);
    return b;
}

// The mask leaves at most 0xFFFFFF, so 0xDEADBEEF can't be mistaken for a colour: it means that
// the handle was refused.
std::uint32_t pixel(HBITMAP b, int x, int y) {
    TsGsPixels p;
    return tsGsBitmapPixels(b, p) ? p.row(y)[x] & 0xFFFFFFu : 0xDEADBEEFu;
}

}  // namespace

// A size is bounded twice, by side and by area. 32768 x 1 is small but has too long a side, while
// 8193 x 8192 has lawful sides but lies 8192 pixels past 2^26.
TEST(Bitmaps, SizesPastTheLimitsAreRefusedWithoutAllocating) {
    struct Case {
        int width, height;
        bool allowed;
    } cases[] = {
        {1, 1, true},        {32767, 1, true},     {1, 32767, true},     {8192, 8192, true},  // 2^26 pixels
        {0, 5, false},       {5, 0, false},        {-1, 5, false},       {32768, 1, false},
        {1, 32768, false},   {8193, 8192, false},  {32767, 32767, false},
    };
    for (const Case& c : cases) EXPECT_EQ(tsGsBitmapSizeAllowed(c.width, c.height), c.allowed) << c.width << "x" << c.height;
    int live = tsGsLiveBitmapCount();
    for (const Case& c : cases)
        if (!c.allowed) {
            EXPECT_EQ(CreateCompatibleBitmap(nullptr, c.width, c.height), nullptr);
            BITMAPINFO info = dibInfo(c.width, c.height, 32);
            EXPECT_EQ(CreateDIBitmap(nullptr, &info.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
        }
    EXPECT_EQ(tsGsLiveBitmapCount(), live);
}

// The stale handle must fail in each call's own way: FALSE, zero lines or bytes, or a null
// previous object. Making a bitmap of the same size straight afterwards would show a freed handle
// being reused at once.
TEST(Bitmaps, ADeletedHandleFailsEveryCallAndIsNeverGivenOutAgain) {
    int live = tsGsLiveBitmapCount();
    HBITMAP b = CreateCompatibleBitmap(nullptr, 4, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tsGsLiveBitmapCount(), live + 1);
    BITMAP bm{};
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(pixel(b, 3, 2), 0u);  // compatible bitmaps start black

    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(tsGsLiveBitmapCount(), live);
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(GetObject(b, sizeof bm, &bm), 0);
    TsGsPixels p;
    EXPECT_FALSE(tsGsBitmapPixels(b, p));
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, b), nullptr);
    std::uint32_t row[4];
    BITMAPINFO info = dibInfo(4, 3, 32);
    EXPECT_EQ(GetDIBits(dc, b, 0, 3, row, &info, DIB_RGB_COLORS), 0);
    HBITMAP again = CreateCompatibleBitmap(nullptr, 4, 3);
    EXPECT_NE(again, b);
    DeleteObject(again);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    // Things that are not bitmaps are not deleted as bitmaps.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dc)));
    // Deleting the palette reports success yet leaves it usable: it still answers with its 256
    // entries, the total that a query for no entries returns.
    EXPECT_TRUE(DeleteObject(GetTsroPaletteHandle()));
    EXPECT_EQ(GetPaletteEntries(GetTsroPaletteHandle(), 0, 0, nullptr), 256u);
}

TEST(Bitmaps, DibRowsInEitherOrderAndDepthReadBackTheSamePixels) {
    HBITMAP b = patterned(5, 3);
    HDC screen = GetDC(nullptr);
    // Bottom-up 24-bit rows, padded to four bytes.
    BITMAPINFO info = dibInfo(5, 3, 24);
    // Five pixels of three bytes make 15, padded to 16 a row. Pixel (1, 2) is 0x110102, stored
    // blue first, so bytes 3 to 5 read 02 01 11.
    std::vector<unsigned char> rows(16 * 3);
    ASSERT_EQ(GetDIBits(screen, b, 0, 3, rows.data(), &info, DIB_RGB_COLORS), 3);
    // The first row of a bottom-up DIB is the picture's last: pixel (1, 2) is its second.
    EXPECT_EQ(rows[3], 0x02);  // blue
    EXPECT_EQ(rows[4], 0x01);  // green
    EXPECT_EQ(rows[5], 0x11);  // red

    HBITMAP copy = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, rows.data(), &info, DIB_RGB_COLORS);
    ASSERT_NE(copy, nullptr);
    // A reader and a writer that both got the row order wrong would still agree here, so the raw
    // bytes are checked above as well.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(copy, x, y), pixel(b, x, y)) << x << "," << y;

    // Header only: the bitmap's size and depth.
    BITMAPINFO asked{};
    EXPECT_EQ(GetDIBits(screen, b, 0, 3, nullptr, &asked, DIB_RGB_COLORS), 3);
    EXPECT_EQ(asked.bmiHeader.biWidth, 5);
    EXPECT_EQ(asked.bmiHeader.biBitCount, 32);
    // A width that is not the bitmap's copies nothing.
    BITMAPINFO wrong = dibInfo(4, 3, 32);
    EXPECT_EQ(GetDIBits(screen, b, 0, 3, rows.data(), &wrong, DIB_RGB_COLORS), 0);
    DeleteObject(b);
    DeleteObject(copy);
}

TEST(Bitmaps, PalettedDibsTakeTheirColourTable) {
    // BITMAPINFO declares room for a single colour, so this struct repeats its layout with two and
    // is cast where the call needs it.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header.biWidth = 10;
    info.header.biHeight = 1;
    info.header.biBitCount = 1;
    info.colors[0] = RGBQUAD{0, 0, 0xFF, 0};  // red
    info.colors[1] = RGBQUAD{0xFF, 0, 0, 0};  // blue
    // The highest bit is the leftmost pixel. 0xA0 sets pixels 0 and 2, and 0x40 sets the second
    // bit of the next byte, pixel 9. Ten bits take two bytes, padded to four.
    const unsigned char bits[4] = {0xA0, 0x40, 0, 0};  // 1010 0000 01...
    HBITMAP b = CreateDIBitmap(nullptr, &info.header, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    const std::uint32_t red = 0xFF0000, blue = 0x0000FF;
    const std::uint32_t expected[10] = {blue, red, blue, red, red, red, red, red, red, blue};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(b, x, 0), expected[x]) << x;
    DeleteObject(b);
}

TEST(Bitmaps, BitBltCopiesBetweenContextsClippedToBothBitmaps) {
    HBITMAP from = patterned(4, 4);
    HBITMAP to = CreateCompatibleBitmap(nullptr, 3, 3);
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    ASSERT_NE(SelectObject(a, from), nullptr);
    ASSERT_NE(SelectObject(b, to), nullptr);
    // Source (2, 2) onward lands at (1, 1): only a 2 x 2 corner fits.
    ASSERT_TRUE(BitBlt(b, 1, 1, 10, 10, a, 2, 2, SRCCOPY));
    EXPECT_EQ(pixel(to, 0, 0), 0u);
    EXPECT_EQ(pixel(to, 1, 1), pixel(from, 2, 2));
    EXPECT_EQ(pixel(to, 2, 2), pixel(from, 3, 3));
    EXPECT_EQ(pixel(to, 2, 0), 0u);
    EXPECT_FALSE(BitBlt(b, 0, 0, 3, 3, a, 0, 0, 0x00EE0086));  // only plain copies
    EXPECT_FALSE(BitBlt(GetDC(nullptr), 0, 0, 3, 3, a, 0, 0, SRCCOPY));
    // The contexts go first, so neither bitmap is still selected into one when it is deleted.
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(from);
    DeleteObject(to);
}

TEST(Bitmaps, ThePaletteIsTheDrawingColourIndexes) {
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(GetTsroPaletteHandle(), 0, 256, entries), 256u);
    auto rgb = [&](int i) {
        return static_cast<std::uint32_t>(entries[i].peRed) << 16 | static_cast<std::uint32_t>(entries[i].peGreen) << 8 |
               entries[i].peBlue;
    };
    // Entries 11 and 21 are 10 and 20 moved halfway to white: 20 is 0xFF3F00, so the green of 21
    // is 0x3F + (0xFF - 0x3F) / 2 = 0x9F and its blue 0x7F.
    struct {
        int index;
        std::uint32_t rgb;
    } cases[] = {{1, 0xFF0000}, {2, 0xFFFF00}, {3, 0x00FF00}, {4, 0x00FFFF}, {5, 0x0000FF}, {6, 0xFF00FF},
                 {7, 0xFFFFFF}, {8, 0x808080}, {9, 0xC0C0C0}, {10, 0xFF0000}, {11, 0xFF7F7F}, {12, 0xA50000},
                 {20, 0xFF3F00}, {21, 0xFF9F7F}, {30, 0xFF7F00}, {50, 0xFFFF00}, {90, 0x00FF00}, {130, 0x00FFFF},
                 {170, 0x0000FF}, {250, 0x333333}, {255, 0xFFFFFF}};
    for (auto& c : cases) {
        EXPECT_EQ(rgb(c.index), c.rgb) << c.index;
        EXPECT_EQ(tsGsColorIndexRgb(c.index), c.rgb) << c.index;
    }
    EXPECT_EQ(tsGsColorIndexRgb(256), 0u);
    EXPECT_EQ(tsGsColorIndexRgb(-1), 0u);
    PALETTEENTRY tail[10];
    // Ten entries are asked for from 250 on, but the palette ends at 255, so six are copied.
    EXPECT_EQ(GetPaletteEntries(GetTsroPaletteHandle(), 250, 10, tail), 6u);
}
