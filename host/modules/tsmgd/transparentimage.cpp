// TsMgd.dll, the host's managed module, as the modules of this host reach it: by name, through the
// functions it exports. This file: transparent copies of preview pictures.

#include "host/gs/gdiplus.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kTransparentMarker = "Tessaro_Palisade_Preview_Transparent";

// The imaging library runs for the length of one call, whoever else started it.
class ImagingSession {
public:
    ImagingSession() {
        GdiplusStartupInput input;
        m_ok = GdiplusStartup(&m_token, &input, nullptr) == 0;
    }
    ~ImagingSession() {
        if (m_ok) GdiplusShutdown(m_token);
    }
    bool ok() const { return m_ok; }

private:
    std::uintptr_t m_token = 0;
    bool m_ok = false;
};

Gdiplus::CLSID pngEncoder() {
    Gdiplus::CLSID clsid;
    unsigned count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return clsid;
    std::vector<unsigned char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, size, encoders) != Gdiplus::Ok) return clsid;
    for (unsigned i = 0; i < count; ++i)
        if (std::u16string_view(encoders[i].MimeType) == u"image/png") return encoders[i].Clsid;
    return clsid;
}

}  // namespace

// Writes at target a PNG of the picture at source in which every pixel of the top-left pixel's
// colour is transparent, marked as a transparent preview. False, with nothing written, when the
// source is no PNG the decoder takes or the target cannot be written; the target is written whole
// or not at all (it may be the source itself).
extern "C" bool tsmgdMakeTransparentImage(const char16_t* source, const char16_t* target) {
    if (!source || !target || !*source || !*target) return false;
    ImagingSession session;
    if (!session.ok()) return false;
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromFile(source, &bitmap) != Gdiplus::Ok || !bitmap) return false;
    if (!bitmap->pixels.empty()) {
        const std::uint32_t key = bitmap->pixels[0] & 0x00FFFFFFu;
        for (std::uint32_t& px : bitmap->pixels)
            if ((px & 0x00FFFFFFu) == key) px = key;  // alpha 0
    }
    bitmap->format = Gdiplus::PixelFormat32bppARGB;
    std::vector<char> marker(kTransparentMarker, kTransparentMarker + std::strlen(kTransparentMarker) + 1);
    Gdiplus::PropertyItem item;
    item.id = Gdiplus::PropertyTagExifUserComment;
    item.type = Gdiplus::PropertyTagTypeASCII;
    item.length = static_cast<std::uint32_t>(marker.size());
    item.value = marker.data();
    bool ok = GdipSetPropertyItem(bitmap, &item) == Gdiplus::Ok;
    Gdiplus::CLSID png = pngEncoder();
    ok = ok && GdipSaveImageToFile(bitmap, target, &png, nullptr) == Gdiplus::Ok;
    GdipDisposeImage(bitmap);
    return ok;
}
