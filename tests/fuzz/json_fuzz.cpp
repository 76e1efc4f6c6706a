// The module's JSON readers on arbitrary text: false and null, never an exception or a crash. The
// text goes in as a string and as a file, so that the file reader's rule (one whole value, else
// null) is fuzzed too.
#include "tsblock/module/json_utils.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// The file: one in memory, rewritten for each input (a file on a disk would slow the fuzzer down).
int scratchFile() {
    static const int fd = memfd_create("json-fuzz-input", MFD_CLOEXEC);
    return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Json::Value value;
        if (parseJsonString(text, value)) jsonToString(value);
        const int fd = scratchFile();
        if (fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
            const TsString file(std::string("/proc/self/fd/") + std::to_string(fd));
            Json::Value read = readJsonFile(file);
            // What the file reader takes, the string reader takes from the file's joined lines too.
            Json::Value again;
            if (!read.isNull() && !parseJsonString(readTextFile(file), again)) __builtin_trap();
        }
    } catch (...) {
        // Nothing the reader is given may throw out of it.
        __builtin_trap();
    }
    return 0;
}
