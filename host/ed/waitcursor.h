#pragma once
// The wait cursor: shown while a long operation runs. This host draws no cursor; it keeps the
// balanced count of begins and ends, so that callers can be seen to end what they began.

// Shows the wait cursor (one more level).
void tsedBeginWaitCursor();
// Ends one level; the cursor goes when none is left. An end without a begin does nothing.
void tsedEndWaitCursor();
// Levels open now, and begins ever made.
int tsedWaitCursorDepth();
long tsedWaitCursorBegins();

// The wait cursor for a scope.
class TsEdWaitCursor {
public:
    TsEdWaitCursor() { tsedBeginWaitCursor(); }
    ~TsEdWaitCursor() { tsedEndWaitCursor(); }
    TsEdWaitCursor(const TsEdWaitCursor&) = delete;
    TsEdWaitCursor& operator=(const TsEdWaitCursor&) = delete;
};
