/*
 * Writes preview bitmaps to disk and reads back the mark of a transparent preview. A null bitmap
 * is turned into a marked placeholder, so the caller still gets a file when the write succeeds.
 * The marks are compared as exact texts, so changing one makes images written earlier
 * unrecognisable.
 */
#include "tsblock/metadata/preview_png.h"

#include "host/gs/gdiplus.h"
#include "host/gs/image.h"

#include <cstring>
#include <vector>

const char* const kPreviewNotAvailableMarker = "Tessaro_Palisade_Preview_NA";
const char* const kPreviewTransparentMarker = "Tessaro_Palisade_Preview_Transparent";

namespace {

// The class id of the encoder with that MIME type; all zero when none has it.
Gdiplus::CLSID encoderOfMimeType(const std::u16string& mime) {
    Gdiplus::CLSID clsid;
    unsigned count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return clsid;
    // The size is in bytes and larger than count records, because the strings that the records
    // point to, MimeType among them, lie in the same block. The buffer must therefore outlive the
    // comparison below.
    std::vector<unsigned char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, size, encoders) != Gdiplus::Ok) return clsid;
    for (unsigned i = 0; i < count; ++i)
        if (mime == encoders[i].MimeType) return encoders[i].Clsid;
    return clsid;
}

}  // namespace

bool saveBitmapAsPng(HBITMAP bitmap, const TsString& path) {
    if (!bitmap) return writeUnavailablePreviewPng(path);
    CImage image;
    // From here the image owns the handle and Destroy frees it, so the result of Save has to be
    // taken before that.
    image.Attach(bitmap);
    bool saved = image.IsNull() ? false : image.Save(path.c_str()) == S_OK;
    if (image.IsNull()) DeleteObject(bitmap);  // a handle the image did not take is gone all the same
    image.Destroy();
    return saved;
}

bool writeUnavailablePreviewPng(const TsString& path) {
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(64, 64, 0, Gdiplus::PixelFormat32bppARGB, nullptr, &bitmap) != Gdiplus::Ok)
        return false;
    // The length counts the closing NUL, as an ASCII property asks: 27 characters give 28.
    const size_t length = std::strlen(kPreviewNotAvailableMarker) + 1;
    std::vector<char> value(length);
    std::memcpy(value.data(), kPreviewNotAvailableMarker, length);
    Gdiplus::PropertyItem item;
    item.id = Gdiplus::PropertyTagExifUserComment;
    item.type = Gdiplus::PropertyTagTypeASCII;
    item.length = static_cast<std::uint32_t>(length);
    // The item merely points at the vector's bytes, so the vector has to live until the property
    // is set.
    item.value = value.data();
    // A property that does not take still leaves a placeholder.
    GdipSetPropertyItem(bitmap, &item);
    Gdiplus::CLSID png = encoderOfMimeType(u"image/png");
    Gdiplus::Status status = GdipSaveImageToFile(bitmap, path.c_str(), &png, nullptr);
    GdipDisposeImage(bitmap);
    return status == Gdiplus::Ok;
}

bool isTransparentMarkedPng(const TsString& path) {
    GpImage* image = nullptr;
    if (GdipLoadImageFromFile(path.c_str(), &image) != Gdiplus::Ok || !image) return false;
    bool marked = false;
    unsigned size = 0;
    if (GdipGetPropertyItemSize(image, Gdiplus::PropertyTagExifUserComment, &size) == Gdiplus::Ok && size > 0) {
        std::vector<unsigned char> buffer(size);
        // The item's value points into this same buffer, so the text is compared before the buffer
        // goes out of scope.
        auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
        if (GdipGetPropertyItem(image, Gdiplus::PropertyTagExifUserComment, size, item) == Gdiplus::Ok &&
            item->type == Gdiplus::PropertyTagTypeASCII) {
            const char* text = static_cast<const char*>(item->value);
            // Stops at the first NUL or at the stored length, so a comment without a terminator is
            // not read past its end. Comparing the count with the marker's 36 characters then
            // rejects a longer comment that merely begins with the marker.
            size_t n = 0;
            while (n < item->length && text[n] != '\0') ++n;
            marked = n == std::strlen(kPreviewTransparentMarker) && std::memcmp(text, kPreviewTransparentMarker, n) == 0;
        }
    }
    GdipDisposeImage(image);
    return marked;
}
