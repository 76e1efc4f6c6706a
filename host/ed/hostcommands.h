#pragma once
// The host's own commands (group "TS_HOST"). Each area of the host declares its commands where it
// implements them with TS_HOST_COMMAND; the host adds them all at start.

#include "host/rx/command.h"

inline constexpr const char16_t* kTsHostCommandGroup = u"TS_HOST";

struct TsHostCommandRegistrar {
    TsHostCommandRegistrar(const char16_t* name, TsRxFunctionPtr fn, int flags = 0);
};

#define TS_HOST_COMMAND_NAMED(Ident, Name)                                       \
    static void tsHostCommand_##Ident();                                          \
    static TsHostCommandRegistrar tsHostCommandRegistrar_##Ident(Name, &tsHostCommand_##Ident); \
    static void tsHostCommand_##Ident()
#define TS_HOST_COMMAND(Ident) TS_HOST_COMMAND_NAMED(Ident, u## #Ident)

// Adds every declared host command to the command stack.
void tsHostRegisterCommands();

// A command that writes or opens a file (or a setting) tells the shell it failed: a script stops
// there (exit code 2), since its next lines would work on what the failed step did not make.
void tsHostCommandFailed(const TsString& why);
