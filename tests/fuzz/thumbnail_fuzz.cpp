// The reader of a drawing's stored picture on arbitrary bytes, taken as the picture itself and as a
// drawing's text holding one: a bitmap or none, never a crash, and no bitmap left behind.
#include "host/db/thumbnail.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void decode(std::string_view bytes) {
    HBITMAP b = tsdbDecodeThumbnailBitmap(bytes);
    if (b) {
        TsGsPixels px;
        if (!tsGsBitmapPixels(b, px) || px.width <= 0 || px.height <= 0) __builtin_trap();
        DeleteObject(b);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int live = tsGsLiveBitmapCount();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    decode(input);
    std::string picture;
    if (tsdbFindThumbnailInDrawingText(input, picture)) {
        if (picture.empty()) __builtin_trap();
        decode(picture);
    }
    if (tsGsLiveBitmapCount() != live) __builtin_trap();
    return 0;
}
