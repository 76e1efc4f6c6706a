/*
 * Allocates images in Cairo's row layout and copies them into one memory block as a header
 * followed by the pixels. The caller owns that block until it is handed back to freePackedDib.
 */
#include "host/gs/rasko.h"

#include <cairo.h>

#include <cstring>
#include <new>

Rasko::Image::Image(int width, int height, const RgbModel&, RgbModel::Pixel initial) {
    // Every early return leaves the sizes at 0 and no pixels, so isValid tells a failed image; the
    // sizes are set only once the memory is there.
    if (!tsGsBitmapSizeAllowed(width, height)) return;
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0) return;
    m_pixels.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)]);
    if (!m_pixels) return;
    m_width = width;
    m_height = height;
    m_stride = stride;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* r = row(y);
        for (int x = 0; x < width; ++x) r[x] = initial;
    }
}

void* MvIntImgServices::convertToPackedDib(const Rasko::Image& image) const {
    if (!image.isValid()) return nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    const std::size_t size = sizeof(BITMAPINFOHEADER) + rowBytes * static_cast<std::size_t>(image.height());
    auto* packed = new (std::nothrow) unsigned char[size];
    if (!packed) return nullptr;
    BITMAPINFOHEADER h;
    h.biWidth = image.width();
    h.biHeight = image.height();
    h.biBitCount = 32;
    h.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<std::size_t>(image.height()));
    std::memcpy(packed, &h, sizeof h);
    unsigned char* pixels = packed + sizeof h;
    // The rows are turned over: in an image three rows high, row 0 is copied to the third place
    // and row 2 to the first.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels + static_cast<std::size_t>(image.height() - 1 - y) * rowBytes, image.row(y), rowBytes);
    return packed;
}

void MvIntImgServices::freePackedDib(void* packed) const { delete[] static_cast<unsigned char*>(packed); }

MvIntImgServices* getMvIntImgServices() {
    static MvIntImgServices services;
    return &services;
}
