#pragma once
// The drawing file a paste takes its objects from. A paste inserts the clipboard's drawing like a
// block; while it runs the host reports the file, and an empty text otherwise.

#include "host/base/tsstring.h"

TsString tsedGetInsertPasteSourceFilePath();
// Set by the paste for its duration (empty when it ends).
void tsedSetInsertPasteSourceFilePath(const TsString& path);
