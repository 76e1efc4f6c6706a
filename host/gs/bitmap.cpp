/*
 * Keeps bitmaps and drawing contexts in one process-wide table and gives callers numbered handles
 * in place of pointers. Calls that act on a bitmap or memory context look its handle up first and
 * fail with zero, null or false when the lookup finds nothing. Pixels come in from DIB rows or
 * from another bitmap, rest as 0x00RRGGBB words stored top-down, and go out as DIB rows or through
 * a direct view for renderers. To copy between bitmaps, a caller makes two memory contexts,
 * selects a bitmap into each, then blits. The screen context and the palette are fixed handles
 * with no table entry.
 */
#include "host/gs/bitmap.h"

#include "host/gs/palette.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

constexpr int kMaxSide = 32767;
// A second limit beside the side length, since two sides of 32767 would make over a billion
// pixels. 8192 by 8192 is exactly 2^26 and passes; 8193 by 8192 does not.
constexpr long long kMaxPixels = 1LL << 26;

// The kind sits in a handle's low two bits, so values must stay within 1 to 3. Zero is left out,
// so a null handle matches no kind.
enum Kind : std::uintptr_t { kBitmap = 1, kDc = 2, kPalette = 3 };

struct Bitmap {
    int width = 0, height = 0, stride = 0;
    std::unique_ptr<unsigned char[]> bytes;
};

struct Dc {
    // Held as a handle, not a pointer: if the bitmap is deleted while selected, the next lookup
    // returns null and BitBlt fails.
    HGDIOBJ selected = nullptr;
};

// The maps own the bitmaps and contexts. Adding to an unordered_map never moves its elements, so a
// pointer from findBitmap or findMemoryDc holds until that same entry is erased. The table has no
// lock of its own, so calls must not overlap across threads.
struct Table {
    std::unordered_map<std::uintptr_t, Bitmap> bitmaps;
    std::unordered_map<std::uintptr_t, Dc> dcs;
    std::uintptr_t next = 1;
};

Table& table() {
    // Made on first use and never destroyed, so handles still work while other static objects are
    // being torn down.
    static auto* t = new Table();
    return *t;
}

// One counter serves both kinds and only goes up, which keeps numbers unique. If the first handle
// is a bitmap it is 1 << 2 | 1 = 5, and a context made next is 2 << 2 | 2 = 10.
std::uintptr_t newHandle(Kind kind) { return (table().next++ << 2) | kind; }
std::uintptr_t valueOf(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }
Kind kindOf(const void* h) { return static_cast<Kind>(valueOf(h) & 3); }

// The fixed handles carry their kind bits like the others, but lie at 2^40 and above, a range the
// counter enters only after 2^38 handles.
const std::uintptr_t kScreenDc = (std::uintptr_t(1) << 40) | kDc;
const std::uintptr_t kPaletteHandle = (std::uintptr_t(2) << 40) | kPalette;

Bitmap* findBitmap(const void* h) {
    if (!h || kindOf(h) != kBitmap) return nullptr;
    auto it = table().bitmaps.find(valueOf(h));
    return it == table().bitmaps.end() ? nullptr : &it->second;
}

// Null for the screen context as well, as it has no entry. Calls that go through here therefore
// work on memory contexts only; isDc is the test that takes both.
Dc* findMemoryDc(HDC dc) {
    if (!dc || kindOf(dc) != kDc) return nullptr;
    auto it = table().dcs.find(valueOf(dc));
    return it == table().dcs.end() ? nullptr : &it->second;
}

bool isDc(HDC dc) { return dc && (valueOf(dc) == kScreenDc || findMemoryDc(dc)); }

HBITMAP makeBitmap(int width, int height) {
    if (!tsGsBitmapSizeAllowed(width, height)) return nullptr;
    // Cairo picks the row length and answers a negative number for a width it cannot take.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0) return nullptr;
    Bitmap b;
    b.width = width;
    b.height = height;
    b.stride = stride;
    // The trailing parentheses zero the buffer, which is what makes a new bitmap black. The size
    // check above keeps the product to about 2^28 bytes.
    b.bytes.reset(new (std::nothrow) unsigned char[static_cast<size_t>(stride) * static_cast<size_t>(height)]());
    if (!b.bytes) return nullptr;
    // The handle is drawn only once the memory is there, so a failed allocation leaves no entry
    // behind.
    std::uintptr_t h = newHandle(kBitmap);
    table().bitmaps.emplace(h, std::move(b));
    return reinterpret_cast<HBITMAP>(h);
}

// Does not check y; callers keep it within 0 to height - 1. The stride counts bytes, so the step
// is taken on the byte pointer before the cast.
std::uint32_t* rowOf(Bitmap& b, int y) { return reinterpret_cast<std::uint32_t*>(b.bytes.get() + static_cast<size_t>(y) * b.stride); }

// The DIB's layout as a header says it: rows and their bytes; false for what the host does not take.
struct DibLayout {
    int width = 0, rows = 0, bits = 0;
    bool bottomUp = true;
    size_t stride = 0;
    int colors = 0;  // entries of the colour table
};
// Checks a header and works out its layout. On false, out may be partly filled and must not be
// used. With paletted unset only 24 and 32 bits pass, which is what the row copies rely on.
bool dibLayout(const BITMAPINFOHEADER& h, DibLayout& out, bool paletted) {
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biPlanes != 1) return false;
    // INT32_MIN is refused because its negation below would not fit in an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    out.width = h.biWidth;
    out.bottomUp = h.biHeight > 0;
    out.rows = out.bottomUp ? h.biHeight : -h.biHeight;
    out.bits = h.biBitCount;
    bool ok = out.bits == 24 || out.bits == 32 || (paletted && (out.bits == 1 || out.bits == 4 || out.bits == 8));
    if (!ok || !tsGsBitmapSizeAllowed(out.width, out.rows)) return false;
    // Rows are padded to whole 32-bit units. A row of 5 pixels at 24 bits is 120 bits: (120 + 31)
    // / 32 = 4 units, so 16 bytes.
    out.stride = (static_cast<size_t>(out.width) * static_cast<size_t>(out.bits) + 31) / 32 * 4;
    if (out.bits <= 8) {
        int full = 1 << out.bits;
        // Zero means a full table. A larger count than the bits can index is cut to the full size,
        // so 300 at 8 bits becomes 256.
        out.colors = h.biClrUsed == 0 ? full : static_cast<int>(std::min<DWORD>(h.biClrUsed, static_cast<DWORD>(full)));
    }
    return true;
}

std::uint32_t dibPixel(const unsigned char* row, int x, const DibLayout& l, const RGBQUAD* colors) {
    switch (l.bits) {
    case 32: {
        const unsigned char* p = row + static_cast<size_t>(x) * 4;
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    case 24: {
        const unsigned char* p = row + static_cast<size_t>(x) * 3;
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    default: {
        // Pixels are packed from the high bits down. At 4 bits, x = 2 reads byte 1 with shift 8 -
        // 4 * 1 = 4, the high half; x = 3 reads the same byte with shift 0.
        int perByte = 8 / l.bits;
        unsigned byte = row[x / perByte];
        int shift = 8 - l.bits * (x % perByte + 1);
        int index = static_cast<int>((byte >> shift) & ((1u << l.bits) - 1));
        // A short colour table need not cover each index the bits can hold; one past its end gives
        // black instead of a read beyond the table.
        if (index >= l.colors) return 0;
        const RGBQUAD& q = colors[index];
        return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    }
    }
}

// A row of 32-bit pixels: the words as they are, the unused byte cleared.
void copyWords(void* to, const void* from, int n) {
    std::memcpy(to, from, static_cast<size_t>(n) * 4);
    auto* w = static_cast<std::uint32_t*>(to);
    for (int x = 0; x < n; ++x) w[x] &= 0x00FFFFFFu;
}

}  // namespace

bool tsGsBitmapSizeAllowed(int width, int height) {
    // The sides are tested first, and the product is taken in 64 bits so it cannot overflow.
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<long long>(width) * height <= kMaxPixels;
}

int tsGsLiveBitmapCount() { return static_cast<int>(table().bitmaps.size()); }

bool tsGsBitmapPixels(HBITMAP bitmap, TsGsPixels& pixels) {
    Bitmap* b = findBitmap(bitmap);
    if (!b) return false;
    // A view, not a copy: the pointer is good only until DeleteObject is called on this bitmap.
    pixels.data = reinterpret_cast<std::uint32_t*>(b->bytes.get());
    pixels.width = b->width;
    pixels.height = b->height;
    pixels.stride = b->stride;
    return true;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (dc && !isDc(dc)) return nullptr;
    return makeBitmap(width, height);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
    if (!header || (dc && !isDc(dc))) return nullptr;
    DibLayout l;
    if (!dibLayout(*header, l, true)) return nullptr;
    // Only the size is taken from this header; its row order plays no part, as storage is
    // top-down.
    HBITMAP h = makeBitmap(l.width, l.rows);
    // Without CBM_INIT the black bitmap is returned and the remaining arguments are not looked at.
    // A null from makeBitmap leaves here too.
    if (!h || !(init & CBM_INIT)) return h;
    if (!bits || !info || usage != DIB_RGB_COLORS) {
        DeleteObject(h);
        return nullptr;
    }
    DibLayout from;
    // The pixels' own header must give the same size, or the loop below would write outside the
    // new bitmap.
    if (!dibLayout(info->bmiHeader, from, true) || from.width != l.width || from.rows != l.rows) {
        DeleteObject(h);
        return nullptr;
    }
    Bitmap& b = *findBitmap(h);
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    // The colour table starts after biSize bytes, which may be more than the basic header
    // structure takes.
    const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const unsigned char*>(info) + info->bmiHeader.biSize);
    for (int i = 0; i < from.rows; ++i) {
        // Row i in the caller's memory goes to stored row y. With 10 bottom-up rows, row 0 lands
        // at y = 9.
        int y = from.bottomUp ? from.rows - 1 - i : i;
        std::uint32_t* out = rowOf(b, y);
        const unsigned char* row = src + static_cast<size_t>(i) * from.stride;
        if (from.bits == 32) copyWords(out, row, from.width);
        else
            for (int x = 0; x < from.width; ++x) out[x] = dibPixel(row, x, from, colors);
    }
    return h;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    Bitmap* b = findBitmap(bitmap);
    if (!b || !info || !isDc(dc) || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // A query call: it describes the bitmap as bottom-up 32-bit pixels, copies none and returns
    // the height. The header can then be passed back with a buffer.
    if (!bits) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(b->width) * 4u * static_cast<DWORD>(b->height);
        return b->height;
    }
    DibLayout l;
    if (!dibLayout(h, l, false) || l.width != b->width || l.rows != b->height) return 0;
    unsigned char* out = static_cast<unsigned char*>(bits);
    int copied = 0;
    for (UINT i = start; i < start + lines && i < static_cast<UINT>(l.rows); ++i, ++copied) {
        // start counts in the DIB's own order. With 10 bottom-up rows and start = 2, the first row
        // copied is y = 7, and it is written at the beginning of bits, not two rows in.
        int y = l.bottomUp ? l.rows - 1 - static_cast<int>(i) : static_cast<int>(i);
        const std::uint32_t* in = rowOf(*b, y);
        unsigned char* row = out + static_cast<size_t>(i - start) * l.stride;
        if (l.bits == 32) {
            copyWords(row, in, l.width);
            continue;
        }
        for (int x = 0; x < l.width; ++x) {
            std::uint32_t p = in[x];
            unsigned char* q = row + static_cast<size_t>(x) * (l.bits / 8);
            q[0] = static_cast<unsigned char>(p);
            q[1] = static_cast<unsigned char>(p >> 8);
            q[2] = static_cast<unsigned char>(p >> 16);
            if (l.bits == 32) q[3] = 0;
        }
    }
    return copied;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    Bitmap* b = findBitmap(bitmap);
    if (!b || !bits || !info || (dc && !isDc(dc)) || usage != DIB_RGB_COLORS) return 0;
    DibLayout l;
    if (!dibLayout(info->bmiHeader, l, false) || l.width != b->width || l.rows != b->height) return 0;
    const unsigned char* in = static_cast<const unsigned char*>(bits);
    int copied = 0;
    for (UINT i = start; i < start + lines && i < static_cast<UINT>(l.rows); ++i, ++copied) {
        int y = l.bottomUp ? l.rows - 1 - static_cast<int>(i) : static_cast<int>(i);
        std::uint32_t* out = rowOf(*b, y);
        const unsigned char* row = in + static_cast<size_t>(i - start) * l.stride;
        if (l.bits == 32) copyWords(out, row, l.width);
        else
            for (int x = 0; x < l.width; ++x) out[x] = dibPixel(row, x, l, nullptr);
    }
    return copied;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    Bitmap* b = findBitmap(object);
    if (!b || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = b->stride;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    bm.bmBits = nullptr;
    std::memcpy(out, &bm, sizeof bm);
    return static_cast<int>(sizeof bm);
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return 0;
    // Reports success without touching anything, since the palette has no entry to erase.
    if (valueOf(object) == kPaletteHandle) return 1;
    if (kindOf(object) != kBitmap) return 0;
    return table().bitmaps.erase(valueOf(object)) ? 1 : 0;
}

HDC GetDC(HWND window) { return window ? nullptr : reinterpret_cast<HDC>(kScreenDc); }
int ReleaseDC(HWND, HDC dc) { return valueOf(dc) == kScreenDc ? 1 : 0; }

HDC CreateCompatibleDC(HDC dc) {
    if (dc && !isDc(dc)) return nullptr;
    std::uintptr_t h = newHandle(kDc);
    table().dcs.emplace(h, Dc{});
    return reinterpret_cast<HDC>(h);
}

// Frees the context only; a bitmap selected into it stays live until DeleteObject.
BOOL DeleteDC(HDC dc) { return findMemoryDc(dc) && table().dcs.erase(valueOf(dc)) ? 1 : 0; }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Dc* d = findMemoryDc(dc);
    // Both handles are checked before anything changes, so a failed call keeps the earlier
    // selection.
    if (!d || !findBitmap(object)) return nullptr;
    HGDIOBJ before = d->selected;
    d->selected = object;
    // A context starts with a one-pixel stock bitmap; this host answers it as the context itself.
    return before ? before : static_cast<HGDIOBJ>(dc);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    Dc* d = findMemoryDc(destination);
    Dc* s = findMemoryDc(source);
    if (!d || !s || rop != SRCCOPY) return 0;
    Bitmap* to = findBitmap(d->selected);
    Bitmap* from = findBitmap(s->selected);
    if (!to || !from) return 0;
    // Clipped to both bitmaps; rows are copied through a buffer, so a bitmap may copy onto itself.
    long long x0 = std::max<long long>({0, x, static_cast<long long>(x) - sourceX});
    // The lower bound is the furthest of the bitmap's edge, the requested edge and where source
    // row 0 lands. Across, with x = -2, width 10, sourceX 0, a target 6 wide and a source 20 wide,
    // columns 0 to 5 are written from source columns 2 to 7.
    long long y0 = std::max<long long>({0, y, static_cast<long long>(y) - sourceY});
    long long x1 = std::min<long long>({static_cast<long long>(x) + width, to->width,
                                        static_cast<long long>(x) - sourceX + from->width});
    long long y1 = std::min<long long>({static_cast<long long>(y) + height, to->height,
                                        static_cast<long long>(y) - sourceY + from->height});
    // Nothing left after clipping, which also covers a zero or negative size, counts as success.
    if (x0 >= x1 || y0 >= y1) return 1;
    std::unique_ptr<std::uint32_t[]> line(new std::uint32_t[static_cast<size_t>(x1 - x0)]);
    for (long long row = y0; row < y1; ++row) {
        const std::uint32_t* in = rowOf(*from, static_cast<int>(row - y + sourceY)) + (x0 - x + sourceX);
        std::memcpy(line.get(), in, static_cast<size_t>(x1 - x0) * 4);
        std::memcpy(rowOf(*to, static_cast<int>(row)) + x0, line.get(), static_cast<size_t>(x1 - x0) * 4);
    }
    return 1;
}

HPALETTE GetTsroPaletteHandle() { return reinterpret_cast<HPALETTE>(kPaletteHandle); }

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (valueOf(palette) != kPaletteHandle) return 0;
    // Without a buffer the answer is the palette's size, whatever start and count are.
    if (!entries) return 256;
    UINT n = 0;
    for (UINT i = start; i < 256 && n < count; ++i, ++n) {
        std::uint32_t rgb = tsGsColorIndexRgb(static_cast<int>(i));
        entries[n] = PALETTEENTRY{static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb), 0};
    }
    return n;
}
