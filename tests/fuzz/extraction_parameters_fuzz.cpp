// The parameters text of "ExtractFileMetaData" on arbitrary bytes, as a console line hands it over:
// a parameter or the defaults, never a crash or an exception.
#include "host/ed/shell.h"
#include "tsblock/metadata/library_extraction.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tsHostShell().startup(TsHostRole::Console);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TsString text(std::string(reinterpret_cast<const char*>(data), size));
    try {
        TsBlockPreviewParameter parameter;
        bool snapshot = true;
        if (!parseExtractionParameters(text, parameter, snapshot) &&
            (snapshot || parameter.toTsString() != TsBlockPreviewParameter().toTsString()))
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
