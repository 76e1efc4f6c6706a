// The library list's stored text on arbitrary bytes, as the settings store hands a value over: it is
// unescaped, parsed and made a library (or skipped), never a crash; a library it gives is stored and
// read again unchanged.
#include "host/ed/shell.h"
#include "tsblock/metadata/block_library.h"
#include "tsblock/metadata/library_json.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tsHostShell().startup(TsHostRole::Console);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TsString text(std::string(reinterpret_cast<const char*>(data), size));
    try {
        unescapeRegistryText(text);
        std::unique_ptr<TsBlockLibrary> library(TsBlockLibrary::createFromJson(parseJsonFromTsString(text)));
        if (!library) return 0;
        TsString stored = jsonToRegistryText(library->toJson());
        if (stored.contains(u"\"")) __builtin_trap();
        unescapeRegistryText(stored);
        std::unique_ptr<TsBlockLibrary> again(TsBlockLibrary::createFromJson(parseJsonFromTsString(stored)));
        if (!again || again->getRelativePath() != library->getRelativePath() ||
            again->getBackendId() != library->getBackendId() || again->getIsFolder() != library->getIsFolder() ||
            again->getLastAccessTime() != library->getLastAccessTime() ||
            again->getTechnologyUtilized() != library->getTechnologyUtilized())
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
