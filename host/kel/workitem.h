#pragma once
// Work items of the job engine's native client. The engine runs an item's activity in a console copy
// of the host and reports through the item's callbacks; a work item overrides the activity, the
// arguments and the callbacks it needs (a callback it does not need stays empty).

#include "host/base/tsstring.h"

#include <vector>

// One argument: its name; its kind, "value" (the text is the argument) or "url" (it names a file or a
// folder); its verb, "read" (input), "put" (output folder) or empty; and the text.
struct TsKelWorkItemArgument {
    TsString name;
    TsString kind;
    TsString verb;
    TsString value;
};

class TsKelNativeClientContext;

class TsKelWorkItem {
    // The base of the JSON lines the engine sends about the item: {"id":…,"activity":…}.
    virtual TsString generatePayload();
    friend class TsKelNativeClientContext;

public:
    virtual ~TsKelWorkItem();

    virtual TsString workItemId() const { return m_id; }
    virtual void setWorkItemId(const TsString& id) { m_id = id; }
    virtual TsString workItemTag() const { return m_tag; }
    virtual void setWorkItemTag(const TsString& tag) { m_tag = tag; }
    virtual int type() const { return m_type; }
    virtual void setType(int type) { m_type = type; }
    virtual int priority() const { return m_priority; }
    virtual void setPriority(int priority) { m_priority = priority; }
    virtual TsString payload() const { return m_payload; }
    virtual void setPayload(const TsString& payload) { m_payload = payload; }
    virtual int retryCount() const { return m_retries; }
    virtual void setRetryCount(int retries) { m_retries = retries; }

    // Each is given one JSON line {"data":{…}} (see clientcontext.h).
    virtual void onPending(const TsString& json) { (void)json; }
    virtual void onProgress(const TsString& json) { (void)json; }
    virtual void onSuccess(const TsString& json) { (void)json; }
    virtual void onFailure(const TsString& json) { (void)json; }
    virtual void onComplete() {}
    // The path the console announced, then its envelope {"data":{"name":…,"url":…[,"json":…]}}.
    virtual void onOutputFileReady(const TsString& path) { (void)path; }
    virtual void onOutputJsonReady(const TsString& envelope) { (void)envelope; }

    // The activity to run (a row of the activity table); empty for none.
    virtual TsString workItemActivityId() const { return TsString(); }
    virtual std::vector<TsKelWorkItemArgument> workItemArguments() const { return {}; }
    virtual int workItemVersion() const { return -1; }

private:
    TsString m_id;
    TsString m_tag;
    int m_type = 0;
    int m_priority = 0;
    TsString m_payload;
    int m_retries = 0;
};

class TsKelLocalWorkItem : public TsKelWorkItem {
public:
    TsKelLocalWorkItem() = default;
    ~TsKelLocalWorkItem() override;
};
