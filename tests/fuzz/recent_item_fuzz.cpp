// The recent item text reader on arbitrary text, as the settings store hands it over: every text
// reads as an entry (perhaps an empty one), never a crash, and what it reads is written back so
// that it reads the same again.
#include "host/ed/shell.h"
#include "tsblock/recent/recent_block.h"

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
        TsContentRecentBlock entry(text);
        TsContentRecentBlock again(entry.getPropertyStr());
        if (again.filePath() != entry.filePath() || again.isPinned() != entry.isPinned()) __builtin_trap();
        TsContentRecentBlockWithSerializeState serialized(text);
        TsContentRecentBlockWithSerializeState(serialized.getPropertyStr());
    } catch (...) {
        // Nothing the reader is given may throw out of it.
        __builtin_trap();
    }
    return 0;
}
