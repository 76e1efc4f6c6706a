// The image codecs: PNG (libpng) and BMP writers, the Exif block of an image's properties, and
// the header reader that answers what a PNG or BMP file is without decoding its pixels.

#include "host/gs/gdiplus.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

using namespace Gdiplus;

namespace {

// ---- bytes in an order ----
struct Reader {
    // A view only: the bytes must outlive the reader.
    std::string_view b;
    bool big = false;
    // Written as a subtraction so that a huge offset or length taken from a file cannot wrap the
    // sum and pass. u16 and u32 do no check of their own, so call this first.
    bool has(size_t at, size_t n) const { return at <= b.size() && n <= b.size() - at; }
    std::uint16_t u16(size_t at) const {
        auto p = reinterpret_cast<const unsigned char*>(b.data()) + at;
        return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(size_t at) const {
        auto p = reinterpret_cast<const unsigned char*>(b.data()) + at;
        return big ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                   : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
};

// The put functions overwrite bytes that must already exist in the string, low byte first. Both
// the Exif block, marked II, and the BMP header are written in that order.
void putU16(std::string& s, size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void putU32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void appendU16(std::string& s, std::uint16_t v) {
    s.append(2, '\0');
    putU16(s, s.size() - 2, v);
}
void appendU32(std::string& s, std::uint32_t v) {
    s.append(4, '\0');
    putU32(s, s.size() - 4, v);
}

// ---- Exif ----
// Bytes of one value of a type, and the size of the number the byte order applies to.
bool typeSize(std::uint16_t type, size_t& size, size_t& unit) {
    switch (type) {
    case PropertyTagTypeByte:
    case PropertyTagTypeASCII:
    case PropertyTagTypeUndefined: size = unit = 1; return true;
    case PropertyTagTypeShort: size = unit = 2; return true;
    case PropertyTagTypeLong:
    case PropertyTagTypeSLONG: size = unit = 4; return true;
    // A rational is two 4-byte numbers, so swapping works on units of 4, not on all 8 bytes at
    // once.
    case PropertyTagTypeRational:
    case PropertyTagTypeSRational: size = 8; unit = 4; return true;
    // size and unit are left unset here, so a caller must test the result before using them.
    default: return false;
    }
}

constexpr std::uint16_t kExifIfdPointer = 0x8769;
// Chooses the IFD a property is written to: ids from 0x829A to 0xA4FF go to the Exif one, the
// others to the main one.
bool inExifIfd(PROPID id) { return id >= 0x829A && id < 0xA500; }

// The entries of one IFD; an entry that does not fit in the block is left out.
void readIfd(const Reader& r, std::uint32_t offset, std::map<PROPID, GpImage::Property>& out, bool followExif) {
    if (!r.has(offset, 2)) return;
    std::uint16_t count = r.u16(offset);
    for (std::uint16_t i = 0; i < count; ++i) {
        size_t entry = offset + 2 + static_cast<size_t>(i) * 12;
        // Later entries lie further on still, so the first one that does not fit ends the reading.
        if (!r.has(entry, 12)) return;
        std::uint16_t tag = r.u16(entry), type = r.u16(entry + 2);
        std::uint32_t n = r.u32(entry + 4);
        if (tag == kExifIfdPointer) {
            // The nested call passes false, so the descent is one level deep and a pointer that
            // leads back to its own IFD cannot loop. The pointer itself is never stored as a
            // property; writeIfd makes a new one.
            if (followExif && type == PropertyTagTypeLong && n == 1) readIfd(r, r.u32(entry + 8), out, false);
            continue;
        }
        size_t size, unit;
        // Dividing the block's size bounds n before the multiplication below, which therefore
        // cannot overflow.
        if (!typeSize(type, size, unit) || n > r.b.size() / size) continue;
        size_t bytes = size * n;
        // A value of up to 4 bytes sits in the entry itself; a longer one is found by an offset
        // from the start of the block. Two shorts are read at entry + 8, while three shorts, 6
        // bytes, are read where the offset leads.
        size_t at = bytes <= 4 ? entry + 8 : r.u32(entry + 8);
        if (!r.has(at, bytes)) continue;
        GpImage::Property p;
        p.type = type;
        p.bytes.assign(r.b.data() + at, bytes);
        if (r.big && unit > 1)  // numbers in this machine's order
            for (size_t k = 0; k + unit <= p.bytes.size(); k += unit) std::reverse(p.bytes.begin() + static_cast<std::ptrdiff_t>(k), p.bytes.begin() + static_cast<std::ptrdiff_t>(k + unit));
        // emplace keeps what is already there, so when a tag occurs twice the first one read wins.
        out.emplace(tag, std::move(p));
    }
}

// One IFD at the end of the block: entries sorted by tag, values after it; extra holds entries
// (tag, type, count, value) that point elsewhere, filled in by the caller.
size_t writeIfd(std::string& s, const std::vector<std::pair<PROPID, const GpImage::Property*>>& entries,
                std::uint16_t pointerTag, size_t* pointerSlot) {
    // Even, because the block header is 8 bytes and each IFD pads its end to an even size.
    size_t start = s.size();
    size_t n = entries.size() + (pointerSlot ? 1 : 0);
    appendU16(s, static_cast<std::uint16_t>(n));
    size_t table = s.size();
    // The whole table is reserved before any value is appended, so slots are filled in place while
    // values collect behind it. With 3 entries that is 2 + 36 + 4 = 42 bytes before the first
    // value.
    s.append(n * 12 + 4, '\0');  // the entries, then no next IFD
    size_t slot = table;
    bool pointerWritten = pointerSlot == nullptr;
    auto writePointer = [&]() {
        putU16(s, slot, pointerTag);
        // The value field stays zero for now; its position goes back to the caller, which fills it
        // in once the other IFD has been placed. It is an index, as the string may move when it
        // grows.
        putU16(s, slot + 2, PropertyTagTypeLong);
        putU32(s, slot + 4, 1);
        *pointerSlot = slot + 8;
        slot += 12;
        pointerWritten = true;
    };
    for (auto& [id, p] : entries) {
        // Keeps the table sorted with the pointer in it. Between ids 0x010F and 0xC4A5, the
        // pointer 0x8769 goes in just before the second.
        if (!pointerWritten && id > pointerTag) writePointer();
        size_t size, unit;
        // The result needs no test, as tsGsMakeExif passes on only properties whose type is known
        // and whose bytes are a whole number of values.
        typeSize(p->type, size, unit);
        std::uint32_t count = static_cast<std::uint32_t>(p->bytes.size() / size);
        putU16(s, slot, static_cast<std::uint16_t>(id));
        putU16(s, slot + 2, p->type);
        putU32(s, slot + 4, count);
        // Short values start at the field's first byte and leave the rest zero, the same rule
        // readIfd applies.
        if (p->bytes.size() <= 4) {
            for (size_t k = 0; k < p->bytes.size(); ++k) s[slot + 8 + k] = p->bytes[k];
        } else {
            // Pads so that the value starts at an even offset. The string begins with the block's
            // header, so its size is the offset to record.
            if (s.size() % 2) s.push_back('\0');
            putU32(s, slot + 8, static_cast<std::uint32_t>(s.size()));
            s += p->bytes;
        }
        slot += 12;
    }
    // Reached when no id was larger than the pointer's, including when there are no entries at
    // all.
    if (!pointerWritten) writePointer();
    if (s.size() % 2) s.push_back('\0');
    return start;
}

// ---- PNG ----
std::uint32_t crc32Of(const unsigned char* p, size_t n) {
    // Built once, on the first call: each item is the remainder for one byte value, so the loop
    // below takes a byte at a time instead of a bit.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng's error handler must not return, so this jumps to the setjmp in tsGsEncodePng, which
// cleans up and gives an empty result.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    // The pointer is the output string that tsGsEncodePng registered with png_set_write_fn.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void pngFlush(png_structp) {}

// Decides for both writers whether a pixel's top byte is written or dropped.
bool hasAlpha(PixelFormat f) { return f == PixelFormat32bppARGB; }

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunks without unpacking pixels and succeeds only on reaching IEND. The caller has
// already matched the 8-byte signature. A failure can leave info half filled; tsGsReadImageInfo
// clears it.
Status readPng(std::string_view bytes, GpImage& info) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 8;
    bool header = false, exifSeen = false;
    while (true) {
        // 12 bytes is an empty chunk: length, type and CRC. The subtraction cannot wrap, because
        // the check on length below keeps at within the data.
        if (bytes.size() - at < 12) return UnknownImageFormat;  // cut short: no IEND
        std::uint32_t length = be32(p + at);
        const unsigned char* type = p + at + 4;
        if (length > 0x7FFFFFFFu || length > bytes.size() - at - 12) return UnknownImageFormat;
        const unsigned char* data = p + at + 8;
        auto crcOk = [&]() {
            // The CRC covers the type and the data and is stored right after them. It is computed
            // only where it is asked for, so large pixel chunks are stepped over by length alone.
            return crc32Of(type, 4 + static_cast<size_t>(length)) == be32(data + length);
        };
        bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
        if (!header) {
            // The first chunk must be an intact IHDR of 13 bytes, so size and format are known
            // before any other chunk is handled.
            if (!isHeader || length != 13 || !crcOk()) return UnknownImageFormat;
            std::uint32_t w = be32(data), h = be32(data + 4);
            if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return UnknownImageFormat;
            info.width = static_cast<int>(w);
            info.height = static_cast<int>(h);
            unsigned colorType = data[9];
            // Colour types 4 and 6 have an alpha channel. The others, grey and palette images
            // among them, are reported as 24-bit.
            info.format = (colorType == 4 || colorType == 6) ? PixelFormat32bppARGB : PixelFormat24bppRGB;
            header = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // Transparency can also come from a tRNS chunk in an image whose colour type has no
            // alpha channel.
            info.format = PixelFormat32bppARGB;
        } else if (std::memcmp(type, "eXIf", 4) == 0) {
            // A damaged block is left out; the image is still an image.
            if (!exifSeen && crcOk()) tsGsParseExif(std::string_view(reinterpret_cast<const char*>(data), length), info.properties);
            // Set even when the block was damaged, so only the first one is ever considered.
            exifSeen = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return Ok;
        }
        // An IHDR at 8 takes 12 + 13 = 25 bytes, so the next chunk starts at 33.
        at += 12 + static_cast<size_t>(length);
    }
}

Status readBmp(std::string_view bytes, GpImage& info) {
    Reader r{bytes, false};
    // 26 bytes are the 14-byte file header and the smallest info header of 12, enough for each
    // fixed field read in the 12-byte branch.
    if (!r.has(0, 26) || bytes[0] != 'B' || bytes[1] != 'M') return UnknownImageFormat;
    std::uint32_t pixelsAt = r.u32(10), headerSize = r.u32(14);
    std::int64_t w, h;
    unsigned bits;
    std::uint32_t compression = 0;
    if (headerSize == 12) {
        // The short header has 16-bit sizes and no compression field, so compression stays 0.
        w = r.u16(18);
        h = static_cast<std::int16_t>(r.u16(20));
        bits = r.u16(24);
    } else if (headerSize >= 40 && r.has(14, headerSize)) {
        w = static_cast<std::int32_t>(r.u32(18));
        h = static_cast<std::int32_t>(r.u32(22));
        bits = r.u16(28);
        compression = r.u32(30);
    } else {
        return UnknownImageFormat;
    }
    // A negative height means rows stored top-down. In 64 bits even -2^31 can be negated, and the
    // next line then refuses it as too large for an int.
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return UnknownImageFormat;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return UnknownImageFormat;
    // The pixels may not start inside the headers or past the end; the latter also keeps the
    // subtraction below from wrapping.
    if (pixelsAt < 14 + headerSize || pixelsAt > bytes.size()) return UnknownImageFormat;
    // Only uncompressed pixels have a length that follows from the size. At width 3 and 24 bits a
    // row is (72 + 31) / 32 * 4 = 12 bytes.
    if (compression == 0) {
        std::uint64_t stride = (static_cast<std::uint64_t>(w) * bits + 31) / 32 * 4;
        if (stride * static_cast<std::uint64_t>(h) > bytes.size() - pixelsAt) return UnknownImageFormat;
    }
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    // The fourth byte is not taken as alpha, so a file that tsGsEncodeBmp wrote with alpha is
    // reported here as 32bppRGB.
    info.format = bits == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB;
    return Ok;
}

}  // namespace

std::string tsGsMakeExif(const std::map<PROPID, GpImage::Property>& properties) {
    // The lists point into properties, which stays unchanged while the block is built. The map
    // iterates by id, so both come out sorted, as writeIfd needs.
    std::vector<std::pair<PROPID, const GpImage::Property*>> main, exif;
    for (auto& [id, p] : properties) {
        size_t size, unit;
        // Leaves out what an entry cannot hold: ids over 16 bits, unknown types, empty values and
        // values cut mid-number. The pointer tag is skipped because writeIfd makes its own.
        if (id == kExifIfdPointer || id > 0xFFFF || !typeSize(p.type, size, unit) || p.bytes.empty() ||
            p.bytes.size() % size != 0 || p.bytes.size() > 0x0FFFFFFF)
            continue;
        auto& ifd = inExifIfd(id) ? exif : main;
        // The limit of 65534 leaves one place for the pointer, which brings the count to 65535 at
        // most.
        if (ifd.size() < 0xFFFE) ifd.emplace_back(id, &p);  // an IFD counts its entries in 16 bits
    }
    if (main.empty() && exif.empty()) return std::string();
    // The length is given because the text holds zero bytes. It marks little-endian order, and its
    // last four bytes put the first IFD at offset 8, directly behind it.
    std::string s("II*\0\x08\0\0\0", 8);
    size_t pointer = 0;
    // Written even when it has no entries of its own, since the header points here and the Exif
    // IFD is reached only through it.
    writeIfd(s, main, kExifIfdPointer, exif.empty() ? nullptr : &pointer);
    if (!exif.empty()) {
        size_t at = writeIfd(s, exif, 0, nullptr);
        // The second IFD's position is known only after it is written, so the pointer is filled in
        // last.
        putU32(s, pointer, static_cast<std::uint32_t>(at));
    }
    return s;
}

void tsGsParseExif(std::string_view exif, std::map<PROPID, GpImage::Property>& properties) {
    Reader r{exif, false};
    if (!r.has(0, 8)) return;
    // The mark sets the reader's order before anything else is read; the offset of the first IFD
    // below depends on it.
    if (exif.substr(0, 4) == std::string_view("MM\0*", 4)) r.big = true;
    else if (exif.substr(0, 4) != std::string_view("II*\0", 4)) return;
    readIfd(r, r.u32(4), properties, true);
}

// Picks the reader by the leading bytes. The result is cleared before reading and again on
// failure, so a caller never sees a half-filled one.
Status tsGsReadImageInfo(std::string_view bytes, GpImage& info) {
    info = GpImage();
    Status s = UnknownImageFormat;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) s = readPng(bytes, info);
    else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') s = readBmp(bytes, info);
    if (s != Ok) info = GpImage();
    return s;
}

std::string tsGsEncodePng(const GpImage& image) {
    const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
    // The pixels must be exactly width times height, as the row loop indexes them with no further
    // check. Failures here and below give an empty string.
    if (image.width < 1 || image.height < 1 || image.pixels.size() != w * h) return std::string();
    const bool alpha = hasAlpha(image.format);
    const std::string exif = tsGsMakeExif(image.properties);
    std::string out;
    // Objects with destructors are made before setjmp, so the jump out of libpng skips none of
    // them. Keep new ones above it too.
    std::vector<png_byte> row(w * (alpha ? 4 : 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return std::string();
    png_infop info = png_create_info_struct(png);
    // One exit serves both a failed info structure and each later libpng error, which comes back
    // here through pngError.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(exif.data())));
    png_write_info(png, info);
    for (size_t y = 0; y < h; ++y) {
        const std::uint32_t* in = image.pixels.data() + y * w;
        png_byte* o = row.data();
        for (size_t x = 0; x < w; ++x) {
            // A pixel 0x80FF0000 goes out as FF 00 00, followed by 80 when alpha is written.
            std::uint32_t px = in[x];
            *o++ = static_cast<png_byte>(px >> 16);
            *o++ = static_cast<png_byte>(px >> 8);
            *o++ = static_cast<png_byte>(px);
            if (alpha) *o++ = static_cast<png_byte>(px >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string tsGsEncodeBmp(const GpImage& image) {
    const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
    if (image.width < 1 || image.height < 1 || image.pixels.size() != w * h) return std::string();
    const bool alpha = hasAlpha(image.format);
    const size_t bytesPerPixel = alpha ? 4 : 3;
    // Rows are padded to 4 bytes: 3 pixels of 3 bytes are 9, rounded up to 12. With alpha a row is
    // a multiple of 4 already.
    const size_t stride = (w * bytesPerPixel + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. The limit keeps the total within
    // the 32-bit size fields below.
    if (stride * h > 0x7FFFFFFF - 54) return std::string();
    std::string s;
    s.reserve(54 + stride * h);
    s += "BM";
    appendU32(s, static_cast<std::uint32_t>(54 + stride * h));
    appendU32(s, 0);
    appendU32(s, 54);
    appendU32(s, 40);
    appendU32(s, static_cast<std::uint32_t>(w));
    appendU32(s, static_cast<std::uint32_t>(h));  // rows bottom-up
    appendU16(s, 1);
    appendU16(s, static_cast<std::uint16_t>(bytesPerPixel * 8));
    appendU32(s, 0);
    appendU32(s, static_cast<std::uint32_t>(stride * h));
    appendU32(s, 2835);  // 72 dots per inch
    appendU32(s, 2835);
    appendU32(s, 0);
    appendU32(s, 0);
    // Starts at the last row because the positive height promises bottom-up order. The test comes
    // before the decrement, so the unsigned counter ends after row 0.
    for (size_t y = h; y-- > 0;) {
        size_t start = s.size();
        for (size_t x = 0; x < w; ++x) {
            std::uint32_t px = image.pixels[y * w + x];
            s.push_back(static_cast<char>(px & 0xFF));
            s.push_back(static_cast<char>((px >> 8) & 0xFF));
            s.push_back(static_cast<char>((px >> 16) & 0xFF));
            if (alpha) s.push_back(static_cast<char>(px >> 24));
        }
        // Fills up to the stride, so the 9-byte row above gets 3 zero bytes.
        s.append(stride - (s.size() - start), '\0');
    }
    return s;
}
