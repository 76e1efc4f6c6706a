#pragma once
// An image object over a bitmap handle that saves it in the format its file name asks for. Each
// save starts the imaging library with a token of its own and stops it again, so it works whether
// or not its caller started the library.

#include "host/gs/gdiplus.h"

using HRESULT = long;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005L);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057L);

class CImage {
public:
    enum DIBOrientation { DIBOR_DEFAULT, DIBOR_BOTTOMUP, DIBOR_TOPDOWN };
    CImage() = default;
    ~CImage() { Destroy(); }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Takes the bitmap (its pixels without alpha); a bitmap held before is deleted.
    void Attach(HBITMAP bitmap, DIBOrientation orientation = DIBOR_DEFAULT);
    // Gives the bitmap back to the caller.
    HBITMAP Detach();
    // Deletes the bitmap held.
    void Destroy();
    bool IsNull() const { return m_bitmap == nullptr; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return m_bpp; }
    int GetPitch() const { return m_pitch; }

    // With no format given, the first encoder one of whose extensions is the path's (case ignored);
    // E_FAIL when none is, or the file cannot be written.
    HRESULT Save(const WCHAR* path, const Gdiplus::CLSID* format = nullptr) const;

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0, m_height = 0, m_bpp = 0, m_pitch = 0;
};
