/*
 * Runs submitted work items as child processes, driven by poll() with no threads of its own. An
 * item becomes a Job, which waits in the list as Queued, is Running while its child lives, and is
 * Done once finish() sends the last callbacks and removes folder and entry. A poll serves running
 * children, announces queued jobs, then starts what fits. Callbacks may submit or cancel at that
 * moment, so loops run over copies of the list and job.item is tested again after a call. The live
 * contexts also share one idle wait source, which supplies descriptors and deadlines to the
 * waiting host.
 */
#include "host/kel/clientcontext.h"

#include "host/base/clock.h"
#include "host/ed/hostcommands.h"
#include "host/ed/onidle.h"
#include "host/kel/activity.h"
#include "host/kel/childprocess.h"
#include "host/kel/protocol.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace {

constexpr std::int64_t kKillGraceMicros = 2'000'000;
constexpr std::size_t kMaxLogBytes = std::size_t(16) << 20;
constexpr std::size_t kTailBytes = 4096;
// What one poll reads of one descriptor, so that a flood of output from one child cannot keep
// the others waiting.
constexpr std::size_t kReadPerPoll = std::size_t(4) << 20;

enum class JobState { Queued, Running, Done };

struct Job {
    std::shared_ptr<TsKelWorkItem> item;  // null once cancelled or finished: never used again
    // Only compared, in cancelWorkItem, and never dereferenced, so it may outlive the item.
    const TsKelWorkItem* key = nullptr;
    TsString id;
    TsString activity;
    Json::Value base{Json::objectValue};  // id, activity, drawing
    JobState state = JobState::Queued;
    bool pendingSent = false;
    // Set by erase(). The loops in poll() run over copies of the list and may still meet a job
    // that a callback has cancelled; this tells them to skip it.
    bool removed = false;

    TsString folder;
    std::vector<TsString> putFolders;
    std::unique_ptr<TsKelChildProcess> child;
    std::string protocol;  // bytes of a protocol line not yet ended
    TsPalAtomicFile log;
    std::size_t logBytes = 0;
    std::string tail;
    std::int64_t startMicros = 0;
    std::int64_t termMicros = 0;  // when SIGTERM went out, 0 before
    bool killSent = false;

    bool timedOut = false;
    TsString failure;                  // why it failed before its exit could tell
    bool succeededWithoutChild = false;
    TsString reasonWithoutChild;
};

// sysconf returns -1 when it cannot tell, which the clamp turns into 1; 4 processors give 4, and
// 16 give 8.
int defaultChildren() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(n, 1, 8));
}

std::int64_t nowMicros() { return tsClockMonotonicMicros(); }

// Returns why a value cannot be typed as one answer line, or an empty string when it can. start()
// ends each answer with a line feed, so a value with a line break inside would arrive as two
// answers and shift those after it.
TsString refusalOf(const TsKelWorkItemArgument& arg) {
    const TsString& v = arg.value;
    if (v.find(u'\r') != TsString::npos || v.find(u'\n') != TsString::npos) return u"it holds a line break";
    if (v.find(u'\0') != TsString::npos) return u"it holds a NUL character";
    if (v == u"^C") return u"it would cancel the command";
    if (!v.isEmpty()) {
        auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
        if (blank(v[0]) || blank(v[v.length() - 1])) return u"it begins or ends with a blank";
        if (v[0] == u'"' || v[v.length() - 1] == u'"') return u"it begins or ends with a quotation mark";
    }
    if (arg.verb == u"put" && v.isEmpty()) return u"it names no output folder";
    return TsString();
}

const TsKelWorkItemArgument* findArgument(const std::vector<TsKelWorkItemArgument>& args, const TsString& name) {
    for (const TsKelWorkItemArgument& a : args)
        if (a.name == name) return &a;
    return nullptr;
}

std::vector<std::string> childEnvironment(const TsString& folder) {
    std::vector<std::string> env;
    // The host's own TMPDIR is dropped so that the child gets one entry only. The seven characters
    // compared include the equals sign, so a variable named TMPDIR_OLD is kept.
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, 7) != "TMPDIR=") env.emplace_back(*e);
    env.push_back("TMPDIR=" + tsPalNativePath(folder));
    return env;
}

// The last bytes of the output, starting at a whole character, as valid UTF-8.
std::string tailText(const std::string& tail) {
    // With 5000 bytes the text starts at index 904. A byte of the form 10xxxxxx there lies inside
    // a character, so the loop moves on to the next character's first byte.
    size_t from = tail.size() > kTailBytes ? tail.size() - kTailBytes : 0;
    while (from < tail.size() && (static_cast<unsigned char>(tail[from]) & 0xC0) == 0x80) ++from;
    return TsString(std::string_view(tail).substr(from)).toUtf8();
}

}  // namespace

struct TsKelNativeClientContext::Impl {
    TsKelNativeClientContext* self = nullptr;
    std::vector<std::shared_ptr<Job>> jobs;
    std::shared_ptr<IPollingStrategy> strategy;
    bool strategyStarted = false;
    bool inPoll = false;
    int maxChildren = defaultChildren();
    std::int64_t limitMs = 300'000;
    TsString console;

    std::size_t running() const {
        return static_cast<std::size_t>(
            std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j->state == JobState::Running; }));
    }
    bool idRunning(const TsString& id) const {
        return std::any_of(jobs.begin(), jobs.end(),
                           [&](const auto& j) { return j->state == JobState::Running && j->id == id; });
    }
    // A job with no activity or an unknown one needs no slot, because start() ends it at once
    // without a child. Others need a free slot and no running job of the same non-empty id: with
    // maxChildren 2 and one job "A" running, a second "A" stays queued while a "B" may start.
    bool startable(const Job& job) const {
        if (job.state != JobState::Queued || !job.item) return false;
        if (job.activity.isEmpty() || !tsKelFindActivity(job.activity)) return true;
        return running() < static_cast<std::size_t>(maxChildren) && (job.id.isEmpty() || !idRunning(job.id));
    }

    // Calls the item when the job still has it; false when the job has lost it meanwhile (cancelled
    // inside the call). The copy keeps an item the engine alone owns alive until the call returns.
    template <class F>
    bool call(Job& job, F f) {
        std::shared_ptr<TsKelWorkItem> item = job.item;
        if (!item) return false;
        f(*item);
        return job.item != nullptr;
    }

    TsString line(const Json::Value& data) const {
        Json::Value root(Json::objectValue);
        root["data"] = data;
        return TsString(tsKelJsonText(root));
    }

    // Does nothing inside a poll; poll() calls it again after clearing inPoll. The flag is cleared
    // before stop(), so that an item submitted from inside stop() starts the strategy again.
    void stopStrategyIfIdle() {
        if (inPoll || !jobs.empty() || !strategyStarted) return;
        strategyStarted = false;
        if (std::shared_ptr<IPollingStrategy> s = strategy) s->stop(self);
    }

    // Drops the list's reference, so the caller must hold another shared_ptr to the job; poll()
    // and cancelWorkItem do so through their copies of the list.
    void erase(Job& job) {
        job.removed = true;
        std::erase_if(jobs, [&](const auto& j) { return j.get() == &job; });
    }

    // Sends SIGTERM at most once: termMicros marks it as sent and is also the start of the grace
    // period after which service() sends SIGKILL.
    void terminate(Job& job) {
        if (!job.child || job.child->reaped() || job.termMicros != 0) return;
        job.child->signal(SIGTERM);
        job.termMicros = nowMicros();
    }

    // Keeps the first reason and asks the child to end. The job stays Running until service() has
    // reaped the child and calls finish(). Clearing the buffer discards announcements that
    // followed the bad line.
    void fail(Job& job, const TsString& reason) {
        if (job.failure.isEmpty()) job.failure = reason;
        if (job.child) job.child->closeProtocol();
        job.protocol.clear();
        terminate(job);
    }

    void appendOutput(Job& job, const std::string& bytes) {
        if (bytes.empty()) return;
        job.tail += bytes;
        // Trimmed only above 8192 bytes, not on each read: 8000 bytes plus 500 make 8500, of which
        // the first 4404 go and the last 4096 stay.
        if (job.tail.size() > 2 * kTailBytes) job.tail.erase(0, job.tail.size() - kTailBytes);
        if (job.log.isOpen() && job.logBytes < kMaxLogBytes) {
            size_t take = std::min(bytes.size(), kMaxLogBytes - job.logBytes);
            if (!job.log.write(bytes.data(), take)) job.log.abandon();
            job.logBytes += take;
        }
    }

    void readOutput(Job& job) {
        appendOutput(job, job.child->readStdout(kReadPerPoll));
        appendOutput(job, job.child->readStderr(kReadPerPoll));
    }

    // A file announced with True goes into the envelope when it is a regular file below the job
    // folder or one of the job's output folders, not too long, and JSON. Nothing else is opened.
    bool inlineJson(const Job& job, const std::string& value, Json::Value& out) {
        TsString path = tsPalPathFromNative(value);
        if (path.isEmpty()) return false;
        if (!path.startsWith(u"/")) path = tsPalJoin(job.folder, path);
        // The folder check and the read both use this resolved path, so a file is judged by where
        // it really lies and not by how the child spelled it.
        TsString canonical = tsPalCanonicalPath(path);
        if (canonical.isEmpty()) return false;
        bool inside = tsPalIsInside(canonical, job.folder);
        for (const TsString& put : job.putFolders) inside = inside || tsPalIsInside(canonical, put);
        if (!inside) return false;
        std::string bytes;
        if (!tsPalReadFile(canonical, bytes, kTsKelMaxInlineJson)) return false;
        return tsKelParseJsonText(bytes, out);
    }

    // The item hears the plain path first, then the envelope. The token goes last, since the
    // console command waits for it before going on. When a callback cancels the item the rest is
    // skipped, token included; the cancellation has already sent SIGTERM.
    void announce(Job& job, const TsKelAnnouncement& a) {
        TsString value(a.value);
        if (!call(job, [&](TsKelWorkItem& item) { item.onOutputFileReady(value); })) return;
        Json::Value json;
        bool withJson = a.inlineJson && inlineJson(job, a.value, json);
        TsString envelope(tsKelOutputEnvelope(a, withJson ? &json : nullptr));
        if (!call(job, [&](TsKelWorkItem& item) { item.onOutputJsonReady(envelope); })) return;
        job.child->send(std::string(kTsKelContinueToken) + "\n");
    }

    // Takes whole lines off the buffer and leaves an unended one for the next poll. With atEnd
    // nothing more is expected, so a remainder without a line feed fails the job. The loop tests
    // the item again for each line because a callback in announce() may have cancelled it.
    void readProtocol(Job& job, bool atEnd) {
        if (job.child->protocolFd() >= 0) job.protocol += job.child->readProtocol(kReadPerPoll);
        while (job.item && job.failure.isEmpty()) {
            size_t nl = job.protocol.find('\n');
            if (nl == std::string::npos) {
                if (job.protocol.size() > kTsKelMaxProtocolLine) fail(job, u"protocol: a line over 64 KiB");
                else if (atEnd && !job.protocol.empty()) fail(job, u"protocol: a cut line");
                return;
            }
            std::string text = job.protocol.substr(0, nl);
            job.protocol.erase(0, nl + 1);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            TsKelAnnouncement a;
            if (text.size() > kTsKelMaxProtocolLine) {
                fail(job, u"protocol: a line over 64 KiB");
                return;
            }
            if (!tsKelParseProtocolLine(text, a)) {
                fail(job, u"protocol: a line that is no announcement");
                return;
            }
            announce(job, a);
        }
    }

    // One round for a running child: read, answer, send input, enforce the deadlines, then try to
    // reap. Output is read for cancelled and failed jobs too, since a child blocked on a full pipe
    // could not reach its end.
    void service(const std::shared_ptr<Job>& jp) {
        Job& job = *jp;
        TsKelChildProcess& child = *job.child;
        readOutput(job);
        if (job.item && job.failure.isEmpty()) readProtocol(job, false);
        if (job.removed) return;
        child.flushInput();
        if (!child.reaped()) {
            std::int64_t now = nowMicros();
            // termMicros is still 0 only when no cancellation or failure has sent SIGTERM already.
            // The default limit of 300'000 ms is compared as 300'000'000 microseconds.
            if (job.termMicros == 0 && now - job.startMicros >= limitMs * 1000) {
                if (job.failure.isEmpty()) job.timedOut = true;
                terminate(job);
            }
            // Applies alike to cancelled, failed and timed-out children: after SIGTERM at 10 s it
            // holds from 12 s on. It cannot hold in the round that sent SIGTERM, because now was
            // read before termMicros was set.
            if (job.termMicros != 0 && !job.killSent && now - job.termMicros >= kKillGraceMicros) {
                child.signal(SIGKILL);
                job.killSent = true;
            }
        }
        if (!child.reap(false)) return;
        // What it wrote before its end is still read; an announcement cut by the end fails the job.
        readOutput(job);
        if (job.item && job.failure.isEmpty()) readProtocol(job, true);
        finish(job);
    }

    // Exit status 0 alone is not enough: a child that exits with 0 after a bad protocol line or
    // past its time limit still counts as failed.
    bool succeeded(const Job& job) const {
        if (!job.child) return job.succeededWithoutChild;
        int st = job.child->waitStatus();
        return job.failure.isEmpty() && !job.timedOut && job.child->reaped() && st != -1 && WIFEXITED(st) &&
               WEXITSTATUS(st) == 0;
    }

    // The engine's own verdict comes before the exit status, which after its SIGTERM might tell no
    // more than the signal. A successful child gives "exit status 0".
    TsString reason(const Job& job) const {
        if (!job.child) return job.reasonWithoutChild;
        if (!job.failure.isEmpty()) return job.failure;
        if (job.timedOut) return u"timed out";
        int st = job.child->waitStatus();
        if (st != -1 && WIFEXITED(st)) return TsString::format(u"exit status %d", WEXITSTATUS(st));
        if (st != -1 && WIFSIGNALED(st)) return TsString::format(u"signal %d", WTERMSIG(st));
        return u"exit status lost";
    }

    // Done is set before the callbacks, so an item may be submitted again from its own onSuccess
    // or onFailure; a cancel there just clears job.item, which suppresses onComplete. The folder
    // is removed after the callbacks because reportUrl names it. A cancelled job skips the
    // callbacks but not the cleanup.
    void finish(Job& job) {
        job.state = JobState::Done;
        if (job.child) job.child->closeAll();
        if (job.log.isOpen()) job.log.commit();
        if (job.item) {
            bool ok = succeeded(job);
            Json::Value data = job.base;
            if (job.child) data["pid"] = static_cast<Json::Int64>(job.child->pid());
            data["state"] = ok ? "succeeded" : "failed";
            data["reason"] = reason(job).toUtf8();
            data["consoleLog"] = tailText(job.tail);
            data["reportUrl"] = job.folder.toUtf8();
            TsString text = line(data);
            bool still = call(job, [&](TsKelWorkItem& item) {
                if (ok) item.onSuccess(text);
                else item.onFailure(text);
            });
            if (still) call(job, [](TsKelWorkItem& item) { item.onComplete(); });
        }
        job.item.reset();
        if (!job.folder.isEmpty()) tsPalRemoveAll(job.folder);
        erase(job);
    }

    void finishWithoutChild(Job& job, bool ok, const TsString& why) {
        job.succeededWithoutChild = ok;
        job.reasonWithoutChild = why;
        finish(job);
    }

    TsString makeJobFolder() {
        TsString root = TsKelNativeClientContext::jobsFolder();
        if (root.isEmpty()) return TsString();
        std::string tmpl = tsPalNativePath(tsPalJoin(root, u"job-XXXXXX"));
        // mkdtemp overwrites the six X in place, so it needs a writable buffer with a terminating
        // NUL.
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) return TsString();
        return tsPalPathFromNative(name.data());
    }

    // An early return goes through finishWithoutChild, so that the item still hears its result,
    // except when it was cancelled inside workItemArguments(). The arguments are fetched anew
    // here, so values changed while the job was queued take effect.
    void start(const std::shared_ptr<Job>& jp) {
        Job& job = *jp;
        if (job.activity.isEmpty()) return finishWithoutChild(job, true, u"no activity");
        std::optional<TsKelActivity> row = tsKelFindActivity(job.activity);
        if (!row) return finishWithoutChild(job, false, u"unknown activity");
        std::vector<TsKelWorkItemArgument> args;
        if (!call(job, [&](TsKelWorkItem& item) { args = item.workItemArguments(); })) return;

        // Holds the names whose values reach the console. Once the loop below has passed,
        // findArgument cannot return null for them, which the later dereferences rely on.
        std::vector<TsString> used;
        if (!row->drawingArgument.isEmpty()) used.push_back(row->drawingArgument);
        used.insert(used.end(), row->answerArguments.begin(), row->answerArguments.end());
        for (const TsString& name : used) {
            const TsKelWorkItemArgument* a = findArgument(args, name);
            TsString why = a ? refusalOf(*a) : TsString(u"it is missing");
            if (!why.isEmpty()) return finishWithoutChild(job, false, u"refused argument " + name + u": " + why);
        }
        TsString drawing = row->drawingArgument.isEmpty() ? TsString() : findArgument(args, row->drawingArgument)->value;
        job.base["drawing"] = drawing.toUtf8();
        for (const TsKelWorkItemArgument& a : args)
            if (a.verb == u"put" && !a.value.isEmpty()) job.putFolders.push_back(a.value);

        job.folder = makeJobFolder();
        if (job.folder.isEmpty()) return finishWithoutChild(job, false, u"no start: no job folder could be made");
        // The command is the first line and each answer adds one, in the order of answerArguments:
        // two answers make three lines, and an empty answer is a bare line feed.
        std::string input = row->command.toUtf8() + "\n";
        for (const TsString& name : row->answerArguments) input += findArgument(args, name)->value.toUtf8() + "\n";

        auto child = std::make_unique<TsKelChildProcess>();
        std::string error;
        std::string program = tsPalNativePath(console);
        std::vector<std::string> childArgs{"--job"};
        if (!drawing.isEmpty()) childArgs.push_back(tsPalNativePath(drawing));
        if (!child->start(program, childArgs, tsPalNativePath(job.folder),
                          childEnvironment(job.folder), error))
            return finishWithoutChild(job, false, u"no start: " + TsString(error));
        job.child = std::move(child);
        // Child and state are set before onProgress, so that a cancel from inside that callback
        // finds a running job and terminates its child.
        job.state = JobState::Running;
        job.startMicros = nowMicros();
        job.log.open(tsPalJoin(job.folder, u"console.log"), 0600);
        job.child->send(input);
        Json::Value data = job.base;
        data["pid"] = static_cast<Json::Int64>(job.child->pid());
        TsString text = line(data);
        call(job, [&](TsKelWorkItem& item) { item.onProgress(text); });
    }

    // Only ever lowers timeoutMs. A queued job already announced but without a free slot asks for
    // no wake-up; the descriptors and deadlines of the running children bring the next poll.
    void addPollDescriptors(std::vector<pollfd>& fds, int& timeoutMs) const {
        std::int64_t now = nowMicros();
        for (const auto& jp : jobs) {
            const Job& job = *jp;
            if ((job.state == JobState::Queued && !job.pendingSent && job.item) || startable(job)) timeoutMs = 0;
            if (job.state != JobState::Running || !job.child) continue;
            const TsKelChildProcess& c = *job.child;
            for (int fd : {c.stdoutFd(), c.stderrFd(), c.protocolFd(), c.exitFd()})
                if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
            // Asked for only while input is waiting: a pipe with room is writable all the time and
            // would end each wait at once.
            if (c.hasPendingInput()) fds.push_back(pollfd{c.stdinFd(), POLLOUT, 0});
            // The next moment at which service() must act without any output: the time limit, the
            // end of the grace period, or, after SIGKILL, another look in 100 ms.
            std::int64_t due = job.termMicros == 0 ? job.startMicros + limitMs * 1000
                               : job.killSent      ? now + 100'000
                                                   : job.termMicros + kKillGraceMicros;
            // Rounded up, so that 1500 microseconds left give 2 ms; 1 ms would wake the loop
            // before the deadline. A deadline already past gives 0.
            std::int64_t ms = std::max<std::int64_t>(0, (due - now + 999) / 1000);
            timeoutMs = static_cast<int>(std::min<std::int64_t>(timeoutMs, ms));
        }
    }
};

namespace {

// The list is never freed, so a context destroyed during static destruction can still remove
// itself.
std::vector<TsKelNativeClientContext::Impl*>& liveContexts() {
    static auto* list = new std::vector<TsKelNativeClientContext::Impl*>();
    return *list;
}

// One source covers all live contexts. A job counts as idle work until it is erased, so a
// cancelled child prolongs the wait until it is reaped.
class JobWaitSource : public TsEdIdleWaitSource {
public:
    void addPollDescriptors(std::vector<pollfd>& fds, int& timeoutMs) override {
        for (TsKelNativeClientContext::Impl* c : liveContexts()) c->addPollDescriptors(fds, timeoutMs);
    }
    bool hasIdleWork() const override {
        return std::any_of(liveContexts().begin(), liveContexts().end(),
                           [](const TsKelNativeClientContext::Impl* c) { return !c->jobs.empty(); });
    }
};

JobWaitSource& jobWaitSource() {
    static auto* source = new JobWaitSource();
    return *source;
}

}  // namespace

TsKelNativeClientContext::TsKelNativeClientContext() : m_impl(std::make_unique<Impl>()) {
    m_impl->self = this;
    // A child that goes away must not take the host with it when the engine writes to it.
    static const bool ignoringSigpipe = (::signal(SIGPIPE, SIG_IGN), true);
    (void)ignoringSigpipe;
    long long n = 0;
    if (tsPalGetEnv(u"TESSARO_JOB_CHILDREN").trimmed().toInt(n) && n >= 1) m_impl->maxChildren = static_cast<int>(std::min(n, 1024LL));
    double seconds = 0;
    // 0.5 gives 500 ms; 0.0001 would give 0 and is raised to 1. The upper bound keeps the limit
    // within 64 bits even when it is multiplied by 1000 for microseconds.
    if (tsPalGetEnv(u"TESSARO_JOB_TIMEOUT").trimmed().toDouble(seconds) && seconds > 0 && seconds < 1e9)
        m_impl->limitMs = std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds * 1000));
    TsString folder = tsPalParentFolder(tsPalExecutablePath());
    m_impl->console = folder.isEmpty() ? TsString(u"tscoreconsole") : tsPalJoin(folder, u"tscoreconsole");
    liveContexts().push_back(m_impl.get());
    tsedAddIdleWaitSource(&jobWaitSource());
}

// Leaves the live list first, so that the wait source no longer reaches these jobs. A child is
// killed and reaped before its folder is removed, so it cannot write there meanwhile.
TsKelNativeClientContext::~TsKelNativeClientContext() {
    std::erase(liveContexts(), m_impl.get());
    for (const auto& jp : m_impl->jobs) {
        Job& job = *jp;
        if (job.child) {
            job.child->signal(SIGKILL);
            job.child->reap(true);
            job.child->closeAll();
        }
        job.log.abandon();
        if (!job.folder.isEmpty()) tsPalRemoveAll(job.folder);
    }
    m_impl->jobs.clear();
}

bool TsKelNativeClientContext::submitWorkItem(const std::shared_ptr<TsKelWorkItem>& item) {
    if (!item) return false;
    for (const auto& j : m_impl->jobs)
        if (j->item.get() == item.get() && j->state != JobState::Done) return false;
    auto job = std::make_shared<Job>();
    job->item = item;
    job->key = item.get();
    job->id = item->workItemId();
    job->activity = item->workItemActivityId();
    Json::Value base;
    // Further fields of the payload travel along in the job's messages. Text that is not a JSON
    // object is ignored, and the three fields set below replace any of the same name.
    if (tsKelParseJsonText(item->generatePayload().toUtf8(), base) && base.isObject()) job->base = base;
    job->base["id"] = job->id.toUtf8();
    job->base["activity"] = job->activity.toUtf8();
    TsString drawing;
    if (std::optional<TsKelActivity> row = tsKelFindActivity(job->activity)) {
        std::vector<TsKelWorkItemArgument> args = item->workItemArguments();
        const TsKelWorkItemArgument* a = row->drawingArgument.isEmpty() ? nullptr : findArgument(args, row->drawingArgument);
        if (a) drawing = a->value;
    }
    job->base["drawing"] = drawing.toUtf8();
    m_impl->jobs.push_back(job);
    if (!m_impl->strategyStarted && m_impl->strategy) {
        // Set before start() and after the job is listed, so that a strategy which polls or
        // submits from inside start() finds the job and is not started twice.
        m_impl->strategyStarted = true;
        std::shared_ptr<IPollingStrategy> s = m_impl->strategy;
        s->start(this);
    }
    return true;
}

bool TsKelNativeClientContext::cancelWorkItem(const std::shared_ptr<TsKelWorkItem>& item) {
    if (!item) return false;
    bool found = false;
    // A copy, because erase() changes the list. A queued job goes at once; a running one stays
    // without its item, and keeps its slot and id, until service() has reaped the child.
    for (const auto& jp : std::vector<std::shared_ptr<Job>>(m_impl->jobs)) {
        Job& job = *jp;
        if (job.key != item.get() || !job.item) continue;
        found = true;
        job.item.reset();
        if (job.state == JobState::Queued) m_impl->erase(job);
        else if (job.state == JobState::Running) m_impl->terminate(job);
    }
    m_impl->stopStrategyIfIdle();
    return found;
}

bool TsKelNativeClientContext::hasPendingWork() const { return !m_impl->jobs.empty(); }

// Serving comes before starting, so a slot freed by an ended child can be filled in the same poll.
// Each pass copies the list anew and so sees items submitted during the pass before.
void TsKelNativeClientContext::poll(IKelNativeClientContext* context) {
    (void)context;
    Impl& d = *m_impl;
    if (d.inPoll) return;
    d.inPoll = true;
    {
        // Clears inPoll when the block ends, even by an exception, and so before
        // stopStrategyIfIdle() below, which does nothing while it is set.
        struct End {
            Impl& d;
            ~End() { d.inPoll = false; }
        } end{d};
        // Over copies: callbacks may submit and cancel.
        for (const auto& jp : std::vector<std::shared_ptr<Job>>(d.jobs))
            if (jp->state == JobState::Running && !jp->removed) d.service(jp);
        for (const auto& jp : std::vector<std::shared_ptr<Job>>(d.jobs)) {
            if (jp->removed || jp->state != JobState::Queued || jp->pendingSent) continue;
            jp->pendingSent = true;
            TsString text = d.line(jp->base);
            d.call(*jp, [&](TsKelWorkItem& item) { item.onPending(text); });
        }
        for (const auto& jp : std::vector<std::shared_ptr<Job>>(d.jobs))
            if (!jp->removed && d.startable(*jp)) d.start(jp);
    }
    d.stopStrategyIfIdle();
}

void TsKelNativeClientContext::setPollingStrategy(std::shared_ptr<IPollingStrategy> strategy) {
    m_impl->strategy = std::move(strategy);
}
std::shared_ptr<IPollingStrategy> TsKelNativeClientContext::pollingStrategy() const { return m_impl->strategy; }

void TsKelNativeClientContext::setMaxChildren(int count) { m_impl->maxChildren = std::max(1, count); }
int TsKelNativeClientContext::maxChildren() const { return m_impl->maxChildren; }
void TsKelNativeClientContext::setTimeLimitMilliseconds(std::int64_t ms) { m_impl->limitMs = std::max<std::int64_t>(1, ms); }
std::int64_t TsKelNativeClientContext::timeLimitMilliseconds() const { return m_impl->limitMs; }
void TsKelNativeClientContext::setConsolePath(const TsString& path) { m_impl->console = path; }
TsString TsKelNativeClientContext::consolePath() const { return m_impl->console; }

std::size_t TsKelNativeClientContext::jobCount() const { return m_impl->jobs.size(); }
std::size_t TsKelNativeClientContext::queuedJobCount() const {
    return static_cast<std::size_t>(std::count_if(m_impl->jobs.begin(), m_impl->jobs.end(),
                                                  [](const auto& j) { return j->state == JobState::Queued; }));
}
std::size_t TsKelNativeClientContext::runningJobCount() const { return m_impl->running(); }

std::vector<int> TsKelNativeClientContext::childProcessIds() const {
    std::vector<int> pids;
    for (const auto& j : m_impl->jobs)
        if (j->state == JobState::Running && j->child) pids.push_back(static_cast<int>(j->child->pid()));
    return pids;
}

TsString TsKelNativeClientContext::jobsFolder() {
    // Made level by level below the private root: nothing through a link, nothing of another user.
    return tsPalMakeTempSubFolder({u".kel.local.jobsroot", u"BlockResults", TsString::format(u"%d", tsPalProcessId())});
}

void tsKelWaitForJobs() { tsedWaitWhileIdleWork(); }

// Waits in a script until every job of the engine has ended.
TS_HOST_COMMAND(JOBWAIT) { tsKelWaitForJobs(); }
