// The search stand-in's SVG reader, given the bytes of a block picture as an index or a caller
// leaves it, and the grid made of what it read.
#include "host/kel/blocksearch/shape.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<TsBlockShapeRun> runs;
    TsString error;
    if (tsBlockShapeReadSvg(std::string_view(reinterpret_cast<const char*>(data), size), runs, error))
        (void)tsBlockShapeGridOf(runs).code();
    return 0;
}
