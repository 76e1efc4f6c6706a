// The metadata cache's JSON reader on arbitrary files: the file reader and the record reader never
// throw, and what the record keeps of any text is written and read back unchanged.
#include "tsblock/metadata/block_metadata.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/module/json_utils.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// The file: one in memory, rewritten for each input.
int scratchFile() {
    static const int fd = memfd_create("metadata-json-fuzz-input", MFD_CLOEXEC);
    return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = scratchFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    const TsString file(std::string("/proc/self/fd/") + std::to_string(fd));
    try {
        Json::Value value;
        if (!loadJsonFromFile(file, value)) value = Json::Value();
        const MetadataWrapper::Metadata record = readBlockMetadataJson(value);
        const std::string written = jsonToString(writeBlockMetadataJson(record));
        const MetadataWrapper::Metadata again = readBlockMetadataJson(writeBlockMetadataJson(record));
        if (jsonToString(writeBlockMetadataJson(again)) != written) __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
