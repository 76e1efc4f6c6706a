#pragma once
// Raster images of the graphics system, and the host's image services that turn one into a packed
// device-independent bitmap. Pixels are in Cairo's image layout (one native 32-bit word each,
// 0xXXRRGGBB, rows top-down).

#include "host/gs/bitmap.h"

#include <cstdint>
#include <memory>

namespace Rasko {

class RgbModel {
public:
    using Pixel = std::uint32_t;  // 0xXXRRGGBB
};

class Image {
public:
    // An image of that size filled with the pixel; one that the bitmaps would refuse holds no
    // pixels (width and height 0).
    Image(int width, int height, const RgbModel& model, RgbModel::Pixel initial = RgbModel::Pixel());
    bool isValid() const { return m_pixels != nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }  // bytes from one row to the next
    std::uint32_t* row(int y) const {
        return reinterpret_cast<std::uint32_t*>(m_pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_stride));
    }
    unsigned char* data() const { return m_pixels.get(); }

private:
    int m_width = 0, m_height = 0, m_stride = 0;
    std::unique_ptr<unsigned char[]> m_pixels;
};

}  // namespace Rasko

class MvIntImgServices {
public:
    // A packed bitmap of the image: a BITMAPINFOHEADER (32 bits a pixel, rows bottom-up) followed
    // by the pixels; null for an image without pixels. Free it with freePackedDib.
    void* convertToPackedDib(const Rasko::Image& image) const;
    void freePackedDib(void* packed) const;
};
MvIntImgServices* getMvIntImgServices();
