// The search stand-in's encode-file reader, given the bytes of an "encode.cbor"; what it reads is
// written again and must read back the same.
#include "host/kel/blocksearch/encodefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TsBlockEncodeFile file;
    TsString error;
    if (!tsBlockDecodeCbor(std::string_view(reinterpret_cast<const char*>(data), size), file, error)) return 0;
    std::string again;
    TsBlockEncodeFile back;
    if (!tsBlockEncodeToCbor(file, again) || !tsBlockDecodeCbor(again, back, error) ||
        back.blocks.size() != file.blocks.size())
        std::abort();
    return 0;
}
