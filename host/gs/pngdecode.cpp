// The PNG decoder: a file's pixels, for the host's image tools that change a picture (the managed
// module's transparent copies). Previews are never decoded to be shown; only their header is read.

#include "host/gs/gdiplus.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

using namespace Gdiplus;

namespace {

// Images are decoded whole; no larger picture is taken.
constexpr std::uint64_t kDecodePixelLimit = std::uint64_t(1) << 24;

struct Source {
    std::string_view bytes;
    size_t at = 0;
};

void decodeError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void decodeWarning(png_structp, png_const_charp) {}
void decodeRead(png_structp png, png_bytep data, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->bytes.size() - s->at) png_error(png, "cut short");
    std::memcpy(data, s->bytes.data() + s->at, n);
    s->at += n;
}

}  // namespace

Status tsGsDecodePng(std::string_view bytes, GpImage& image) {
    image = GpImage();
    // The header reader checks the chunks and takes the properties; the pixels come from libpng.
    GpImage info;
    if (tsGsReadImageInfo(bytes, info) != Ok || bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG", 4) != 0)
        return UnknownImageFormat;
    const size_t w = static_cast<size_t>(info.width), h = static_cast<size_t>(info.height);
    if (std::uint64_t(w) * h > kDecodePixelLimit) return OutOfMemory;
    std::vector<png_byte> rgba(w * h * 4);
    std::vector<png_bytep> rows(h);
    for (size_t y = 0; y < h; ++y) rows[y] = rgba.data() + y * w * 4;
    Source source{bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, decodeError, decodeWarning);
    if (!png) return OutOfMemory;
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return UnknownImageFormat;
    }
    png_set_read_fn(png, &source, decodeRead);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, pngInfo);
    if (png_get_image_width(png, pngInfo) != w || png_get_image_height(png, pngInfo) != h) png_error(png, "size");
    // Everything becomes 8-bit RGBA, whatever the file's depth, palette or grey.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);
    if (png_get_rowbytes(png, pngInfo) != w * 4) png_error(png, "row");
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    std::vector<std::uint32_t> pixels(w * h);
    const png_byte* p = rgba.data();
    for (size_t i = 0; i < w * h; ++i, p += 4)
        pixels[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    image.width = info.width;
    image.height = info.height;
    image.format = info.format;
    image.pixels = std::move(pixels);
    image.properties = std::move(info.properties);
    return Ok;
}
