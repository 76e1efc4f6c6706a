#pragma once
// The drawing files an insertion reads. A paste inserts the clipboard's drawing like a block; while
// it runs the host reports the drawing the clipboard's objects were copied from. While -INSERT reads
// a drawing file to make a block of it, the host reports that file. Both are empty otherwise.

#include "host/base/tsstring.h"

TsString tsedGetInsertPasteSourceFilePath();
// Set by the paste for its duration (empty when it ends).
void tsedSetInsertPasteSourceFilePath(const TsString& path);

TsString tsedGetInsertInputSourceFilePath();
void tsedSetInsertInputSourceFilePath(const TsString& path);
