#pragma once
// The host's clipboard: one drawing kept below the host's temporary path, with the name of the
// drawing its objects were copied from, shared by every copy of the host the user runs. COPYCLIP
// puts the selected objects there; PASTECLIP inserts them into the current drawing.

#include "host/db/database.h"

#include <memory>

// The clipboard's folder, made on first use; empty when the temporary path is not safe.
TsString tsapClipboardFolder();
// Puts a drawing on the clipboard (sourceDrawing may be empty: a drawing never saved). The
// drawing is written first and only then named as the clipboard's content, so a copy that fails
// or is killed leaves the earlier content. False with the reason when it cannot be written.
bool tsapClipboardPut(TsDbDatabase& content, const TsString& sourceDrawing, TsString& error);
// The clipboard's drawing, read into a database without a document, and its source drawing.
// False with the reason when the clipboard is empty or cannot be read.
bool tsapClipboardGet(std::unique_ptr<TsDbDatabase>& content, TsString& sourceDrawing, TsString& error);
