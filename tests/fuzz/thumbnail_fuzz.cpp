// The reader of a drawing's stored picture on arbitrary bytes, as a file's (the section found
// through the groups) and as the picture itself: a bitmap or none, never a crash, and no bitmap
// left behind.
#include "host/db/dxf/dxffile.h"
#include "host/db/thumbnail.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int live = tsGsLiveBitmapCount();
    HBITMAP b = tsdbDecodeThumbnailBitmap(std::string_view(reinterpret_cast<const char*>(data), size));
    if (b) {
        TsGsPixels px;
        if (!tsGsBitmapPixels(b, px) || px.width <= 0 || px.height <= 0) __builtin_trap();
        DeleteObject(b);
    }
    std::string image;
    try {
        if (tsdbDxfReadThumbnail(std::string_view(reinterpret_cast<const char*>(data), size), image)) {
            if (image.empty()) __builtin_trap();
            if (HBITMAP fromFile = tsdbDecodeThumbnailBitmap(image)) DeleteObject(fromFile);
        }
    } catch (...) {
        __builtin_trap();
    }
    if (tsGsLiveBitmapCount() != live) __builtin_trap();
    return 0;
}
