/*
 * Keeps a table of functions for each drawing and runs them on request. Defining, removing and
 * looking up work on the table of the current drawing, so tsedSetLispNamespace decides what the
 * other calls see. Ownership comes from the module the dynamic linker reports as current at the
 * time of the call. Both invoke functions push the code on a shared stack before the call and pop
 * it afterwards, and tsedGetFunCode reads the top of that stack.
 */
#include "host/rx/lisp.h"

#include "host/rx/dynlinker.h"

#include <map>
#include <set>

namespace {

struct LispFunction {
    TsString name;
    int code = 0;
    TsString module;
    // Null until tsedRegFunc sets it; while null, an invocation goes to the module as a message.
    TsLispHandler handler = nullptr;
};

using Functions = std::map<TsString, LispFunction, TsStringNoCaseLess>;

struct LispState {
    // One namespace per drawing, as the interpreter keeps one per drawing; null is the namespace
    // while no drawing is current.
    std::map<const void*, Functions> namespaces;
    // Serves only as a map key and is not dereferenced here.
    const void* current = nullptr;
    // Sits outside the namespaces, so a refused name is refused in every drawing.
    std::set<TsString, TsStringNoCaseLess> refused;
    // A stack, because a handler may invoke another function: code 5 invoking code 9 gives {5, 9},
    // and 5 is on top again when 9 returns.
    std::vector<int> invoking;  // codes of the functions being invoked, innermost last
    bool returnedVoid = false;
};

LispState& state() {
    static auto* s = new LispState();
    return *s;
}

Functions& functions() {
    LispState& s = state();
    // The first access for a drawing creates its empty table, even when the caller only asks for a
    // name.
    return s.namespaces[s.current];
}

TsString callingModule() {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    return linker ? linker->currentModule() : TsString();
}

}  // namespace

void tsedSetLispNamespace(const void* drawing) { state().current = drawing; }

void tsedDropLispNamespace(const void* drawing) {
    LispState& s = state();
    // The null namespace is not erased, so functions defined while no drawing was current stay.
    if (drawing) s.namespaces.erase(drawing);
    if (s.current == drawing) s.current = nullptr;
}

int tsedDefun(const TsString& name, int functionCode) {
    LispState& s = state();
    if (name.isEmpty() || functionCode < 0) return 0;
    if (s.refused.count(name)) return 0;
    TsString module = callingModule();
    Functions& fs = functions();
    auto it = fs.find(name);
    // The owning module may define its function again, with a new code if it likes; another module
    // may not take the name.
    if (it != fs.end() && !it->second.module.equalsNoCase(module)) return 0;
    LispFunction f;
    f.name = name;
    f.code = functionCode;
    f.module = module;
    // Replaces the whole entry, handler included, so tsedRegFunc must be called again after a
    // redefinition.
    fs[name] = f;
    return 1;
}

int tsedUndef(const TsString& name, int functionCode) {
    Functions& fs = functions();
    auto it = fs.find(name);
    if (it == fs.end() || it->second.code != functionCode) return 0;
    if (!it->second.module.equalsNoCase(callingModule())) return 0;
    fs.erase(it);
    return 1;
}

int tsedGetFunCode() {
    LispState& s = state();
    return s.invoking.empty() ? -1 : s.invoking.back();
}

int tsedRegFunc(TsLispHandler handler, int functionCode) {
    TsString module = callingModule();
    int found = 0;
    // Goes on after a match, because one module may give several names the same code. Only the
    // current drawing's table is touched.
    for (auto& [name, f] : functions()) {
        if (f.code == functionCode && f.module.equalsNoCase(module)) {
            f.handler = handler;
            found = 1;
        }
    }
    return found;
}

int tsedRetVoid() {
    state().returnedVoid = true;
    return 1;
}

bool tsedIsFunctionDefined(const TsString& name) { return functions().count(name) != 0; }

std::vector<TsString> tsedDefinedFunctions() {
    std::vector<TsString> names;
    for (auto& [name, f] : functions()) names.push_back(f.name);
    return names;
}

bool tsedInvokeFunction(const TsString& name) {
    LispState& s = state();
    Functions& fs = functions();
    auto it = fs.find(name);
    if (it == fs.end()) return false;
    // Works on a copy, since the handler may undefine or redefine this very function while it
    // runs.
    LispFunction f = it->second;
    s.invoking.push_back(f.code);
    s.returnedVoid = false;
    if (f.handler) {
        f.handler();
    } else if (TsRxDynamicLinker* linker = tsrxDynamicLinker()) {
        linker->sendMessage(f.module, kTsRxInvokeSubrMsg);
    }
    s.invoking.pop_back();
    return true;
}

bool tsedInvokeFunctionCode(const TsString& moduleFileName, int functionCode) {
    LispState& s = state();
    TsLispHandler handler = nullptr;
    // With no handler in the current drawing's table the message is still sent, even if the code
    // is not defined there.
    for (auto& [name, f] : functions())
        if (f.code == functionCode && f.module.equalsNoCase(moduleFileName)) handler = f.handler;
    s.invoking.push_back(functionCode);
    s.returnedVoid = false;
    bool delivered = true;
    if (handler) handler();
    else delivered = tsrxDynamicLinker() && tsrxDynamicLinker()->sendMessage(moduleFileName, kTsRxInvokeSubrMsg);
    s.invoking.pop_back();
    return delivered;
}

bool tsedIsLispActive() { return !state().invoking.empty(); }

void tsedRefuseDefun(const TsString& name) { state().refused.insert(name); }
void tsedClearRefusedDefuns() { state().refused.clear(); }
