#pragma once
// The host shell: start-up, the command loop and shut-down shared by tessaro and tscoreconsole.

#include "host/base/tsstring.h"
#include "host/rx/appservices.h"

#include <memory>

class TsHostShell {
public:
    // Builds the host's services and commands; idempotent.
    void startup(TsHostRole role);
    // Closes every document and unloads every module (they receive their last messages).
    void shutdown();

    // Runs commands from the input until it ends or QUIT is given.
    void runCommandLoop();
    void requestQuit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }

    // Runs one line as the command line does: "(name)" calls a LISP function, else a command.
    int runLine(const TsString& line);

    // A command failed in a way that stops a script (see tsHostCommandFailed).
    void commandFailed(const TsString& why);
    // The exit code of the shell: 0, or 2 once a script stopped at a failed command.
    int exitCode() const { return m_exitCode; }
    // The line of the script being read (0 without a script).
    void setScriptLineCounter(std::shared_ptr<long> counter) { m_scriptLine = std::move(counter); }

private:
    bool m_started = false;
    bool m_quit = false;
    int m_exitCode = 0;
    bool m_failed = false;
    TsString m_failure;
    std::shared_ptr<long> m_scriptLine;
};

TsHostShell& tsHostShell();
int tsHostMain(int argc, char** argv, TsHostRole role);
