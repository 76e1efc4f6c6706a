// BLOCK and WBLOCK: the host's commands of those names run the blocks module's dialog commands,
// which it exports under the same names. The host's command is the one running meanwhile, so the
// module's command-state questions see "BLOCK" and "WBLOCK".

#include "host/ed/hostcommands.h"
#include "host/ed/print.h"
#include "host/rx/dynlinker.h"

namespace {
void runModuleExport(const char* name) {
    const TsString module(u"tsblock.cmx");
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    if (!linker->isModuleLoaded(module)) linker->loadModule(module, false);
    auto fn = reinterpret_cast<void (*)()>(linker->getSymbolAddress(module, name));
    if (!fn) {
        tsutPrintf(u"\n%s needs the blocks module, which is not loaded.", TsString::fromUtf8(name));
        return;
    }
    fn();
}
}  // namespace

TS_HOST_COMMAND(BLOCK) { runModuleExport("BLOCK"); }
TS_HOST_COMMAND(WBLOCK) { runModuleExport("WBLOCK"); }
