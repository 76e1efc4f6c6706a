/*
 * Keeps two file-wide counters: open levels, never below zero, and begins, which only grow.
 */
#include "host/ed/waitcursor.h"

namespace {
int gDepth = 0;
long gBegins = 0;
}  // namespace

void tsedBeginWaitCursor() {
    ++gDepth;
    ++gBegins;
}

void tsedEndWaitCursor() {
    if (gDepth > 0) --gDepth;
}

int tsedWaitCursorDepth() { return gDepth; }
long tsedWaitCursorBegins() { return gBegins; }
