#pragma once
#include "host/base/tsstring.h"

int tsPalProcessId();
// Full path of the running executable.
TsString tsPalExecutablePath();
