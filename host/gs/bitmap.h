#pragma once
// The host's bitmaps and drawing contexts, by the calls the module makes of them. A bitmap is a
// 32-bit pixel buffer in Cairo's image layout: one native 32-bit word a pixel (0xXXRRGGBB, the
// top byte unused), rows top-down, Cairo's stride. That word is also the memory order of a
// 32-bit device-independent bitmap (blue, green, red, unused), so DIB rows copy as words.
//
// Handles are looked up in a table: a deleted handle fails every call, never dangles, and its
// number is never given out again. A bitmap with a side below 1 or above 32,767, or with more
// than 2^26 pixels, is refused before anything is allocated.

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned;
using HGDIOBJ = void*;
using HBITMAP = struct TsGsBitmapHandle*;
using HDC = struct TsGsDcHandle*;
using HPALETTE = struct TsGsPaletteHandle*;
using HWND = struct TsGsWindowHandle*;

struct BITMAPINFOHEADER {
    DWORD biSize = sizeof(BITMAPINFOHEADER);
    LONG biWidth = 0;
    LONG biHeight = 0;  // positive: rows bottom-up; negative: top-down
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
// A header followed by its colour table (as many entries as the bit count needs, 1 to 8 bits).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
struct BITMAP {
    LONG bmType, bmWidth, bmHeight, bmWidthBytes;
    WORD bmPlanes, bmBitsPixel;
    void* bmBits;  // null: the host's bitmaps are not sections of the caller's memory
};
struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD CBM_INIT = 4;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Bitmaps. A compatible bitmap starts black. CreateDIBitmap takes 1-, 4-, 8-, 24- and 32-bit
// uncompressed pixels (a colour table for the first three); with CBM_INIT it copies them in.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
// Rows of a bitmap to or from DIB pixels of 24 or 32 bits (the info's width must be the bitmap's;
// its height's sign says the row order, start counts from the DIB's first row). GetDIBits with
// null bits fills the header in. The number of rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// A BITMAP of a bitmap: the bytes written, 0 for a handle that is not a bitmap.
int GetObject(HGDIOBJ object, int size, void* out);
BOOL DeleteObject(HGDIOBJ object);

// Drawing contexts: the screen's (GetDC of no window) and memory contexts that bitmaps are
// selected into. BitBlt copies between the bitmaps of two memory contexts (SRCCOPY only).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// The object selected before, or null when the context or the object is unknown.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// The host's 256-entry colour palette (the drawing colour indexes); a stock object that
// DeleteObject leaves alone.
HPALETTE GetTsroPaletteHandle();
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);

// ---- for the host's own renderers and encoders ----
struct TsGsPixels {
    std::uint32_t* data = nullptr;  // the top row
    int width = 0, height = 0;
    int stride = 0;  // bytes from one row to the next
    std::uint32_t* row(int y) const {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(y) * stride);
    }
};
// The pixels of a live bitmap; false for any other handle.
bool tsGsBitmapPixels(HBITMAP bitmap, TsGsPixels& pixels);
// Whether a bitmap of that size may be made.
bool tsGsBitmapSizeAllowed(int width, int height);
// Bitmaps made and not yet deleted (contexts and palettes not counted).
int tsGsLiveBitmapCount();
