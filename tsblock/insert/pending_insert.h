#pragma once
// The pending insert data and the two hand-overs of a queued insertion. doInsert copies its model
// here and then either sends the host's insert command (the "-INSERT" route, runCommandLineInsert)
// or runs the "*ModelessBlockInsert" handler at once; the command-line insertion commands fill
// both hand-overs.

#include "tsblock/insert/insert_data.h"

#include <functional>

// The process-wide pending insert data, made on first use from the insert dialog record of the
// drawing current then.
TsBlockInsertData& pendingInsertData();

struct TsInsertHandOver {
    // Sends the host's insert command for the pending data; its answer is the route's.
    std::function<bool()> sendInsertCommand;
    // The "*ModelessBlockInsert" handler on the pending data: whether the block was inserted.
    std::function<bool()> modelessBlockInsert;
};
// Sets the hand-overs; an empty one is answered as below.
void setInsertHandOver(TsInsertHandOver handOver);

// The "-INSERT" route: the pending data := the model, then the host's insert command is sent.
// True when nothing sends it yet.
bool runCommandLineInsert(const TsBlockInsertData& model);
// The at-once route: the pending data := the model, then the "*ModelessBlockInsert" handler runs;
// the model takes back the pending data's code and result. False when there is no handler yet.
bool runModelessBlockInsert(TsBlockInsertData& model);

// The pending insert data for other modules, found by name.
extern "C" TsBlockInsertData* tsBlockPendingInsertData();
