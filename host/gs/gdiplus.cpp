/*
 * Answers the flat GDI+ calls over GpImage objects held in memory. A process-wide set of start
 * tokens gates the image calls: while it is empty they return GdiplusNotInitialized and do nothing
 * else. Pixels come in from caller memory, an HBITMAP or a file, properties are attached by id,
 * and saving hands the image to an encoder picked from one codec table, then writes the finished
 * bytes. That table also drives the encoder listing, whose size call and fill call must agree on
 * one buffer layout.
 */
#include "host/gs/gdiplus.h"

#include "host/base/tsstring.h"
#include "host/pal/fs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace Gdiplus;

namespace {

// Allocated once and never freed, so calls made while static objects are being destroyed at exit
// still find a live set.
std::set<std::uintptr_t>& tokens() {
    static auto* t = new std::set<std::uintptr_t>();
    return *t;
}
// Numbering begins at 1, so a token variable left at zero matches no early start when it is passed
// to GdiplusShutdown.
std::uintptr_t nextToken = 1;

// Starts nest: with two tokens active, shutting one down leaves the library running for both
// callers.
bool started() { return !tokens().empty(); }

// Images are read for their header and properties; nothing larger is taken as a preview.
constexpr size_t kImageReadLimit = size_t(64) << 20;

// One encoder: clsid is the key GdipSaveImageToFile matches, format and the texts are only
// reported to callers, and encode returns the whole file's bytes, or an empty string on failure.
struct Codec {
    CLSID clsid;
    CLSID format;
    const WCHAR* name;
    const WCHAR* description;
    const WCHAR* extensions;
    const WCHAR* mime;
    std::string (*encode)(const GpImage&);
};

// The row order is the order callers see. A new row changes both the count and the buffer size,
// which callers have to ask for before they fetch the list.
const Codec kCodecs[] = {
    {{0x7453'0001, 0x1A04, 0x11D3, {0x9A, 0x73, 0, 0, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0x7453'1001, 0x1A04, 0x11D3, {0x9A, 0x73, 0, 0, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", &tsGsEncodeBmp},
    {{0x7453'0006, 0x1A04, 0x11D3, {0x9A, 0x73, 0, 0, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0x7453'1006, 0x1A04, 0x11D3, {0x9A, 0x73, 0, 0, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png", &tsGsEncodePng},
};

// Size in bytes with the terminating zero: u"PNG" takes (3 + 1) * 2 = 8.
size_t textBytes(const WCHAR* s) { return (std::char_traits<char16_t>::length(s) + 1) * sizeof(WCHAR); }
const WCHAR kDllName[] = u"libtshost.so";

// Must add up exactly the texts that GdipGetImageEncoders copies, the library name once per codec
// included; a text copied there but not counted here would run past the caller's buffer.
size_t encodersBufferSize() {
    size_t size = 0;
    for (const Codec& c : kCodecs)
        size += sizeof(ImageCodecInfo) + textBytes(c.name) + textBytes(kDllName) + textBytes(c.description) +
                textBytes(c.extensions) + textBytes(c.mime);
    return size;
}

}  // namespace

int GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output) {
    if (!token || !input || input->version != 1) return InvalidParameter;
    if (input->suppressBackgroundThread && !output) return InvalidParameter;
    *token = nextToken++;
    // Each successful start adds its own token and needs its own shutdown.
    tokens().insert(*token);
    return Ok;
}

// An unknown or already erased token changes nothing. Images are not freed here, and
// GdipDisposeImage refuses to work once the last token is gone, so dispose of them first.
void GdiplusShutdown(std::uintptr_t token) { tokens().erase(token); }

int tsGdiplusActiveTokens() { return static_cast<int>(tokens().size()); }

Status GdipCreateBitmapFromScan0(int width, int height, int stride, PixelFormat format, std::uint8_t* scan0,
                                 GpBitmap** bitmap) {
    if (!started()) return GdiplusNotInitialized;
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    // Checked before width and height are multiplied for the allocation and the row offsets.
    if (!tsGsBitmapSizeAllowed(width, height)) return InvalidParameter;
    if (format != PixelFormat32bppARGB && format != PixelFormat32bppRGB && format != PixelFormat24bppRGB)
        return InvalidParameter;
    const int bytesPerPixel = format == PixelFormat24bppRGB ? 3 : 4;
    // Stride may be negative for bottom-up memory, so its magnitude is compared, in long long
    // because the magnitude of INT_MIN does not fit an int. A 24-bit row of width 3 needs 9 bytes:
    // 12 and -12 pass, 8 fails. Without scan0 the stride is ignored.
    if (scan0 && (stride == 0 || std::abs(static_cast<long long>(stride)) < static_cast<long long>(width) * bytesPerPixel))
        return InvalidParameter;
    auto* b = new GpBitmap();
    b->width = width;
    b->height = height;
    b->format = format;
    // The starting pixel: fully transparent when the format has alpha, opaque black otherwise.
    const std::uint32_t opaque = format == PixelFormat32bppARGB ? 0 : 0xFF000000u;
    b->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), opaque);
    if (scan0) {
        for (int y = 0; y < height; ++y) {
            // scan0 is the top row even when stride is negative: with stride -12, row 2 begins 24
            // bytes before it.
            const std::uint8_t* row = scan0 + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
                std::uint32_t a = format == PixelFormat32bppARGB ? p[3] : 0xFF;
                // Bytes lie in memory as blue, green, red and then alpha if present. The 24-bit
                // bytes 10 20 30 (hex) become 0xFF302010.
                b->pixels[static_cast<size_t>(y) * width + x] = a << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            }
        }
    }
    *bitmap = b;
    return Ok;
}

// The pixels are copied into the new image, so later drawing into the HBITMAP does not show in it.
// The palette argument is ignored.
Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap) {
    if (!started()) return GdiplusNotInitialized;
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    TsGsPixels px;
    if (!tsGsBitmapPixels(hbm, px)) return InvalidParameter;
    auto* b = new GpBitmap();
    b->width = px.width;
    b->height = px.height;
    b->format = PixelFormat32bppRGB;
    b->pixels.resize(static_cast<size_t>(px.width) * static_cast<size_t>(px.height));
    for (int y = 0; y < px.height; ++y) {
        const std::uint32_t* row = px.row(y);
        // Alpha is forced to opaque, whatever the source word holds in its top byte.
        for (int x = 0; x < px.width; ++x) b->pixels[static_cast<size_t>(y) * px.width + x] = row[x] | 0xFF000000u;
    }
    *bitmap = b;
    return Ok;
}

Status GdipDisposeImage(GpImage* image) {
    if (!started()) return GdiplusNotInitialized;
    if (!image) return InvalidParameter;
    // The caller owns every image handed out. Deleting through GpImage also suits a GpBitmap,
    // since the destructor is virtual.
    delete image;
    return Ok;
}

Status GdipGetImageWidth(GpImage* image, unsigned* width) {
    if (!started()) return GdiplusNotInitialized;
    if (!image || !width) return InvalidParameter;
    *width = static_cast<unsigned>(image->width);
    return Ok;
}

Status GdipGetImageHeight(GpImage* image, unsigned* height) {
    if (!started()) return GdiplusNotInitialized;
    if (!image || !height) return InvalidParameter;
    *height = static_cast<unsigned>(image->height);
    return Ok;
}

Status GdipSetPropertyItem(GpImage* image, const PropertyItem* item) {
    if (!started()) return GdiplusNotInitialized;
    // A null value is accepted only together with length 0, which stores an empty property.
    if (!image || !item || (item->length && !item->value)) return InvalidParameter;
    // Exif tags are 16 bits wide, so a larger id could not be written to a file.
    if (item->id > 0xFFFF) return PropertyNotSupported;
    GpImage::Property p;
    p.type = item->type;
    // The bytes are copied, so the caller may release the item's value afterwards; a property
    // already stored under this id is replaced.
    p.bytes.assign(static_cast<const char*>(item->value), item->length);
    image->properties[item->id] = std::move(p);
    return Ok;
}

// The first of two calls: allocate the size it reports, then pass both to GdipGetPropertyItem.
// Where PropertyItem takes 24 bytes, a 10-byte value needs 34. An absent property leaves size at
// 0.
Status GdipGetPropertyItemSize(GpImage* image, PROPID id, unsigned* size) {
    if (!started()) return GdiplusNotInitialized;
    if (!image || !size) return InvalidParameter;
    *size = 0;
    auto it = image->properties.find(id);
    if (it == image->properties.end()) return PropertyNotFound;
    *size = static_cast<unsigned>(sizeof(PropertyItem) + it->second.bytes.size());
    return Ok;
}

Status GdipGetPropertyItem(GpImage* image, PROPID id, unsigned size, PropertyItem* buffer) {
    if (!started()) return GdiplusNotInitialized;
    if (!image || !buffer) return InvalidParameter;
    auto it = image->properties.find(id);
    if (it == image->properties.end()) return PropertyNotFound;
    const std::string& bytes = it->second.bytes;
    // A larger buffer is accepted; a smaller one is refused before anything is written to it.
    if (size < sizeof(PropertyItem) + bytes.size()) return InvalidParameter;
    auto* value = reinterpret_cast<char*>(buffer) + sizeof(PropertyItem);
    std::memcpy(value, bytes.data(), bytes.size());
    buffer->id = id;
    buffer->type = it->second.type;
    buffer->length = static_cast<std::uint32_t>(bytes.size());
    // Points into the caller's own buffer, so a copy of the item stays usable only as long as that
    // buffer lives.
    buffer->value = value;
    return Ok;
}

Status GdipGetImageEncodersSize(unsigned* count, unsigned* size) {
    if (!started()) return GdiplusNotInitialized;
    if (!count || !size) return InvalidParameter;
    *count = static_cast<unsigned>(std::size(kCodecs));
    *size = static_cast<unsigned>(encodersBufferSize());
    return Ok;
}

Status GdipGetImageEncoders(unsigned count, unsigned size, ImageCodecInfo* encoders) {
    if (!started()) return GdiplusNotInitialized;
    // The count must match exactly, because it decides where the texts begin; the size may be
    // larger than needed.
    if (!encoders || count != std::size(kCodecs) || size < encodersBufferSize()) return InvalidParameter;
    // Layout: the array of all codec entries first, then their texts packed one after another.
    char* text = reinterpret_cast<char*>(encoders + count);
    // Copies one text with its terminator, moves the write position past it and returns the copy's
    // address for the entry.
    auto put = [&](const WCHAR* s) {
        size_t n = textBytes(s);
        std::memcpy(text, s, n);
        const WCHAR* at = reinterpret_cast<const WCHAR*>(text);
        text += n;
        return at;
    };
    for (unsigned i = 0; i < count; ++i) {
        const Codec& c = kCodecs[i];
        ImageCodecInfo& e = encoders[i];
        e.Clsid = c.clsid;
        e.FormatID = c.format;
        e.CodecName = put(c.name);
        e.DllName = put(kDllName);
        e.FormatDescription = put(c.description);
        e.FilenameExtension = put(c.extensions);
        e.MimeType = put(c.mime);
        e.Flags = 0x10007;  // encoder, decoder, supports bitmaps, built in
        e.Version = 1;
        e.SigCount = e.SigSize = 0;
        e.SigPattern = e.SigMask = nullptr;
    }
    return Ok;
}

namespace {

// The bytes of an image file, at most the bound; the status says why not.
Status readImageFile(const WCHAR* path, std::string& bytes, size_t limit) {
    int err = 0;
    if (tsPalReadFile(TsString(path), bytes, limit, &err)) return Ok;
    // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist either.
    if (err == ENOENT || err == ENOTDIR) return FileNotFound;
    if (err == EACCES || err == EPERM) return AccessDenied;
    // EFBIG, a file too large, is reported like bytes that are no known image; other errors become
    // the general Win32Error.
    return err == EINVAL || err == EFBIG ? UnknownImageFormat : Win32Error;
}

// An image read from a file by a reader of its bytes.
template <class Image>
Status loadImage(const WCHAR* path, Image** image, Status (*read)(std::string_view, GpImage&)) {
    if (!started()) return GdiplusNotInitialized;
    if (!path || !image) return InvalidParameter;
    *image = nullptr;
    std::string bytes;
    if (Status s = readImageFile(path, bytes, kImageReadLimit); s != Ok) return s;
    // A GpBitmap serves both instantiations, since its pointer also converts to GpImage*. It
    // reaches the caller only after read succeeds; until then *image stays null.
    auto* loaded = new GpBitmap();
    Status s = read(bytes, *loaded);
    if (s != Ok) {
        delete loaded;
        return s;
    }
    *image = loaded;
    return Ok;
}

}  // namespace

Status GdipLoadImageFromFile(const WCHAR* path, GpImage** image) { return loadImage(path, image, &tsGsReadImageInfo); }

Status GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap) {
    return loadImage(path, bitmap, &tsGsDecodePng);
}

Status GdipSaveImageToFile(GpImage* image, const WCHAR* path, const CLSID* encoder, const EncoderParameters*) {
    if (!started()) return GdiplusNotInitialized;
    if (!image || !path || !encoder || !*path) return InvalidParameter;
    if (image->pixels.empty()) return NotImplemented;  // loaded for its properties only
    // The encoder's clsid alone picks the codec. The path's extension is not looked at, and
    // passing a codec's FormatID finds no match.
    const Codec* codec = nullptr;
    for (const Codec& c : kCodecs)
        if (c.clsid == *encoder) codec = &c;
    if (!codec) return InvalidParameter;
    // Encoding finishes in memory before the path is touched, so a failed encoder leaves an
    // existing file alone.
    std::string bytes = codec->encode(*image);
    if (bytes.empty()) return GenericError;
    if (!tsPalWriteFileAtomic(TsString(path), bytes, nullptr, TsPalLinkPolicy::Replace)) return Win32Error;
    return Ok;
}
