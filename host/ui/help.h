#pragma once
// The host's help: shows a topic of a help file. This host has no help viewer; it prints the topic
// on the command line and keeps a record of every topic it was asked to show.

#include "host/base/tsstring.h"

#include <vector>

struct TsHostHelpRecord {
    TsString helpFile;  // empty: the host's own help
    TsString topic;
    int command = 0;
};

// Shows a topic (command 0 shows it; other commands are the callers' own); TsRt::Normal.
int tsedHelp(const TsString& helpFile, const TsString& topic, int command = 0);

// The topics shown, oldest first.
const std::vector<TsHostHelpRecord>& tsHostHelpRecords();
void tsHostClearHelpRecords();
