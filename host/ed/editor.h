#pragma once
// The editor ("TsEditor"): runs commands from the command stack and LISP expressions from the
// command line, and tells its reactors when each starts and how it ends. Commands may run inside
// commands; the outermost has depth 0.

#include "host/base/reactor_list.h"
#include "host/rx/dictionary.h"

#include <vector>

class TsEditorReactor {
public:
    virtual ~TsEditorReactor() = default;
    virtual void commandWillStart(const TsString& globalName) { (void)globalName; }
    virtual void commandEnded(const TsString& globalName) { (void)globalName; }
    virtual void commandCancelled(const TsString& globalName) { (void)globalName; }
    virtual void commandFailed(const TsString& globalName) { (void)globalName; }
    virtual void lispWillStart(const TsString& expression) { (void)expression; }
    virtual void lispEnded() {}
    virtual void lispCancelled() {}
    virtual void unknownCommand(const TsString& typedName) { (void)typedName; }
    // A drawing file is opened as a document; the end comes whether or not it opened.
    virtual void beginDwgOpen(const TsString& fileName) { (void)fileName; }
    virtual void endDwgOpen(const TsString& fileName) { (void)fileName; }
    // A DXF file is read into a document: complete when it was read, aborted when it was not.
    virtual void beginDxfIn(const TsString& fileName) { (void)fileName; }
    virtual void dxfInComplete() {}
    virtual void abortDxfIn() {}
    // The host is about to end (QUIT, or the end of its input), before its documents close.
    virtual void beginQuit() {}
};

class TsEditor : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsEditor)
public:
    void addReactor(TsEditorReactor* reactor);
    void removeReactor(TsEditorReactor* reactor);
    bool hasReactor(const TsEditorReactor* reactor) const;
    size_t reactorCount() const { return m_reactors.size(); }

    // Runs a command as typed: a leading '_' asks for the global name, a leading '.' for the
    // command as registered first; local names are looked up before global ones.
    // TsRt::Normal when it ran to its end, TsRt::Cancel when input was cancelled during it,
    // TsRt::Error when it is unknown or failed.
    int runCommand(const TsString& typedName);

    // Evaluates a LISP call typed on the command line, "(name)" without its parentheses; false
    // when no such function is defined. Reactors hear it start and end (cancelled when input was
    // cancelled during it).
    bool runLisp(const TsString& functionName);

    // Depth of the running command: -1 when none runs, 0 for the outermost.
    int commandDepth() const { return static_cast<int>(m_active.size()) - 1; }
    // Global names of the running commands, outermost first.
    const std::vector<TsString>& activeCommands() const { return m_active; }
    TsString outermostCommand() const { return m_active.empty() ? TsString() : m_active.front(); }

    // Called by the input functions when the user cancels, so that the command ends cancelled.
    void noteCancel();

    // Notices of the document manager and the shell.
    void fireBeginDwgOpen(const TsString& fileName);
    void fireEndDwgOpen(const TsString& fileName);
    void fireBeginDxfIn(const TsString& fileName);
    void fireDxfInComplete();
    void fireAbortDxfIn();
    void fireBeginQuit();
    // The version the next command that starts runs at (it is used up then); 1 unless asked.
    void initCommandVersion(int version) { m_nextVersion = version; }
    // The version of the running command (1 when none runs).
    int commandVersion() const { return m_versions.empty() ? 1 : m_versions.back(); }

protected:
    template <class F>
    void forEachReactor(F f) {
        m_reactors.forEach(f);
    }

private:
    TsReactorList<TsEditorReactor> m_reactors;
    std::vector<TsString> m_active;
    std::vector<bool> m_cancelled;
    std::vector<int> m_versions;
    int m_nextVersion = 1;
};

TsEditor* tsedEditor();
int tsedRunCommand(const TsString& typedName);
// Nesting depth of the running command: 0 for the outermost, and 0 when none runs.
int tsedGetCommandNestedDepth();
// Whether a command is running.
bool tsedCommandActive();
// The version the next command runs at (commands that offer several behaviours read it); TsRt::Normal.
int tsedInitCommandVersion(int version);
int tsedGetCommandVersion();
