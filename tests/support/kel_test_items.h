#pragma once
// Work items that record what the job engine tells them, and helpers to run jobs to their end.

#include "host/kel/clientcontext.h"

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TsTestJobEvent {
    std::string kind;  // pending, progress, success, failure, complete, file, json
    std::string text;  // the callback's text
    Json::Value json;  // parsed, for the JSON texts
};

class TsTestWorkItem : public TsKelLocalWorkItem {
public:
    TsTestWorkItem(const TsString& activity, std::vector<TsKelWorkItemArgument> args, const TsString& id = TsString());

    TsString workItemActivityId() const override { return m_activity; }
    std::vector<TsKelWorkItemArgument> workItemArguments() const override { return m_args; }
    void onPending(const TsString& json) override { record("pending", json); }
    void onProgress(const TsString& json) override { record("progress", json); }
    void onSuccess(const TsString& json) override { record("success", json); }
    void onFailure(const TsString& json) override { record("failure", json); }
    void onComplete() override { record("complete", TsString()); }
    void onOutputFileReady(const TsString& path) override { record("file", path); }
    void onOutputJsonReady(const TsString& envelope) override { record("json", envelope); }

    std::vector<TsTestJobEvent> events;
    // Called after each event is recorded (the test may cancel, kill, submit from here).
    std::function<void(TsTestWorkItem&, const TsTestJobEvent&)> hook;

    bool completed() const { return count("complete") > 0; }
    int count(const std::string& kind) const;
    const TsTestJobEvent* first(const std::string& kind) const;
    std::vector<std::string> kinds() const;
    // The "data" object of the success or failure line.
    Json::Value outcome() const;
    int pid() const;  // from the progress line, -1 without one

    std::vector<TsKelWorkItemArgument> m_args;

private:
    void record(const char* kind, const TsString& text);
    TsString m_activity;
};

// Polls the context (sleeping in the host's idle wait on the engine's descriptors) until the
// condition holds or the limit passes; false on the limit.
bool tsTestPollUntil(TsKelNativeClientContext& ctx, const std::function<bool()>& done, double limitSeconds = 60);

// A drawing the console can open, written by the host in the test's folder.
std::string tsTestJobDrawing();
// An executable sh script in the test's folder, used as the console program.
std::string tsTestConsoleScript(const std::string& name, const std::string& body);
// Whether the process is gone (reaped: no such process).
bool tsTestProcessGone(int pid);
