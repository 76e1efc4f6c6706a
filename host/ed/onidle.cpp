#include "host/ed/onidle.h"

#include "host/base/reactor_list.h"

#include <algorithm>
#include <cerrno>

namespace {

std::vector<TsEdOnIdleMsgFn>& handlers() {
    static auto* list = new std::vector<TsEdOnIdleMsgFn>();
    return *list;
}

TsReactorList<TsEdIdleWaitSource>& waitSources() {
    static auto* list = new TsReactorList<TsEdIdleWaitSource>();
    return *list;
}

bool gDelivering = false;

}  // namespace

void tsedRunIdleHandlers();  // host/ed/idle.cpp: the handler objects' turn in each idle message

bool tsedRegisterOnIdleWinMsg(TsEdOnIdleMsgFn fn) {
    if (!fn || tsedIsOnIdleWinMsgRegistered(fn)) return false;
    handlers().push_back(fn);
    return true;
}

bool tsedRemoveOnIdleWinMsg(TsEdOnIdleMsgFn fn) { return std::erase(handlers(), fn) > 0; }

bool tsedIsOnIdleWinMsgRegistered(TsEdOnIdleMsgFn fn) {
    return fn && std::find(handlers().begin(), handlers().end(), fn) != handlers().end();
}

std::size_t tsedOnIdleWinMsgCount() { return handlers().size(); }

void tsedDeliverIdleMessage() {
    if (gDelivering) return;
    gDelivering = true;
    struct End {
        ~End() { gDelivering = false; }
    } end;
    // Over a copy: a handler may register or remove handlers, itself included.
    const std::vector<TsEdOnIdleMsgFn> pass = handlers();
    for (TsEdOnIdleMsgFn fn : pass)
        if (tsedIsOnIdleWinMsgRegistered(fn)) fn();
    tsedRunIdleHandlers();
}

void tsedAddIdleWaitSource(TsEdIdleWaitSource* source) { waitSources().add(source); }
void tsedRemoveIdleWaitSource(TsEdIdleWaitSource* source) { waitSources().remove(source); }

bool tsedHasIdleWork() {
    bool work = false;
    waitSources().forEach([&](TsEdIdleWaitSource* s) { work = work || s->hasIdleWork(); });
    return work;
}

bool tsedWaitForIdle(int fd, int timeoutMs) {
    std::vector<pollfd> fds;
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
    int timeout = std::clamp(timeoutMs, 0, kTsEdIdleWaitMs);
    // Inside a handler no idle message can be delivered: the sources' descriptors would stay ready
    // and the wait would spin, so it waits on fd alone.
    if (!gDelivering) waitSources().forEach([&](TsEdIdleWaitSource* s) { s->addPollDescriptors(fds, timeout); });
    timeout = std::clamp(timeout, 0, kTsEdIdleWaitMs);
    int n = ::poll(fds.data(), fds.size(), timeout);
    bool ready = fd >= 0 && n > 0 && fds[0].revents != 0;
    if (n < 0 && errno != EINTR && fd >= 0) ready = true;  // let the read tell what is wrong
    tsedDeliverIdleMessage();
    return ready;
}

void tsedWaitWhileIdleWork() {
    // Inside a handler no idle message is delivered, so waiting there would never end.
    while (!gDelivering && tsedHasIdleWork() && tsedOnIdleWinMsgCount() > 0) tsedWaitForIdle(-1);
}
