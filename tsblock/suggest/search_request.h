#pragma once
// Similar-block search requests: a caller's task becomes a work item of the job engine (activity
// "Tessaro.BlockSuggestion+prod"), and the task is called back once when the engine reports success
// or failure. The plain request looks for the block encodings beside each library drawing, the
// local-cache request in the block index cache, and afterwards writes the drawings' paths into the
// result.

#include "host/kel/workitem.h"
#include "tsblock/suggest/search_files.h"

#include <list>
#include <memory>

class IBlockSearchTask;

class TsBlockSearchRequest : public TsKelLocalWorkItem, public std::enable_shared_from_this<TsBlockSearchRequest> {
public:
    explicit TsBlockSearchRequest(IBlockSearchTask* task);
    ~TsBlockSearchRequest() override;

    void onSuccess(const TsString& payload) override;
    void onFailure(const TsString& payload) override;
    TsString workItemActivityId() const override;
    std::vector<TsKelWorkItemArgument> workItemArguments() const override;

    // Status 7: the job succeeded; 9: it failed.
    virtual void completeSearch(int status, const TsString& payload);
    virtual void reserved() {}
    // Writes the file list into the task's work folder; its path, or empty on failure.
    virtual TsString prepareInputFiles() const;
    virtual void run();
    virtual void cancel();

    IBlockSearchTask* task() const { return m_task; }
    // True once the engine reported the job's end to the request.
    bool isCompleted() const { return m_completed; }

    static constexpr int kSucceeded = 7;
    static constexpr int kFailed = 9;

protected:
    // Calls the task (the work folder taken before, nothing of it read after) and copies the report.
    void finish(int status, const TsString& payload);
    IBlockSearchTask* m_task;

private:
    bool m_completed = false;
};

class TsBlockSearchRequest2 : public TsBlockSearchRequest {
public:
    TsBlockSearchRequest2(IBlockSearchTask* task, const TsString& cacheRoot);
    ~TsBlockSearchRequest2() override;

    void completeSearch(int status, const TsString& payload) override;
    TsString prepareInputFiles() const override;
    void run() override;
    void cancel() override;

    const TsString& cacheRoot() const { return m_cacheRoot; }
    const TsBlockSearchDrawingMap& drawingMap() const { return m_drawings; }

private:
    TsString m_cacheRoot;
    TsBlockSearchDrawingMap m_drawings;
};

// Every request from its start until an abort removes it, in the order started.
std::list<std::shared_ptr<TsBlockSearchRequest>>& blockSearchRequests();

extern "C" {
// False for a null task; otherwise the request is submitted and true.
bool searchSimilarBlockInLibrary(IBlockSearchTask* task);
// Cancels and drops the task's request (a pending one before a completed one); false when it
// has none.
bool abortSimilarBlockSearchInLibrary(IBlockSearchTask* task);
// Submits the placeholder item ("dummyWorkItem") so that the local job server runs; the
// argument is not read.
void ensureLocalServerStarted(int unused);
}
// The placeholder item, null before the first call of ensureLocalServerStarted.
std::shared_ptr<TsKelLocalWorkItem> localServerPlaceholderItem();
