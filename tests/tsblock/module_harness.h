#pragma once
// Drives the module linked into the test program through the real host: the dynamic linker sends
// it its messages exactly as it does for TsBlock.cmx.

#include "host/ed/shell.h"
#include "host/rx/dynlinker.h"
#include "tsblock/module/entry.h"

inline constexpr const char16_t* kTestModuleName = u"TsBlock.cmx";

inline void tsTestStartHost() { tsHostShell().startup(TsHostRole::Shell); }

inline bool tsTestLoadModule() {
    tsTestStartHost();
    return tsrxDynamicLinker()->loadLinkedModule(kTestModuleName, &tsrxEntryPoint);
}

inline bool tsTestUnloadModule() { return tsrxDynamicLinker()->unloadModule(kTestModuleName); }
