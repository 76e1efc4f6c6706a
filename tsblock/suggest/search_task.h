#pragma once
// What a caller implements to ask for a similar-block search. The module keeps only a plain
// pointer to the task: it never creates, copies or deletes one. The caller keeps it alive until
// onCompleted has been called or it aborted the search.

#include "host/base/tsstring.h"

class IBlockSearchTask {
public:
    // The caller's block-info JSON (the question); also the work item's id.
    virtual const TsString& blockInfoJsonPath() const = 0;
    // Where the job writes its result JSON.
    virtual const TsString& resultJsonPath() const = 0;
    // The caller's folder: the input lists and the job's report go there.
    virtual const TsString& workFolder() const = 0;
    // Called once when the job has finished; failed is false after success. The payload is the
    // engine's text for the item.
    virtual void onCompleted(bool failed, const TsString& payload) = 0;
    virtual ~IBlockSearchTask() = default;
};
