#pragma once
// Environment settings: the process environment, read and written as host strings.

#include "host/base/tsstring.h"

// True when the setting exists; out holds its value.
bool tsPalGetEnv(const TsString& name, TsString& out);
TsString tsPalGetEnv(const TsString& name);
bool tsPalSetEnv(const TsString& name, const TsString& value);
bool tsPalUnsetEnv(const TsString& name);
