// The arguments a page's script passes to a bound object, on arbitrary text: an array or a script
// error, never an exception or a crash.
#include "host/web/page.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Json::Value arguments;
        std::string error;
        if (tsWebParseScriptArguments(text, arguments, error) && !arguments.isArray()) __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
