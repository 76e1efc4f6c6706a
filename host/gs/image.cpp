/*
 * Saves a bitmap handle to a file through GDI+. Save starts the library, takes the caller's format
 * or looks up an encoder by the path's extension, wraps the handle in a GDI+ bitmap and writes it.
 * The object owns its handle from Attach until Detach or Destroy, and the size fields are reset
 * with it.
 */
#include "host/gs/image.h"

#include "host/base/tsstring.h"

#include <memory>
#include <vector>

namespace {

// The imaging library started for the length of one save.
class ScopedStart {
public:
    ScopedStart() {
        GdiplusStartupInput input;
        if (GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) m_token = 0;
    }
    ~ScopedStart() {
        if (m_token) GdiplusShutdown(m_token);
    }
    bool ok() const { return m_token != 0; }

private:
    std::uintptr_t m_token = 0;
};

// The path's extension with its dot ("" when the file name has none).
TsString extensionOf(const TsString& path) {
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension, "a.b/c.png" gives
    // ".png".
    size_t slash = path.findLastOf(u"/\\");
    size_t dot = path.rfind(u'.');
    if (dot == TsString::npos || (slash != TsString::npos && dot < slash)) return TsString();
    return path.mid(dot);
}

bool encoderForExtension(const TsString& extension, Gdiplus::CLSID& clsid) {
    if (extension.isEmpty()) return false;
    unsigned count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0) return false;
    // The size is in bytes and covers the strings the entries point to as well, so the buffer must
    // live until the search ends.
    std::vector<unsigned char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, size, encoders) != Gdiplus::Ok) return false;
    for (unsigned i = 0; i < count; ++i)
        for (const TsString& pattern : TsString(encoders[i].FilenameExtension).split(u';'))
            if (pattern.startsWith(u"*") && pattern.mid(1).equalsNoCase(extension)) {
                clsid = encoders[i].Clsid;
                return true;
            }
    return false;
}

}  // namespace

void CImage::Attach(HBITMAP bitmap, DIBOrientation) {
    Destroy();
    BITMAP bm{};
    // When the handle cannot be read the object stays empty and does not own it.
    if (!GetObject(bitmap, sizeof bm, &bm)) return;
    m_bitmap = bitmap;
    m_width = bm.bmWidth;
    m_height = bm.bmHeight;
    m_bpp = bm.bmBitsPixel;
    m_pitch = bm.bmWidthBytes;
}

HBITMAP CImage::Detach() {
    HBITMAP b = m_bitmap;
    m_bitmap = nullptr;
    m_width = m_height = m_bpp = m_pitch = 0;
    return b;
}

void CImage::Destroy() {
    if (HBITMAP b = Detach()) DeleteObject(b);
}

HRESULT CImage::Save(const WCHAR* path, const Gdiplus::CLSID* format) const {
    if (!m_bitmap || !path) return E_INVALIDARG;
    // Declared before the GDI+ image is made, so the library stops only after the image is
    // disposed of, on every return.
    ScopedStart start;
    if (!start.ok()) return E_FAIL;
    Gdiplus::CLSID clsid;
    if (format) clsid = *format;
    else if (!encoderForExtension(extensionOf(TsString(path)), clsid)) return E_FAIL;
    GpBitmap* image = nullptr;
    if (GdipCreateBitmapFromHBITMAP(m_bitmap, nullptr, &image) != Gdiplus::Ok) return E_FAIL;
    Gdiplus::Status s = GdipSaveImageToFile(image, path, &clsid, nullptr);
    GdipDisposeImage(image);
    return s == Gdiplus::Ok ? S_OK : E_FAIL;
}
