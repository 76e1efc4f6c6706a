// The block service's operations of similar-block search and of the index's SVG files.

#include "host/rx/dynlinker.h"
#include "tsblock/module/block_service.h"

namespace {

// Looks the function up by name at each call and casts it unchecked, so Fn must match the exported
// function's real signature. Null means no linker or no such export.
template <class Fn>
Fn exportedFunction(const char* name) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    return linker ? reinterpret_cast<Fn>(linker->getSymbolAddressOfService(TsBlockCmx::getTsBlockCmxServiceName(), name))
                  : nullptr;
}

// Arg is deduced from the argument and so fixes the signature the export is called with. A false
// result can mean a missing export as well as the function's own false.
template <class Arg>
bool callByName(const char* name, Arg arg) {
    auto fn = exportedFunction<bool (*)(Arg)>(name);
    return fn ? fn(arg) : false;
}

}  // namespace

bool BlockCMXService::searchSimilarBlockInLibrary(IBlockSearchTask* task) {
    return callByName("searchSimilarBlockInLibrary", task);
}

bool BlockCMXService::abortSimilarBlockSearchInLibrary(IBlockSearchTask* task) {
    return callByName("abortSimilarBlockSearchInLibrary", task);
}

bool BlockCMXService::createBlockSVG(IBlockSVGCreationTask* task) { return callByName("createBlockSVG", task); }

bool BlockCMXService::abortBlockSVGCreation(IBlockSVGCreationTask* task) {
    return callByName("abortBlockSVGCreation", task);
}

void BlockCMXService::ensureLocalServerStarted(int value) {
    // A missing export is passed over silently, as there is no result to report it.
    if (auto fn = exportedFunction<void (*)(int)>("ensureLocalServerStarted")) fn(value);
}
