#pragma once
// The host's environment settings: values kept below the current profile's key "General" in the
// settings store. A setting the store does not have is taken from the process environment.

#include "host/base/tsstring.h"

#include <vector>

// TsRt::Normal with the value; TsRt::Error when there is no such setting.
int tsedGetEnv(const TsString& name, TsString& value);
// Writes the setting into the store: TsRt::Normal, or TsRt::Error when it cannot be written.
int tsedSetEnv(const TsString& name, const TsString& value);

// Non-fatal errors of the core the host was told of (a message's number, for the error report
// the host sends), oldest first.
void tsedLogNonFatalCoreErrorHelper(int messageId);
const std::vector<int>& tsedNonFatalCoreErrors();
