#pragma once
// Running one of the host's commands as a script gives it: its answers (";" between them) queued
// for the command line, what it printed returned, and no answer left over afterwards.

#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"

#include <gtest/gtest.h>

#include <string>

inline std::string tsTestRunCommand(const char16_t* command, const TsString& answers = TsString()) {
    TsEdInput::instance().clear();
    if (!answers.isEmpty()) TsEdInput::instance().pushLine(answers);
    TsOutputCapture out;
    tsedRunCommand(command);
    EXPECT_EQ(TsEdInput::instance().pending(), 0u) << TsString(command) << ": answers left over";
    TsEdInput::instance().clear();
    return out.utf8();
}
