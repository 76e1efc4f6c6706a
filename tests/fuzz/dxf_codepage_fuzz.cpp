// The code-page decoder of drawing texts on arbitrary bytes: the first byte picks the code page,
// the rest is a text. Decoding and encoding never fail, and what was decoded encodes back to bytes
// that decode to the same text.
#include "host/db/dxf/dxfcodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* pages[] = {"ANSI_1252", "ANSI_1251", "ANSI_1250", "ANSI_9999", "UTF8", "ANSI_932", "ANSI_936", "DOS437"};
    const int pick = data[0] % 8;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    TsDbDxf::TextCodec codec(pick == 4 ? "AC1032" : "AC1015", pages[pick]);
    TsString text = codec.decode(bytes);
    std::string written = codec.encode(text);
    // NUL, which no group value holds, is written in caret form, which reading keeps as it is.
    if (bytes.find('\0') == std::string::npos && codec.decode(written) != text) std::abort();
    std::string kept = codec.decodeToKept(bytes);
    (void)codec.encodeFromKept(kept);
    return 0;
}
