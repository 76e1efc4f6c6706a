/*
 * Turns the picture bytes stored in a drawing into a GDI bitmap. The drawing is read whole into
 * memory, its thumbnail bytes are extracted, and the decoder checks the header's sizes and offsets
 * against the byte count before GDI gets a pointer to the pixels. A failed read, extraction or
 * check gives null.
 */
#include "host/db/thumbnail.h"

#include "host/db/dxf/dxffile.h"
#include "host/pal/fs.h"

#include <cstring>
#include <vector>

namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

HBITMAP tsdbDecodeThumbnailBitmap(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 0, pixelsAt = 0;
    bool file = bytes.size() >= 14 && p[0] == 'B' && p[1] == 'M';
    if (file) {
        at = 14;
        pixelsAt = le32(p + 10);
    }
    if (bytes.size() < at + sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, p + at, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > bytes.size() - at) return nullptr;
    // INT32_MIN is refused because its negation does not fit an int; other negative heights mean
    // rows stored top-down.
    if (h.biCompression != BI_RGB || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return nullptr;
    const int rows = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    if (!tsGsBitmapSizeAllowed(h.biWidth, rows)) return nullptr;
    size_t colors = 0;
    if (bits <= 8) {
        size_t full = size_t(1) << bits;
        if (h.biClrUsed > full) return nullptr;
        // A zero biClrUsed stands for the full table, 256 entries at 8 bits.
        colors = h.biClrUsed ? h.biClrUsed : full;
    }
    size_t tableAt = at + h.biSize;
    // The subtraction cannot wrap: biSize was held to bytes.size() - at above.
    if (colors * sizeof(RGBQUAD) > bytes.size() - tableAt) return nullptr;
    if (!file) pixelsAt = tableAt + colors * sizeof(RGBQUAD);
    else if (pixelsAt < tableAt + colors * sizeof(RGBQUAD) || pixelsAt > bytes.size()) return nullptr;
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, and (240 + 31) /
    // 32 * 4 gives 32 bytes.
    const size_t stride = (static_cast<size_t>(h.biWidth) * static_cast<size_t>(bits) + 31) / 32 * 4;
    const size_t needed = stride * static_cast<size_t>(rows);
    if (needed > bytes.size() - pixelsAt) return nullptr;
    if (h.biSizeImage != 0 && h.biSizeImage < needed) return nullptr;

    // The header and its table as one block: the colour entries right behind the header.
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD));
    BITMAPINFOHEADER plain = h;
    // A longer header is cut to the basic one, and biSize must shrink with it because GDI looks
    // for the colour table biSize bytes in.
    plain.biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(info.data(), &plain, sizeof plain);
    if (colors) std::memcpy(info.data() + sizeof plain, p + tableAt, colors * sizeof(RGBQUAD));
    return CreateDIBitmap(nullptr, &plain, CBM_INIT, p + pixelsAt, reinterpret_cast<const BITMAPINFO*>(info.data()),
                          DIB_RGB_COLORS);
}

HBITMAP tsdbGetPreviewBitmapFromDwg(const TsString& path) {
    std::string bytes, image;
    if (!tsPalReadFile(path, bytes) || !tsdbDxfReadThumbnail(bytes, image)) return nullptr;
    return tsdbDecodeThumbnailBitmap(image);
}
