/*
 * Holds two separate paths, one for a paste and one for -INSERT, which stay set until the caller
 * that set them stores an empty string.
 */
#include "host/ed/paste.h"

namespace {
TsString& pasteSource() {
    static auto* path = new TsString();
    return *path;
}
TsString& insertInputSource() {
    static auto* path = new TsString();
    return *path;
}
}  // namespace

TsString tsedGetInsertPasteSourceFilePath() { return pasteSource(); }

void tsedSetInsertPasteSourceFilePath(const TsString& path) { pasteSource() = path; }

TsString tsedGetInsertInputSourceFilePath() { return insertInputSource(); }

void tsedSetInsertInputSourceFilePath(const TsString& path) { insertInputSource() = path; }
