#pragma once
// Modeless HTML windows of the host. This host shows no page: a window is a counted record of what
// it was asked to show, and the shell prints the page's path so that the user can open it; the
// record lives until tsuiDestroyWindow ends it. Modules find tsedShowHTMLModelessWindow by name
// among the host program's exports (TsRxDynamicLinker::getHostProgramSymbol).

#include "host/base/tsstring.h"

struct TsUiWindowRecord {
    void* parent = nullptr;
    TsString path;
    int flags = 0;
};

extern "C" {
// Opens a window on the page at path (UTF-16, NUL-ended); the window, never null.
void* tsedShowHTMLModelessWindow(void* parent, const char16_t* path, int flags);
// Ends a window the host opened; anything else (a window ended before, null) is left alone.
void tsuiDestroyWindow(void* window);
}

using TsShowHtmlModelessWindowFn = void* (*)(void* parent, const char16_t* path, int flags);

// Windows open now, and the record of one (null when it is not open).
int tsuiOpenWindowCount();
const TsUiWindowRecord* tsuiFindWindow(const void* window);
