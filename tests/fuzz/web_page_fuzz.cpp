// The web view's readers of a page and its address on arbitrary bytes: a title or nothing, a path
// or false, never an exception or a crash.
#include "host/web/page.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        tsWebPageTitle(bytes);
        std::string path;
        tsWebFileUrlPath(bytes, path);
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
