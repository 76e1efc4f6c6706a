#pragma once
// The job engine's native client: the local job server, in process and driven by polling (no
// threads). A submitted work item is queued; at most maxChildren() run at once, each as a console copy
// of the host ("tscoreconsole --job DRAWING") that reads the activity's command and answers on its
// standard input and announces outputs on descriptor 3. Everything the engine reports arrives from
// within poll(): onPending when an item is queued, onProgress with the child's pid when it starts,
// the envelope of each announced output, then onSuccess (exit status 0, no cut protocol line) or
// onFailure, and onComplete. Each is one JSON line {"data":{"id","activity","drawing",…}}; the
// completion adds "state", "reason", "consoleLog" (the tail of the console's output) and "reportUrl"
// (the job folder, removed after the last callback). A cancelled item hears nothing more.
//
// Settings: TESSARO_JOB_CHILDREN (default: the processors, at most 8), TESSARO_JOB_TIMEOUT seconds
// (default 300; then SIGTERM, SIGKILL 2 s later), read when a context is made; setters override them.

#include "host/base/tsstring.h"
#include "host/kel/workitem.h"

#include <cstdint>
#include <memory>
#include <vector>

class IKelNativeClientContext;

class IPollingStrategy {
public:
    virtual void start(IKelNativeClientContext* context) = 0;
    virtual void stop(IKelNativeClientContext* context) = 0;
    virtual ~IPollingStrategy() = default;
};

class IKelNativeClientContext {
public:
    // Results are for the engine's own callers; the module ignores them.
    virtual bool submitWorkItem(const std::shared_ptr<TsKelWorkItem>& item) = 0;
    virtual bool cancelWorkItem(const std::shared_ptr<TsKelWorkItem>& item) = 0;
    virtual bool hasPendingWork() const = 0;
    virtual void poll(IKelNativeClientContext* context) = 0;
    virtual ~IKelNativeClientContext() = default;
};

class TsKelNativeClientContext : public IKelNativeClientContext {
public:
    TsKelNativeClientContext();
    // Ends every child (SIGKILL, reaped) and removes the job folders; calls no item and no strategy.
    ~TsKelNativeClientContext() override;
    TsKelNativeClientContext(const TsKelNativeClientContext&) = delete;
    TsKelNativeClientContext& operator=(const TsKelNativeClientContext&) = delete;

    // Queues the item; an item already held (queued or running) changes nothing (false). The
    // engine keeps the pointer until the item's last callback or its cancellation; a non-owning
    // pointer is the caller's to keep alive until then. The first job starts the polling strategy.
    bool submitWorkItem(const std::shared_ptr<TsKelWorkItem>& item) override;
    // Drops a queued item, or ends its child. After it returns (even from inside one of the item's
    // callbacks) the item hears nothing and its pointer is not used again. False when not held.
    bool cancelWorkItem(const std::shared_ptr<TsKelWorkItem>& item) override;
    bool hasPendingWork() const override;
    // Reads the children's output, answers their announcements, starts queued jobs, finishes ended
    // ones; after the last job it stops the polling strategy. A poll from inside a callback does nothing.
    void poll(IKelNativeClientContext* context) override;

    void setPollingStrategy(std::shared_ptr<IPollingStrategy> strategy);
    std::shared_ptr<IPollingStrategy> pollingStrategy() const;

    void setMaxChildren(int count);  // at least 1
    int maxChildren() const;
    void setTimeLimitMilliseconds(std::int64_t ms);  // above 0
    std::int64_t timeLimitMilliseconds() const;
    // The console program; by default "tscoreconsole" beside the running executable.
    void setConsolePath(const TsString& path);
    TsString consolePath() const;

    std::size_t jobCount() const;        // queued and running (a cancelled child until it is reaped)
    std::size_t queuedJobCount() const;
    std::size_t runningJobCount() const;
    std::vector<int> childProcessIds() const;  // of the running children, in start order

    // The folder below which each job gets its own: "<temp>/.kel.local.jobsroot/BlockResults/<pid>".
    static TsString jobsFolder();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Waits, serving idle messages, until no context holds a job (the shell's JOBWAIT).
void tsKelWaitForJobs();
