// SETVAR: a system variable by name, its new value asked for as when its name is typed as a command.

#include "host/base/resultcodes.h"
#include "host/ed/editor.h"
#include "host/ed/hostcommands.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/rx/sysvar.h"

TS_HOST_COMMAND(SETVAR) {
    TsString name;
    if (tsedGetString(0, u"\nEnter variable name: ", name) != TsRt::Normal) return;
    name = name.trimmed();
    if (name.isEmpty()) return;
    TsRxVariablesDictionary* variables = TsRxVariablesDictionary::get();
    if (!variables || !variables->getVariable(name)) {
        tsutPrintf(u"\nUnknown variable name \"%s\".", name.toUpper());
        return;
    }
    tsedRunCommand(name);
}
