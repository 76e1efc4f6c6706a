// The image header and property reader, and the PNG decoder, on arbitrary bytes (a PNG, a BMP or an Exif block): an
// answer, never a crash; what it reads back writes again.
#include "host/gs/gdiplus.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        GpImage info;
        if (tsGsReadImageInfo(bytes, info) == Gdiplus::Ok && (info.width <= 0 || info.height <= 0)) __builtin_trap();
        // The decoder takes what the header reader takes, at its size, or refuses it.
        GpImage decoded;
        if (tsGsDecodePng(bytes, decoded) == Gdiplus::Ok &&
            (decoded.width != info.width || decoded.height != info.height ||
             decoded.pixels.size() != static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height)))
            __builtin_trap();
        std::map<PROPID, GpImage::Property> properties;
        tsGsParseExif(bytes, properties);
        std::map<PROPID, GpImage::Property> again;
        tsGsParseExif(tsGsMakeExif(properties), again);
        for (auto& [id, p] : again)
            if (properties.count(id) == 0) __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
