#pragma once
// The host's idle messages and the waits that deliver them. An idle message runs every registered
// handler once; the shell delivers one before each script line and whenever it waits (for standard
// input, or for the job engine to finish), sleeping in poll(2) on what the wait sources name.

#include <poll.h>

#include <cstddef>
#include <vector>

using TsEdOnIdleMsgFn = void (*)();

// A function is registered once: false for null or one already registered.
bool tsedRegisterOnIdleWinMsg(TsEdOnIdleMsgFn fn);
// False when it was not registered. Safe during an idle message: a removed handler is not called.
bool tsedRemoveOnIdleWinMsg(TsEdOnIdleMsgFn fn);
bool tsedIsOnIdleWinMsgRegistered(TsEdOnIdleMsgFn fn);
std::size_t tsedOnIdleWinMsgCount();

// One idle message: each handler registered when it starts runs once, in the order registered, unless
// it was removed meanwhile; then the handler objects of host/ed/idle.h have their turn. A message asked for from inside a handler is not delivered: no handler
// runs inside itself.
void tsedDeliverIdleMessage();

// What an idle message serves and the host may wait for (the job engine): the descriptors whose
// readiness means work for an idle message (a source may shorten the wait's timeout, to 0 when it
// has work at hand), and whether work is outstanding.
class TsEdIdleWaitSource {
public:
    virtual ~TsEdIdleWaitSource() = default;
    virtual void addPollDescriptors(std::vector<pollfd>& fds, int& timeoutMs) = 0;
    virtual bool hasIdleWork() const = 0;
};
void tsedAddIdleWaitSource(TsEdIdleWaitSource* source);
void tsedRemoveIdleWaitSource(TsEdIdleWaitSource* source);
bool tsedHasIdleWork();

// Sleeps in poll(2) on fd (when not negative) and the wait sources' descriptors until one is ready
// or timeoutMs passed (at most 100), then delivers one idle message. True when fd is ready to read
// (or at its end, or invalid: a read then says which).
inline constexpr int kTsEdIdleWaitMs = 100;
bool tsedWaitForIdle(int fd, int timeoutMs = kTsEdIdleWaitMs);
// Waits so until no wait source has work left, or no idle handler is left that could serve it.
void tsedWaitWhileIdleWork();
