#include "host/ed/editor.h"

#include "host/base/resultcodes.h"
#include "host/ed/print.h"
#include "host/rx/command.h"
#include "host/rx/lisp.h"

#include <algorithm>
#include <exception>

TS_RX_DEFINE_MEMBERS(TsEditor, TsRxObject)

TsEditor* tsedEditor() { return TsEditor::cast(tsrxSysRegistry()->at(TsRxSysNames::Editor)); }

int tsedRunCommand(const TsString& typedName) { return tsedEditor()->runCommand(typedName); }

int tsedGetCommandNestedDepth() {
    TsEditor* editor = tsedEditor();
    return editor && editor->commandDepth() > 0 ? editor->commandDepth() : 0;
}

bool tsedCommandActive() {
    TsEditor* editor = tsedEditor();
    return editor && editor->commandDepth() >= 0;
}

void TsEditor::addReactor(TsEditorReactor* reactor) { m_reactors.add(reactor); }

void TsEditor::removeReactor(TsEditorReactor* reactor) {
    m_reactors.remove(reactor);
}

bool TsEditor::hasReactor(const TsEditorReactor* reactor) const {
    return m_reactors.has(reactor);
}

void TsEditor::noteCancel() {
    if (!m_cancelled.empty()) m_cancelled.back() = true;
}

int TsEditor::runCommand(const TsString& typedName) {
    TsString name = typedName.trimmed();
    bool global = false;
    while (!name.isEmpty() && (name[0] == u'_' || name[0] == u'.')) {
        if (name[0] == u'_') global = true;
        name = name.mid(1);
    }
    TsEdCommandStack* stack = tsedRegCmds();
    TsEdCommand* cmd = nullptr;
    if (stack && !name.isEmpty()) cmd = global ? stack->lookupGlobalCmd(name) : stack->lookupCmd(name);
    if (!cmd) {
        tsutPrintf(u"\nUnknown command \"%s\".", name.toUpper());
        forEachReactor([&](TsEditorReactor* r) { r->unknownCommand(typedName); });
        return TsRt::Error;
    }
    const TsString globalName = cmd->globalName();
    TsRxFunctionPtr function = cmd->function();
    m_active.push_back(globalName);
    m_cancelled.push_back(false);
    forEachReactor([&](TsEditorReactor* r) { r->commandWillStart(globalName); });
    bool failed = false;
    try {
        function();
    } catch (const std::exception& e) {
        failed = true;
        tsutPrintf(u"\n%s failed: %s", globalName, e.what());
    } catch (...) {
        failed = true;
        tsutPrintf(u"\n%s failed.", globalName);
    }
    bool cancelled = m_cancelled.back();
    int result = failed ? TsRt::Error : (cancelled ? TsRt::Cancel : TsRt::Normal);
    // Reactors hear the end while the command still counts as active, at its own depth.
    if (failed) forEachReactor([&](TsEditorReactor* r) { r->commandFailed(globalName); });
    else if (cancelled) forEachReactor([&](TsEditorReactor* r) { r->commandCancelled(globalName); });
    else forEachReactor([&](TsEditorReactor* r) { r->commandEnded(globalName); });
    m_active.pop_back();
    m_cancelled.pop_back();
    return result;
}

bool TsEditor::runLisp(const TsString& functionName) {
    if (!tsedIsFunctionDefined(functionName)) return false;
    m_cancelled.push_back(false);
    forEachReactor([&](TsEditorReactor* r) { r->lispWillStart(functionName); });
    bool failed = false;
    try {
        tsedInvokeFunction(functionName);
    } catch (const std::exception& e) {
        failed = true;
        tsutPrintf(u"\n; error: %s", e.what());
    } catch (...) {
        failed = true;
        tsutPrintf(u"\n; error: %s failed", functionName);
    }
    bool cancelled = failed || m_cancelled.back();
    m_cancelled.pop_back();
    if (cancelled) forEachReactor([&](TsEditorReactor* r) { r->lispCancelled(); });
    else forEachReactor([&](TsEditorReactor* r) { r->lispEnded(); });
    return true;
}

void TsEditor::fireBeginDwgOpen(const TsString& fileName) {
    forEachReactor([&](TsEditorReactor* r) { r->beginDwgOpen(fileName); });
}

void TsEditor::fireEndDwgOpen(const TsString& fileName) {
    forEachReactor([&](TsEditorReactor* r) { r->endDwgOpen(fileName); });
}

void TsEditor::fireBeginDxfIn(const TsString& fileName) {
    forEachReactor([&](TsEditorReactor* r) { r->beginDxfIn(fileName); });
}

void TsEditor::fireDxfInComplete() { forEachReactor([](TsEditorReactor* r) { r->dxfInComplete(); }); }

void TsEditor::fireAbortDxfIn() { forEachReactor([](TsEditorReactor* r) { r->abortDxfIn(); }); }

void TsEditor::fireBeginQuit() { forEachReactor([](TsEditorReactor* r) { r->beginQuit(); }); }
