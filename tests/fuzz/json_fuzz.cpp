// The module's JSON reader on arbitrary text: false and null, never an exception or a crash.
#include "tsblock/module/json_utils.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    try {
        if (parseJsonString(text, value)) jsonToString(value);
    } catch (...) {
        // Nothing the reader is given may throw out of it.
        __builtin_trap();
    }
    return 0;
}
