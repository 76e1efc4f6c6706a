#pragma once
// The host's idle processing: what runs while the host waits for the user. The shell makes one
// idle pass before it reads each command line; a test makes one by calling tsedRunIdle. Services
// that deliver work later (the web view's events, the job engine's polling) hang a handler here.

#include <cstddef>

class TsEdIdleHandler {
public:
    virtual ~TsEdIdleHandler() = default;
    virtual void onIdle() = 0;
};

// A handler is added once (null is ignored) and runs once per pass, in the order added. One added
// during a pass first runs in the next; one removed during a pass is not called again.
void tsedAddIdleHandler(TsEdIdleHandler* handler);
void tsedRemoveIdleHandler(const TsEdIdleHandler* handler);
bool tsedHasIdleHandler(const TsEdIdleHandler* handler);
size_t tsedIdleHandlerCount();

// One idle pass: the idle message of host/ed/onidle.h, which runs these handlers after the
// registered idle functions. A pass started from inside a handler does nothing: every handler has
// its turn once, and no handler runs inside itself.
void tsedRunIdle();
