// The image header and property reader on arbitrary bytes (a PNG, a BMP or an Exif block): an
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
