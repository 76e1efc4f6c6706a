/*
 * Records what the job engine tells a work item and gives tests the means to drive jobs to their
 * end. Each callback goes through one recorder, which stores the event and then runs the test's
 * hook; the queries read the stored list.
 */
#include "tests/support/kel_test_items.h"

#include "host/base/clock.h"
#include "host/db/database.h"
#include "host/ed/onidle.h"
#include "host/kel/protocol.h"
#include "tests/support/test_env.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

TsTestWorkItem::TsTestWorkItem(const TsString& activity, std::vector<TsKelWorkItemArgument> args, const TsString& id)
    : m_args(std::move(args)), m_activity(activity) {
    setWorkItemId(id);
}

// The event is stored before the hook runs, so the hook's queries already see it. The hook's
// reference points into the list and holds only until another event is recorded.
void TsTestWorkItem::record(const char* kind, const TsString& text) {
    TsTestJobEvent e{kind, text.toUtf8(), Json::Value()};
    if (e.kind != "file" && e.kind != "complete") tsKelParseJsonText(e.text, e.json);
    events.push_back(e);
    if (hook) hook(*this, events.back());
}

int TsTestWorkItem::count(const std::string& kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
}

const TsTestJobEvent* TsTestWorkItem::first(const std::string& kind) const {
    for (const auto& e : events)
        if (e.kind == kind) return &e;
    return nullptr;
}

std::vector<std::string> TsTestWorkItem::kinds() const {
    std::vector<std::string> k;
    for (const auto& e : events) k.push_back(e.kind);
    return k;
}

// The first outcome wins; without one the result is a null value.
Json::Value TsTestWorkItem::outcome() const {
    for (const auto& e : events)
        if (e.kind == "success" || e.kind == "failure") return e.json["data"];
    return Json::Value();
}

int TsTestWorkItem::pid() const {
    const TsTestJobEvent* p = first("progress");
    return p ? p->json["data"]["pid"].asInt() : -1;
}

bool tsTestPollUntil(TsKelNativeClientContext& ctx, const std::function<bool()>& done, double limitSeconds) {
    std::int64_t end = tsClockMonotonicMicros() + static_cast<std::int64_t>(limitSeconds * 1e6);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (tsClockMonotonicMicros() > end) return false;
        tsedWaitForIdle(-1);
        ctx.poll(&ctx);
    }
    return true;
}

std::string tsTestJobDrawing() {
    std::string path = TsTestProcessFolder::path() + "/job-drawing.dwg";
    struct stat st;
    // The drawing is made once per test process and shared by later calls.
    if (stat(path.c_str(), &st) != 0) {
        TsDbDatabase db;
        db.saveAs(TsString(path));
    }
    return path;
}

std::string tsTestConsoleScript(const std::string& name, const std::string& body) {
    std::string path = TsTestProcessFolder::path() + "/" + name + ".sh";
    tsTestWriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

// Signal 0 only asks whether the process exists. An unreaped child still does, so this turns true
// only after the reaping. Zero and negative numbers would address process groups and are ruled out
// first.
bool tsTestProcessGone(int pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }
