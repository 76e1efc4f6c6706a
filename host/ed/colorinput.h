#pragma once
// The command line's colour prompt: a colour as tsCmParseColor reads it (host/db/cmcolor.h).

#include "host/db/cmcolor.h"

// TsRt::Normal with the colour (an empty answer keeps the colour given); TsRt::Cancel. An answer
// that is no colour says why and is asked again. allowMeta allows ByLayer and ByBlock.
int tsedGetColor(const TsString& prompt, TsCmColor& color, bool allowMeta = true);
