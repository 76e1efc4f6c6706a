#pragma once
// The activities the job engine can run: each is a console command of the host, the argument that
// names the drawing the console opens (none: the console starts on a new drawing), and the arguments
// that answer the command's prompts, in order.

#include "host/base/tsstring.h"

#include <optional>
#include <vector>

struct TsKelActivity {
    TsString id;
    TsString command;
    TsString drawingArgument;
    std::vector<TsString> answerArguments;
};

// The row of that id (compared exactly), if any.
std::optional<TsKelActivity> tsKelFindActivity(const TsString& id);
// Adds a row, or replaces the row of the same id (a service that brings its own activity, a test).
void tsKelAddActivity(const TsKelActivity& activity);
bool tsKelRemoveActivity(const TsString& id);
