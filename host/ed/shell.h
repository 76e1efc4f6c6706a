#pragma once
// The host shell: start-up, the command loop and shut-down shared by tessaro and tscoreconsole.

#include "host/base/tsstring.h"
#include "host/rx/appservices.h"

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

private:
    bool m_started = false;
    bool m_quit = false;
};

TsHostShell& tsHostShell();
int tsHostMain(int argc, char** argv, TsHostRole role);
