/*
 * Keeps one process-wide insert record for a queued insertion to work on, and starts that
 * insertion through two replaceable callbacks.
 */
#include "tsblock/insert/pending_insert.h"

namespace {
TsInsertHandOver& handOver() {
    static TsInsertHandOver h;
    return h;
}
}  // namespace

TsBlockInsertData& pendingInsertData() {
    // Allocated once and not freed here, so it is still there during static destruction at exit.
    static auto* data = new TsBlockInsertData();
    return *data;
}

void setInsertHandOver(TsInsertHandOver h) { handOver() = std::move(h); }

bool runCommandLineInsert(const TsBlockInsertData& model) {
    pendingInsertData() = model;
    return handOver().sendInsertCommand ? handOver().sendInsertCommand() : true;
}

bool runModelessBlockInsert(TsBlockInsertData& model) {
    TsBlockInsertData& pending = pendingInsertData();
    pending = model;
    if (!handOver().modelessBlockInsert) return false;
    bool ok = handOver().modelessBlockInsert();
    // The handler reports into the pending copy, so its outcome is carried back to the caller's
    // model.
    model.errorCode = pending.errorCode;
    model.insertSucceeded = pending.insertSucceeded;
    return ok;
}

TsBlockInsertData* tsBlockPendingInsertData() { return &pendingInsertData(); }
