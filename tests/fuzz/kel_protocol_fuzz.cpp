// The job engine's reading of a console's descriptor 3 and of the output files it inlines: each line
// is an announcement or not, and every envelope made of it is JSON again.
#include "host/kel/protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        Json::Value inlined;
        bool json = tsKelParseJsonText(bytes, inlined);
        for (size_t start = 0; start <= bytes.size();) {
            size_t nl = bytes.find('\n', start);
            std::string_view line = bytes.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            TsKelAnnouncement a;
            if (tsKelParseProtocolLine(line, a)) {
                Json::Value back;
                if (!tsKelParseJsonText(tsKelOutputEnvelope(a, json ? &inlined : nullptr), back)) __builtin_trap();
                if (back["data"]["name"].asString().size() > line.size() * 3) __builtin_trap();
            }
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
