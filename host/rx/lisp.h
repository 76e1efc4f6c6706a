#pragma once
// LISP functions that modules define. A function belongs to the module that defined it and to the
// drawing that was current then: each drawing has its own functions, as the interpreter keeps one
// namespace per drawing (a module defines them on the drawing-loaded message and removes them on
// the drawing-unloaded one). Invoking a function calls its registered handler, or sends that
// module the invoke message with the function's code.

#include "host/base/tsstring.h"

#include <vector>

using TsLispHandler = int (*)();

// The document manager names the current drawing's namespace (null: no drawing), and drops a
// drawing's functions when the drawing is gone.
void tsedSetLispNamespace(const void* drawing);
void tsedDropLispNamespace(const void* drawing);

// 1 when defined, 0 when refused (empty name, a negative code, the name taken by another module,
// or refused through the seam below).
int tsedDefun(const TsString& name, int functionCode);
// 1 when the function of that name and code was removed, 0 otherwise.
int tsedUndef(const TsString& name, int functionCode);
// The code of the function being invoked; -1 outside an invocation.
int tsedGetFunCode();
// Registers a handler that is called directly for the function with that code of the calling module.
int tsedRegFunc(TsLispHandler handler, int functionCode);
// The invoked function returns nothing.
int tsedRetVoid();

bool tsedIsFunctionDefined(const TsString& name);
std::vector<TsString> tsedDefinedFunctions();
// Runs a function as the LISP interpreter would; false when no such function exists.
bool tsedInvokeFunction(const TsString& name);
// Calls the function of that code of a module as the interpreter does for a function the module
// defined: its registered handler, or the invoke message to the module.
bool tsedInvokeFunctionCode(const TsString& moduleFileName, int functionCode);
// True while a LISP function is being evaluated.
bool tsedIsLispActive();

// Seam: the next definitions of these names are refused.
void tsedRefuseDefun(const TsString& name);
void tsedClearRefusedDefuns();
