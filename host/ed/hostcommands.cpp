/*
 * Gathers the commands declared with TS_HOST_COMMAND and hands them to the command stack. The
 * macro makes a static registrar whose constructor appends an entry during static initialization;
 * tsHostRegisterCommands later adds what has been gathered by then, so an entry made after that
 * call waits for another one.
 */
#include "host/ed/hostcommands.h"

#include "host/ap/docman.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/dynlinker.h"
#include "host/rx/lisp.h"

#include <vector>

namespace {
struct Entry {
    const char16_t* name;
    TsRxFunctionPtr fn;
    int flags;
};
// Built on first use, because registrars in other source files may run before this file's own
// statics would be ready.
std::vector<Entry>& entries() {
    static auto* e = new std::vector<Entry>();
    return *e;
}
}  // namespace

TsHostCommandRegistrar::TsHostCommandRegistrar(const char16_t* name, TsRxFunctionPtr fn, int flags) {
    entries().push_back({name, fn, flags});
}

void tsHostRegisterCommands() {
    TsEdCommandStack* stack = tsedRegCmds();
    for (const Entry& e : entries()) stack->addCommand(kTsHostCommandGroup, e.name, e.name, e.flags, e.fn);
}

// Ends the command loop; the shell then unloads everything and exits.
TS_HOST_COMMAND(QUIT) { tsHostShell().requestQuit(); }

TS_HOST_COMMAND(NEW) { tsDocManagerPtr()->newDocument(); }

// Lists the loaded modules.
TS_HOST_COMMAND(MODULES) {
    for (const TsString& name : tsrxDynamicLinker()->loadedModules()) tsutPrintf(u"\n%s", name);
}

// Lists the registered commands by group, and the defined LISP functions.
TS_HOST_COMMAND(COMMANDS) {
    TsEdCommandStack* stack = tsedRegCmds();
    for (const TsString& group : stack->groups()) {
        // The host's own group is left out, so the listing shows what was registered under other
        // groups.
        if (group.equalsNoCase(kTsHostCommandGroup)) continue;
        tsutPrintf(u"\nGroup %s:", group);
        for (TsEdCommand* c : stack->commandsOfGroup(group))
            tsutPrintf(u"\n  %s (%s) flags 0x%X", c->globalName(), c->localName(), c->flags());
    }
    for (const TsString& f : tsedDefinedFunctions()) tsutPrintf(u"\nLISP function %s", f);
}
