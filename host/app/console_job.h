#pragma once
// The console's job role: "tscoreconsole --job [DRAWING]", as the job engine starts it; without a
// drawing the command runs on a new one.
//
// Line 1 of standard input is the command, each further line one answer as it stands (';' is not
// special). A print that begins with "!TSESAPI:" (an announcement) goes to descriptor 3, everything
// else, echoed answers included, to standard output, so no name the console prints or echoes can pose
// as a protocol line. One command runs; the exit status says what happened.

#include <string>

enum TsConsoleJobExit {
    kTsConsoleJobRan = 0,
    kTsConsoleJobNoDrawing = 2,
    kTsConsoleJobUnknownCommand = 3,
    kTsConsoleJobNoModule = 4,  // the module did not load, or descriptor 3 is not open
    kTsConsoleJobCommandFailed = 5,  // the command said it failed (tsHostCommandFailed)
};

int tsConsoleJobMain(const std::string& drawing);
