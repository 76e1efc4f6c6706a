#pragma once
// The module's entry point and its start and stop.

#include "host/base/tsstring.h"
#include "host/rx/resource.h"

#include <cstdint>

class TsRxClass;

extern "C" {
// Application messages: 1 initialise, 2 unload, 3 drawing loaded, 4 drawing unloaded,
// 5 invoke a LISP function. Returns 0 for every message.
int tsrxEntryPoint(int message, void* packet);
// The handle of "TsBlockres.dll", loaded on the first call that finds none.
TsResourceHandle hResDllTsBlock();
}

int blockModuleEntry(int message, void* packet);
void registerBlockCommands();
void unregisterBlockCommands();

// Asks the host to load a module by file name (no message printed, not as a command).
bool loadModuleOnce(const TsString& moduleFileName);

// Module-wide handles and tokens (null or 0 while not held).
TsResourceHandle& blockResourceHandle();
TsResourceHandle& xplodeResourceHandle();
std::uintptr_t& gdiplusToken();
TsRxClass*& blockDialogParamsClass();

// The group of every command of the module.
inline constexpr const char16_t* kBlockCommandGroup = u"TSCORE_BLOCK";

// A numbered string of "TsBlockres.dll" through the module's handle; empty when it is missing.
TsString blockResString(unsigned id);
