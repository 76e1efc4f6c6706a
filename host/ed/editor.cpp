/*
 * Runs the commands and LISP functions typed by the user and tells the reactors how each one went.
 * runCommand stacks a name, a cancel flag and a version for each running command, while runLisp
 * stacks a cancel flag only. The input functions report a cancel through noteCancel, and the flag
 * it sets decides the closing notice and a command's result. A typed name that is no command but a
 * system variable leads to a question for its new value instead. The free functions find the
 * editor through the system registry.
 */
#include "host/ed/editor.h"

#include "host/base/resultcodes.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/rx/command.h"
#include "host/rx/lisp.h"
#include "host/rx/sysvar.h"

#include <algorithm>
#include <exception>

TS_RX_DEFINE_MEMBERS(TsEditor, TsRxObject)

namespace {

// The text is for display only: %g shows six significant digits, so 1234567.0 appears as
// 1.23457e+06. Enter still keeps the exact value, since nothing is parsed back from this text.
TsString valueText(const TsVarValue& v) {
    switch (v.type) {
        case TsVarType::Short:
        case TsVarType::Long: return TsString::format(u"%lld", v.integer);
        case TsVarType::Real: return TsString::format(u"%g", v.real);
        case TsVarType::Point: return TsString::format(u"%g,%g,%g", v.point[0], v.point[1], v.point[2]);
        default: return TsString(u"\"") + v.text + u"\"";
    }
}

// A system variable's name typed as a command asks for its new value (Enter keeps it).
int setVariableFromInput(TsRxVariable* variable) {
    TsVarValue current;
    variable->getValue(current);
    TsString answer;
    TsString prompt = TsString::format(u"\nEnter new value for %s <%s>: ", variable->name().toUpper(), valueText(current));
    if (tsedGetString(current.type == TsVarType::String ? 1 : 0, prompt, answer) != TsRt::Normal) return TsRt::Cancel;
    // Blanks alone count as Enter, for a string variable too, so a string cannot be emptied from
    // this prompt.
    if (answer.trimmed().isEmpty()) return TsRt::Normal;
    TsVarValue value = current;
    bool parsed = true;
    long long n = 0;
    switch (current.type) {
        case TsVarType::Short:
        case TsVarType::Long:
            parsed = answer.trimmed().toInt(n);
            value.integer = n;
            break;
        case TsVarType::Real: parsed = answer.trimmed().toDouble(value.real); break;
        case TsVarType::Point: {
            std::vector<TsString> parts = answer.trimmed().split(u',');
            parsed = parts.size() >= 2 && parts.size() <= 3;
            // Two or three coordinates are accepted and a missing third becomes 0: "3,4" gives
            // 3,4,0, while "3" and "1,2,3,4" are refused. The loop stops at the first part that is
            // not a number.
            for (size_t i = 0; parsed && i < 3; ++i)
                parsed = i < parts.size() ? parts[i].trimmed().toDouble(value.point[i]) : ((value.point[i] = 0), true);
            break;
        }
        // The answer is stored untrimmed, so blanks at either end of a string value are kept.
        default: value.text = answer; break;
    }
    TsString veto;
    // setValue is called only for an answer that parsed, so the veto text stays empty when the
    // parsing failed.
    if (!parsed || variable->setValue(value, &veto) != Tsro::eOk) {
        tsutPrintf(u"\n%s cannot take the value \"%s\"%s%s.", variable->name().toUpper(), answer.trimmed(),
                   veto.isEmpty() ? u"" : u": ", veto);
        return TsRt::Error;
    }
    return TsRt::Normal;
}

}  // namespace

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

int tsedInitCommandVersion(int version) {
    if (TsEditor* editor = tsedEditor()) editor->initCommandVersion(version);
    return TsRt::Normal;
}

int tsedGetCommandVersion() {
    TsEditor* editor = tsedEditor();
    return editor ? editor->commandVersion() : 1;
}

void TsEditor::addReactor(TsEditorReactor* reactor) { m_reactors.add(reactor); }

void TsEditor::removeReactor(TsEditorReactor* reactor) {
    m_reactors.remove(reactor);
}

bool TsEditor::hasReactor(const TsEditorReactor* reactor) const {
    return m_reactors.has(reactor);
}

// Marks only the innermost running command or LISP call; the ones around it keep their own flags
// and do not end cancelled because of it.
void TsEditor::noteCancel() {
    if (!m_cancelled.empty()) m_cancelled.back() = true;
}

int TsEditor::runCommand(const TsString& typedName) {
    TsString name = typedName.trimmed();
    bool global = false;
    // The prefixes may come in either order: "_.line" and "._line" both leave "line" with the
    // global lookup chosen.
    while (!name.isEmpty() && (name[0] == u'_' || name[0] == u'.')) {
        if (name[0] == u'_') global = true;
        name = name.mid(1);
    }
    TsEdCommandStack* stack = tsedRegCmds();
    TsEdCommand* cmd = nullptr;
    if (stack && !name.isEmpty()) cmd = global ? stack->lookupGlobalCmd(name) : stack->lookupCmd(name);
    if (!cmd) {
        TsRxVariablesDictionary* variables = TsRxVariablesDictionary::get();
        // This path returns before anything is stacked, so setting a variable gives no start or
        // end notice, does not change the command depth and leaves a requested version for the
        // next command.
        if (TsRxVariable* variable = variables && !name.isEmpty() ? variables->getVariable(name) : nullptr)
            return setVariableFromInput(variable);
        tsutPrintf(u"\nUnknown command \"%s\".", name.toUpper());
        forEachReactor([&](TsEditorReactor* r) { r->unknownCommand(typedName); });
        return TsRt::Error;
    }
    const TsString globalName = cmd->globalName();
    TsRxFunctionPtr function = cmd->function();
    m_active.push_back(globalName);
    m_cancelled.push_back(false);
    // The requested version is reset before the reactors and the function run, so it cannot leak
    // into a nested command. After a request for 3 this command runs at 3, and one it starts runs
    // at 1 unless it asks again.
    m_versions.push_back(m_nextVersion);
    m_nextVersion = 1;
    forEachReactor([&](TsEditorReactor* r) { r->commandWillStart(globalName); });
    bool failed = false;
    // No exception from the command passes this point, so the closing notice is sent and the
    // stacks are popped after a failure too.
    try {
        function();
    } catch (const std::exception& e) {
        failed = true;
        tsutPrintf(u"\n%s failed: %s", globalName, e.what());
    } catch (...) {
        failed = true;
        tsutPrintf(u"\n%s failed.", globalName);
    }
    // Commands and LISP calls nested in this one have popped their flags by now, so the last flag
    // is this command's own. A failure outranks a cancel.
    bool cancelled = m_cancelled.back();
    int result = failed ? TsRt::Error : (cancelled ? TsRt::Cancel : TsRt::Normal);
    // Reactors hear the end while the command still counts as active, at its own depth.
    if (failed) forEachReactor([&](TsEditorReactor* r) { r->commandFailed(globalName); });
    else if (cancelled) forEachReactor([&](TsEditorReactor* r) { r->commandCancelled(globalName); });
    else forEachReactor([&](TsEditorReactor* r) { r->commandEnded(globalName); });
    m_active.pop_back();
    m_cancelled.pop_back();
    m_versions.pop_back();
    return result;
}

// True means that the function was defined, even if it then failed or was cancelled. No name is
// stacked, so a LISP call does not count in commandDepth.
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
    // There is no separate notice for a failed LISP call; reactors hear an error as a cancel.
    bool cancelled = failed || m_cancelled.back();
    m_cancelled.pop_back();
    if (cancelled) forEachReactor([&](TsEditorReactor* r) { r->lispCancelled(); });
    else forEachReactor([&](TsEditorReactor* r) { r->lispEnded(); });
    return true;
}

// This and the other fire methods only pass a notice on. The editor keeps no state for them, so
// pairing a begin with its end is up to the caller.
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
