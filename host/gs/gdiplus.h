#pragma once
// The imaging library: images in memory, their properties, and the encoders that write them as
// PNG (libpng) or BMP files. Every flat call needs a running start token (GdiplusStartup) and
// answers GdiplusNotInitialized without one.
//
// Properties are kept as the image's metadata: in a PNG they are the IFDs of its eXIf chunk (tags
// of the Exif range, such as the user comment 37510, in the Exif IFD that IFD0 points to), so
// other readers find them where Exif puts them; BMP files carry none. Loading a file reads its
// header and properties only, never its pixels: such an image answers its size and properties and
// cannot be saved again. Files are written whole beside the target and renamed over it; a link at
// the target's path is replaced, not followed.

#include "host/gs/bitmap.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct GdiplusStartupInput {
    unsigned version = 1;
    void* debugEventCallback = nullptr;
    bool suppressBackgroundThread = false;
    bool suppressExternalCodecs = false;
};

// 0 on success; the token identifies this start.
int GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(std::uintptr_t token);
// Tokens started and not shut down.
int tsGdiplusActiveTokens();

using WCHAR = char16_t;
using PROPID = std::uint32_t;

namespace Gdiplus {

enum Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    FileNotFound = 10,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

using PixelFormat = int;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;  // 2498570

inline constexpr std::uint16_t PropertyTagTypeByte = 1;
inline constexpr std::uint16_t PropertyTagTypeASCII = 2;
inline constexpr std::uint16_t PropertyTagTypeShort = 3;
inline constexpr std::uint16_t PropertyTagTypeLong = 4;
inline constexpr std::uint16_t PropertyTagTypeRational = 5;
inline constexpr std::uint16_t PropertyTagTypeUndefined = 7;
inline constexpr std::uint16_t PropertyTagTypeSLONG = 9;
inline constexpr std::uint16_t PropertyTagTypeSRational = 10;
inline constexpr PROPID PropertyTagExifUserComment = 0x9286;  // 37510

// One property: its id, type, length in bytes and the bytes (numbers in this machine's order).
struct PropertyItem {
    PROPID id = 0;
    std::uint32_t length = 0;
    std::uint16_t type = 0;
    void* value = nullptr;
};

struct CLSID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0, Data3 = 0;
    std::uint8_t Data4[8] = {};
    bool operator==(const CLSID&) const = default;
};

struct ImageCodecInfo {
    CLSID Clsid;
    CLSID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;  // "*.PNG", "*.BMP;*.DIB;*.RLE"
    const WCHAR* MimeType;           // "image/png", "image/bmp"
    std::uint32_t Flags, Version, SigCount, SigSize;
    const std::uint8_t* SigPattern;
    const std::uint8_t* SigMask;
};

struct EncoderParameters;

// An image: its size, pixel format, pixels (0xAARRGGBB words, rows top-down) and properties.
class GpImage {
public:
    virtual ~GpImage() = default;
    int width = 0, height = 0;
    PixelFormat format = PixelFormat32bppARGB;
    std::vector<std::uint32_t> pixels;  // empty for an image loaded for its properties
    struct Property {
        std::uint16_t type = 0;
        std::string bytes;
    };
    std::map<PROPID, Property> properties;
};
class GpBitmap : public GpImage {};

}  // namespace Gdiplus

using Gdiplus::GpBitmap;
using Gdiplus::GpImage;

// A bitmap of a size and format; with no scan0 the pixels start clear (transparent, or black
// without alpha), else they are copied from scan0 rows of stride bytes.
Gdiplus::Status GdipCreateBitmapFromScan0(int width, int height, int stride, Gdiplus::PixelFormat format,
                                          std::uint8_t* scan0, GpBitmap** bitmap);
// A copy of a bitmap's pixels, without alpha.
Gdiplus::Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE palette, GpBitmap** bitmap);
Gdiplus::Status GdipDisposeImage(GpImage* image);
Gdiplus::Status GdipGetImageWidth(GpImage* image, unsigned* width);
Gdiplus::Status GdipGetImageHeight(GpImage* image, unsigned* height);
Gdiplus::Status GdipSetPropertyItem(GpImage* image, const Gdiplus::PropertyItem* item);
// The bytes a property needs: the item followed by its value. PropertyNotFound without it.
Gdiplus::Status GdipGetPropertyItemSize(GpImage* image, PROPID id, unsigned* size);
// Fills a buffer of that size: the item, its value right after it.
Gdiplus::Status GdipGetPropertyItem(GpImage* image, PROPID id, unsigned size, Gdiplus::PropertyItem* buffer);
Gdiplus::Status GdipGetImageEncodersSize(unsigned* count, unsigned* size);
// Fills a buffer of that size with the encoders (their texts inside the buffer).
Gdiplus::Status GdipGetImageEncoders(unsigned count, unsigned size, Gdiplus::ImageCodecInfo* encoders);
Gdiplus::Status GdipLoadImageFromFile(const WCHAR* path, GpImage** image);
// A PNG file decoded whole: its pixels (8-bit RGBA) and properties, for a tool that changes the
// picture; a file or picture past the decoder's bounds is refused.
Gdiplus::Status GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap);
Gdiplus::Status GdipSaveImageToFile(GpImage* image, const WCHAR* path, const Gdiplus::CLSID* encoder,
                                    const Gdiplus::EncoderParameters* parameters);

// ---- the codecs, for the host's own writers and for tests ----
// What a PNG or BMP file says of itself, read from its bytes without decoding pixels: UnknownImageFormat
// for anything else or a damaged header; a damaged property block is left out, never an error.
Gdiplus::Status tsGsReadImageInfo(std::string_view bytes, GpImage& info);
// The bytes of a PNG of the image (its properties in an eXIf chunk), or of a BMP; empty on failure.
std::string tsGsEncodePng(const GpImage& image);
// The pixels and properties of a PNG file's bytes.
Gdiplus::Status tsGsDecodePng(std::string_view bytes, GpImage& image);
std::string tsGsEncodeBmp(const GpImage& image);
// The Exif block (TIFF layout, little-endian) of properties, and the properties of such a block.
std::string tsGsMakeExif(const std::map<PROPID, GpImage::Property>& properties);
void tsGsParseExif(std::string_view exif, std::map<PROPID, GpImage::Property>& properties);
