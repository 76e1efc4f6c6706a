// The job engine with real children: the real tscoreconsole on rows the tests add (the host's SAVEAS
// writes the answer it is given; LINE waits for points), and small sh scripts as consoles where a
// test needs a console that misbehaves.

#include "host/kel/activity.h"
#include "host/kel/clientcontext.h"
#include "host/pal/fs.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

const TsString kSaveAs = u"Test.SaveAs";
const TsString kLine = u"Test.Line";
const TsString kScript = u"Test.Script";

// The tests submit items, poll until the engine is empty and compare the events each item
// recorded. One activity saves and finishes by itself, one waits for input it does not get, and
// one runs a shell script in place of the console.
class JobEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The fields are the activity's id, the command, the argument that holds the drawing, and
        // the arguments whose values answer the command's prompts. The console reads the command
        // first and then one answer a line: for the script activity "RUN" and then the value of
        // Out.
        tsKelAddActivity({kSaveAs, u"SAVEAS", u"HostDwg", {u"Target"}});
        tsKelAddActivity({kLine, u"LINE", u"HostDwg", {}});
        tsKelAddActivity({kScript, u"RUN", u"HostDwg", {u"Out"}});
        drawing = TsString(tsTestJobDrawing());
        folder = tsTestMakeFolder("out");
        ctx.setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
    }

    // Target is passed as a plain value and not as a url, so the tests can put odd text into the
    // answer itself.
    std::shared_ptr<TsTestWorkItem> saveAs(const TsString& target, const TsString& id = TsString()) {
        return std::make_shared<TsTestWorkItem>(
            kSaveAs,
            std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", drawing}, {u"Target", u"value", u"", target}},
            id);
    }
    // No argument answers the command's prompts, so on a good drawing the job stays running until
    // a time limit, a cancel or a signal ends it. Tests that need a child still at work use it.
    std::shared_ptr<TsTestWorkItem> line() {
        return std::make_shared<TsTestWorkItem>(
            kLine, std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", drawing}});
    }
    // This also switches the fixture's engine to the script, so jobs submitted later use it too.
    // The counter gives each script a file name of its own. A script reads the command and the
    // answers from standard input, writes announcements to descriptor 3, and then reads a line as
    // the sign to go on.
    std::shared_ptr<TsTestWorkItem> script(const std::string& body, const TsString& out = TsString()) {
        ctx.setConsolePath(TsString(tsTestConsoleScript("console" + std::to_string(++scripts), body)));
        return std::make_shared<TsTestWorkItem>(
            kScript, std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", drawing},
                                                       {u"Out", u"url", u"put", out.isEmpty() ? TsString(folder) : out}});
    }
    // Polls until the engine holds no job.
    bool runToEnd(double limit = 60) {
        return tsTestPollUntil(ctx, [&] { return ctx.jobCount() == 0; }, limit);
    }

    // A failed ASSERT can leave a test while jobs are held whose hooks refer to locals that are
    // gone by then. The context's destructor calls no callbacks, which a test below checks, so
    // those hooks do not run.
    TsKelNativeClientContext ctx;
    TsString drawing;
    std::string folder;
    int scripts = 0;
};

// JsonCpp turns a missing member into an empty string, so an item without a reason fails the
// comparison with a readable message.
std::string reasonOf(const TsTestWorkItem& item) { return item.outcome()["reason"].asString(); }

}  // namespace

TEST_F(JobEngine, ASaveAsJobRunsTheConsoleAndReportsInOrder) {
    auto item = saveAs(TsString(folder + "/saved.dwg"), u"job-1");
    ASSERT_TRUE(ctx.submitWorkItem(item));
    EXPECT_FALSE(ctx.submitWorkItem(item)) << "an item already held changes nothing";
    EXPECT_EQ(ctx.jobCount(), 1u);
    EXPECT_TRUE(item->events.empty()) << "callbacks arrive from within poll only";
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"pending", "progress", "success", "complete"}));
    const Json::Value& pending = item->first("pending")->json["data"];
    EXPECT_EQ(pending["id"].asString(), "job-1");
    EXPECT_EQ(pending["activity"].asString(), "Test.SaveAs");
    EXPECT_EQ(pending["drawing"].asString(), drawing.toUtf8());
    EXPECT_GT(item->pid(), 0);
    Json::Value done = item->outcome();
    EXPECT_EQ(done["state"].asString(), "succeeded");
    EXPECT_EQ(done["reason"].asString(), "exit status 0");
    EXPECT_NE(done["consoleLog"].asString().find("Saved "), std::string::npos) << done["consoleLog"].asString();
    std::string report = done["reportUrl"].asString();
    // A search from the back that may start at position 0 only is a test for a prefix: the result
    // is 0 if the path begins with the jobs folder and npos otherwise.
    EXPECT_EQ(report.rfind(TsKelNativeClientContext::jobsFolder().toUtf8() + "/", 0), 0u) << report;
    EXPECT_FALSE(tsPalExists(TsString(report))) << "the job folder goes after the last callback";
    // The target lies outside the job folder, so the saved drawing survives the folder's removal.
    EXPECT_TRUE(tsPalIsFile(TsString(folder + "/saved.dwg")));
    EXPECT_TRUE(tsTestProcessGone(item->pid()));
}

TEST_F(JobEngine, FiveItemsWithTwoChildrenStartInOrderNeverThreeAtOnce) {
    ctx.setMaxChildren(2);
    std::vector<std::shared_ptr<TsTestWorkItem>> items;
    std::vector<int> started;
    size_t most = 0;
    for (int i = 0; i < 5; ++i) {
        items.push_back(saveAs(TsString(folder + "/five" + std::to_string(i) + ".dwg")));
        // The index is captured by value, because the hook runs long after the loop has moved on;
        // the shared lists are captured by reference.
        items.back()->hook = [&, i](TsTestWorkItem&, const TsTestJobEvent& e) {
            if (e.kind != "progress") return;
            started.push_back(i);
            // The count is taken each time a child has just started, which is when it can reach a
            // new high.
            most = std::max(most, ctx.childProcessIds().size());
        };
        ASSERT_TRUE(ctx.submitWorkItem(items.back()));
    }
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    // Exactly 2 is asked for: 3 would break the limit, and 1 would mean that the jobs ran one by
    // one.
    EXPECT_EQ(most, 2u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i]->count("success"), 1) << reasonOf(*items[i]);
        EXPECT_TRUE(tsPalIsFile(TsString(folder + "/five" + std::to_string(i) + ".dwg")));
    }
}

TEST_F(JobEngine, OneIdTwiceRunsInTurn) {
    auto a = saveAs(TsString(folder + "/a.dwg"), u"same");
    auto b = saveAs(TsString(folder + "/b.dwg"), u"same");
    auto other = saveAs(TsString(folder + "/c.dwg"), u"other");
    std::vector<std::string> order;
    for (auto* item : {&a, &b, &other}) {
        std::string name = *item == a ? "a" : *item == b ? "b" : "c";
        (*item)->hook = [&, name](TsTestWorkItem&, const TsTestJobEvent& e) {
            if (e.kind == "progress" || e.kind == "complete") order.push_back(name + ":" + e.kind);
        };
        ctx.submitWorkItem(*item);
    }
    ASSERT_TRUE(runToEnd());
    // An entry that is missing gives the length of the list, which is larger than the place of any
    // entry found. Had b not started at all, the comparisons below could still hold, so its
    // success is checked separately.
    auto at = [&](const std::string& s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
    EXPECT_LT(at("a:complete"), at("b:progress")) << ::testing::PrintToString(order);
    // A job blocked by its id does not hold back the next one.
    EXPECT_LT(at("c:progress"), at("b:progress")) << ::testing::PrintToString(order);
    EXPECT_EQ(b->count("success"), 1);
}

TEST_F(JobEngine, ATimeLimitEndsTheChild) {
    ctx.setTimeLimitMilliseconds(1000);
    auto item = line();
    ctx.submitWorkItem(item);
    // The limit for polling has to be well above the job's own second; otherwise the wait would
    // give up before the engine does.
    ASSERT_TRUE(runToEnd(30));
    // A job that is timed out still gets "complete" as its last event, after a failure in place of
    // a success.
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"pending", "progress", "failure", "complete"}));
    EXPECT_EQ(reasonOf(*item), "timed out");
    EXPECT_TRUE(tsTestProcessGone(item->pid()));
}

TEST_F(JobEngine, ACancelledItemHearsNothingMore) {
    // With a single child allowed, the second item has to wait in the queue while the first one
    // runs. That gives the test one item in each state.
    ctx.setMaxChildren(1);
    auto running = line(), queued = line(), insideProgress = line();
    ctx.submitWorkItem(running);
    ctx.submitWorkItem(queued);
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return running->pid() > 0; }));
    // Queued: dropped before it starts.
    size_t heard = queued->events.size();
    EXPECT_TRUE(ctx.cancelWorkItem(queued));
    // The engine let go of the item at the first cancel, so the second finds nothing to do and
    // says so.
    EXPECT_FALSE(ctx.cancelWorkItem(queued));
    // Running: its child is ended.
    EXPECT_TRUE(ctx.cancelWorkItem(running));
    // From inside its own onProgress.
    insideProgress->hook = [&](TsTestWorkItem& self, const TsTestJobEvent& e) {
        // The hook has a reference but no shared pointer. The one made here has a deleter that
        // does nothing, so it does not free the item a second time. It shares no count with the
        // test's own pointer, so the engine has to recognise the item itself and not its owner.
        if (e.kind == "progress") ctx.cancelWorkItem(std::shared_ptr<TsKelWorkItem>(&self, [](TsKelWorkItem*) {}));
    };
    ctx.submitWorkItem(insideProgress);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(queued->events.size(), heard);
    EXPECT_EQ(running->kinds(), (std::vector<std::string>{"pending", "progress"}));
    EXPECT_EQ(insideProgress->kinds(), (std::vector<std::string>{"pending", "progress"}));
    EXPECT_TRUE(tsTestProcessGone(running->pid()));
    EXPECT_TRUE(tsTestProcessGone(insideProgress->pid()));
}

TEST_F(JobEngine, AChildKilledByOthersFailsOnce) {
    auto item = line();
    item->hook = [](TsTestWorkItem& self, const TsTestJobEvent& e) {
        // The child's id is already known when "progress" is told, so the signal can be sent from
        // inside the callback. SIGKILL cannot be caught, which makes the reason "signal 9"
        // certain.
        if (e.kind == "progress") ::kill(self.pid(), SIGKILL);
    };
    ctx.submitWorkItem(item);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(item->count("failure"), 1);
    EXPECT_EQ(item->count("complete"), 1);
    EXPECT_EQ(reasonOf(*item), "signal 9");
}

TEST_F(JobEngine, AnswersTheConsoleWouldNotReadBackAreRefusedBeforeAnyChild) {
    struct Case {
        TsString value;
        const char* why;
    };
    // The NUL case gives its length, because a plain literal would end at the NUL and arrive as
    // the harmless "a". Blanks and quotation marks are refused at the ends of an answer; the next
    // test shows that a quotation mark in the middle passes.
    const Case cases[] = {
        {u"a\rb.dwg", "line break"},       {u"a\nb.dwg", "line break"},
        {TsString(u"a\0b", 3), "NUL"},     {u" lead.dwg", "blank"},
        {u"trail.dwg ", "blank"},          {u"tab.dwg\t", "blank"},
        {u"\"quoted.dwg", "quotation"},    {u"quoted.dwg\"", "quotation"},
        {u"^C", "cancel"},
    };
    std::vector<std::shared_ptr<TsTestWorkItem>> items;
    for (const Case& c : cases) {
        items.push_back(saveAs(c.value));
        ctx.submitWorkItem(items.back());
    }
    // An output folder that is named empty, and a missing argument.
    auto emptyPut = saveAs(u"x.dwg");
    // Argument 1 is Target: here it becomes an output url without a value, and in the next item it
    // is dropped altogether. The third item spoils argument 0, the drawing, and is the one case
    // where the reason has to name HostDwg.
    emptyPut->m_args[1] = {u"Target", u"url", u"put", u""};
    auto missing = saveAs(u"x.dwg");
    missing->m_args.pop_back();
    auto badDrawing = saveAs(u"x.dwg");
    badDrawing->m_args[0].value = drawing + u"\n";
    for (auto& i : {emptyPut, missing, badDrawing}) {
        items.push_back(i);
        ctx.submitWorkItem(i);
    }
    ASSERT_TRUE(runToEnd());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->kinds(), (std::vector<std::string>{"pending", "failure", "complete"}));
        std::string reason = reasonOf(*items[i]);
        std::string arg = items[i] == badDrawing ? "HostDwg" : "Target";
        EXPECT_EQ(reason.rfind("refused argument " + arg + ": ", 0), 0u) << reason;
        // The first nine items come from the table and have a word to look for. The three added
        // after it are checked for the name of the argument alone.
        if (i < std::size(cases)) {
            EXPECT_NE(reason.find(cases[i].why), std::string::npos) << reason;
        }
        // Neither a "progress" event nor a process id: the refusal came before a child was
        // started.
        EXPECT_FALSE(items[i]->outcome().isMember("pid"));
    }
}

TEST_F(JobEngine, AnswersReachTheConsoleUnchanged) {
    ctx.setMaxChildren(4);
    // These characters mean something to a shell, a format string, a list or the announcement
    // protocol. A file under exactly this name shows that nothing on the way to the console split,
    // quoted or expanded it. The escapes are UTF-8 bytes.
    const char* names[] = {"semi;colon.dwg", "com,ma.dwg", "paren).dwg", "in\"ner.dwg", "per%sent.dwg",
                           "T\xC3\xBCr \xE6\x97\xA5.dwg", "x!TSESAPI:onOutputReady(BlockPreview,S,True).dwg"};
    std::vector<std::shared_ptr<TsTestWorkItem>> items;
    for (const char* n : names) {
        items.push_back(saveAs(TsString(folder + "/" + n)));
        ctx.submitWorkItem(items.back());
    }
    ASSERT_TRUE(runToEnd());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(items[i]->count("success"), 1) << reasonOf(*items[i]);
        EXPECT_TRUE(tsPalIsFile(TsString(folder + "/" + names[i])));
        // The console printed and echoed the name, which held a protocol text: no announcement.
        EXPECT_EQ(items[i]->count("json"), 0);
        EXPECT_EQ(items[i]->count("file"), 0);
    }
}

TEST_F(JobEngine, NoActivityUnknownActivityAndNoConsole) {
    auto none = std::make_shared<TsTestWorkItem>(u"", std::vector<TsKelWorkItemArgument>{}, u"dummyWorkItem");
    auto unknown = std::make_shared<TsTestWorkItem>(u"No.Such+prod", std::vector<TsKelWorkItemArgument>{});
    ctx.submitWorkItem(none);
    ctx.submitWorkItem(unknown);
    // A single poll is enough for both, since neither needs a child: an item without an activity
    // succeeds at once and an unknown activity fails at once.
    ctx.poll(&ctx);
    EXPECT_EQ(none->kinds(), (std::vector<std::string>{"pending", "success", "complete"}));
    EXPECT_EQ(unknown->kinds(), (std::vector<std::string>{"pending", "failure", "complete"}));
    EXPECT_EQ(reasonOf(*unknown), "unknown activity");
    EXPECT_EQ(ctx.jobCount(), 0u);

    ctx.setConsolePath(u"/no/such/tscoreconsole");
    auto item = saveAs(u"x.dwg");
    ctx.submitWorkItem(item);
    ctx.poll(&ctx);
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"pending", "failure", "complete"}));
    // A console that cannot be started is the job's failure with a reason of its own, told through
    // the same events as other failures. The text after the prefix is left open.
    EXPECT_EQ(reasonOf(*item).rfind("no start: ", 0), 0u) << reasonOf(*item);
}

TEST_F(JobEngine, TheStrategyStartsAtTheFirstJobAndStopsAfterTheLast) {
    // This strategy counts and does not poll, so the jobs move on only through runToEnd, and the
    // counts show when the engine called it.
    struct Counting : IPollingStrategy {
        void start(IKelNativeClientContext*) override { ++starts; }
        void stop(IKelNativeClientContext* c) override {
            ++stops;
            // Still inside poll, and the context answers: it holds no job.
            EXPECT_FALSE(c->hasPendingWork());
        }
        int starts = 0, stops = 0;
    };
    auto strategy = std::make_shared<Counting>();
    ctx.setPollingStrategy(strategy);
    auto a = saveAs(TsString(folder + "/s1.dwg")), b = saveAs(TsString(folder + "/s2.dwg"));
    ctx.submitWorkItem(a);
    ctx.submitWorkItem(b);
    // The second item found the engine already at work, so two submits make one start.
    EXPECT_EQ(strategy->starts, 1);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(strategy->stops, 1);
    // A cancel that empties the engine stops it too.
    auto c = line();
    ctx.submitWorkItem(c);
    EXPECT_EQ(strategy->starts, 2);
    ctx.cancelWorkItem(c);
    // No poll lies between the cancel and this check: the stop has to come from within
    // cancelWorkItem itself.
    EXPECT_EQ(strategy->stops, 2);
}

TEST_F(JobEngine, TheDestructorEndsEveryChildAndCallsNothing) {
    // This test uses a context of its own, because the fixture's lives until the test is over and
    // its destruction could not be observed from here.
    auto owned = std::make_unique<TsKelNativeClientContext>();
    owned->setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
    auto a = line(), b = line();
    owned->submitWorkItem(a);
    owned->submitWorkItem(b);
    // Both children must be running before the context goes, or there would be nothing for its
    // destructor to end.
    ASSERT_TRUE(tsTestPollUntil(*owned, [&] { return a->pid() > 0 && b->pid() > 0; }));
    std::vector<int> pids = owned->childProcessIds();
    EXPECT_EQ(pids, (std::vector<int>{a->pid(), b->pid()}));
    // The test still holds both items after the context is gone, so their events can be counted
    // again and must be unchanged.
    size_t heardA = a->events.size(), heardB = b->events.size();
    owned.reset();
    for (int pid : pids) EXPECT_TRUE(tsTestProcessGone(pid));
    EXPECT_EQ(a->events.size(), heardA);
    EXPECT_EQ(b->events.size(), heardB);
}

TEST_F(JobEngine, AnnouncementsBecomeEnvelopesAndTheConsoleGoesOn) {
    // Commas and parentheses in the value; the file lies in the job folder and is inlined.
    auto item = script(
        "read cmd; read out\n"
        "printf '{\"k\":\"T\\303\\274r\"}' > 'a,b)(c.json'\n"
        "printf '!TSESAPI:onOutputReady(Name,%s/a,b)(c.json,True)\\n' \"$PWD\" >&3\n"
        "read token; echo \"token=$token cmd=$cmd out=$out\"\n"
        "printf '!TSESAPI:onOutputReady(Second,rel,False)\\n' >&3\n"
        "read token; echo \"tmp=$TMPDIR pwd=$PWD\"\n"
        "ls /proc/$$/fd | sort -n | tr '\\n' ' '; echo\n");
    // The value holds a comma and parentheses itself, so the name ends at the first comma and the
    // flag begins after the last. "Name,<folder>/a,b)(c.json,True" gives the name "Name", the
    // value "<folder>/a,b)(c.json" and the flag True. After each announcement the script waits for
    // a line, and the log shows that line to be CONTINUE.
    ASSERT_TRUE(ctx.submitWorkItem(item));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"pending", "progress", "file", "json", "file", "json",
                                                       "success", "complete"}));
    std::string report = item->outcome()["reportUrl"].asString();
    // Each announcement gives two events, first "file" with the bare value and then "json" with
    // the envelope: events 2 and 3 for the first, 4 and 5 for the second.
    EXPECT_EQ(item->events[2].text, report + "/a,b)(c.json");
    const Json::Value& data = item->events[3].json["data"];
    EXPECT_EQ(data["name"].asString(), "Name");
    EXPECT_EQ(data["url"].asString(), report + "/a,b)(c.json");
    EXPECT_EQ(data["json"]["k"].asString(), "T\xC3\xBCr");
    // The flag of the second announcement is False, so its envelope comes without the content of a
    // file.
    EXPECT_FALSE(item->events[5].json["data"].isMember("json"));
    std::string log = item->outcome()["consoleLog"].asString();
    EXPECT_NE(log.find("token=CONTINUE cmd=RUN out=" + folder), std::string::npos) << log;
    EXPECT_NE(log.find("tmp=" + report + " pwd=" + report), std::string::npos) << log;
    // Descriptors 0 to 3, and none of the host's (the shell keeps its script on 10 or above).
    size_t at = log.find("\n0 1 2 3 ");
    ASSERT_NE(at, std::string::npos) << log;
    // This cuts out the line of descriptor numbers. The list is that of the shell, since $$ stays
    // its process id inside the pipeline, so descriptors opened by ls do not appear. A number from
    // 4 to 9 would be one that leaked from the host.
    std::istringstream fds(log.substr(at + 1, log.find('\n', at + 1) - at - 1));
    for (int fd; fds >> fd;) EXPECT_TRUE(fd <= 3 || fd >= 10) << log;
}

TEST_F(JobEngine, ProtocolFaultsFailTheJob) {
    struct Case {
        const char* name;
        const char* body;
        const char* reason;
    };
    // The first case ends without a line break and fails although the script exits with 0, so a
    // fault in the protocol outweighs a good status. The long line has 1048576 bytes against a
    // limit of 65536. The last case keeps to the protocol and shows that a plain bad status is
    // still reported as such.
    const Case cases[] = {
        {"cut last line", "printf '!TSESAPI:onOutputReady(N,V,False)' >&3; exit 0\n", "protocol: a cut line"},
        {"a 1 MiB line", "head -c 1048576 /dev/zero | tr '\\0' a >&3; echo >&3; read t; exit 0\n",
         "protocol: a line over 64 KiB"},
        {"garbage", "echo hello >&3; read t; exit 0\n", "protocol: a line that is no announcement"},
        {"no flag", "echo '!TSESAPI:onOutputReady(N,V)' >&3; read t; exit 0\n",
         "protocol: a line that is no announcement"},
        {"exit status", "exit 3\n", "exit status 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = script(c.body);
        ctx.submitWorkItem(item);
        ASSERT_TRUE(runToEnd(30));
        EXPECT_EQ(item->count("failure"), 1);
        EXPECT_EQ(item->count("complete"), 1);
        EXPECT_EQ(item->count("json"), 0);
        EXPECT_EQ(reasonOf(*item), c.reason);
        EXPECT_TRUE(tsTestProcessGone(item->pid()));
    }
}

TEST_F(JobEngine, OnlyRegularJsonFilesInsideTheJobOrAnOutputFolderAreInlined) {
    std::string outside = tsTestMakeFolder("outside");
    // The content is good JSON, so where the file lies is the one reason not to inline it.
    tsTestWriteFile(outside + "/o.json", "{\"secret\":1}");
    // The file starts with a UTF-8 byte order mark, which must not stop it from being parsed. Its
    // folder is the value of Out, an output argument, and that is what admits it although it lies
    // outside the job folder.
    tsTestWriteFile(folder + "/put.json", "\xEF\xBB\xBF{\"put\":true}");
    auto item = script(
        "read cmd; read out\n"
        "announce() { printf '!TSESAPI:onOutputReady(%s,%s,True)\\n' \"$1\" \"$2\" >&3; read t; }\n"
        "announce outside '" + outside + "/o.json'\n"
        "mkfifo fifo; announce fifo \"$PWD/fifo\"\n"
        "echo 'not json' > bad.json; announce bad \"$PWD/bad.json\"\n"
        "ln -s '" + outside + "/o.json' link.json; announce link \"$PWD/link.json\"\n"
        "announce missing \"$PWD/missing.json\"\n"
        "announce put \"$out/put.json\"\n"
        "echo '!TSESAPI:onOutputReady(stdout,x,True)'\n");
    ctx.submitWorkItem(item);
    // Opening a fifo for reading waits for a writer, and none comes here. An engine that opened it
    // in the plain way would hang inside poll.
    ASSERT_TRUE(runToEnd(30));
    EXPECT_EQ(item->count("success"), 1) << reasonOf(*item);
    std::vector<Json::Value> envelopes;
    for (const auto& e : item->events)
        if (e.kind == "json") envelopes.push_back(e.json["data"]);
    ASSERT_EQ(envelopes.size(), 6u) << "a protocol text on standard output announces nothing";
    // In the order announced these are the file outside, the fifo, the text that is not JSON, the
    // link that leads outside and the missing file. Each still gets its envelope, without content,
    // and the job succeeds.
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(envelopes[i].isMember("json")) << envelopes[i]["name"].asString();
    EXPECT_TRUE(envelopes[5]["json"]["put"].asBool());
}

TEST_F(JobEngine, AFloodOfOutputDoesNotStallTheChild) {
    // The script writes 20 MiB, more than the log keeps and far more than a pipe holds. If the
    // engine stopped reading once the log was full, the child would block in its write and not
    // reach the announcement.
    auto item = script(
        "read cmd; head -c 20971520 /dev/zero\n"
        "printf '!TSESAPI:onOutputReady(N,x,False)\\n' >&3; read t; echo done\n");
    std::int64_t logSize = -1;
    item->hook = [&](TsTestWorkItem& self, const TsTestJobEvent& e) {
        // The size has to be taken inside the success callback, since the job folder and its log
        // are gone when runToEnd returns. A size of -1 would mean that the hook did not run.
        if (e.kind == "success") logSize = tsPalFileSize(TsString(self.outcome()["reportUrl"].asString() + "/console.log"));
    };
    ctx.submitWorkItem(item);
    ASSERT_TRUE(runToEnd(60));
    EXPECT_EQ(item->count("success"), 1) << reasonOf(*item);
    EXPECT_EQ(item->count("json"), 1);
    EXPECT_EQ(logSize, 16 << 20) << "console.log keeps the first 16 MiB";
    // The word "done" is printed after the 20 MiB, beyond what console.log keeps. The consoleLog
    // text therefore has to come from the end of the output, not from the start of that file.
    EXPECT_NE(item->outcome()["consoleLog"].asString().find("done"), std::string::npos);
}

TEST_F(JobEngine, FilesLeftInTheConsolesTemporaryFolderGoWithTheJob) {
    // The console's temporary folder is its job folder: partial results it never deletes go with it.
    auto item = script(
        "read cmd; read out\n"
        "d=\"$TMPDIR/tessaro-$(id -u)\"; mkdir -p -m 700 \"$d\"; f=\"$d/0a1b-2c3d-4e5f-6a7b_BlockList.json\"\n"
        "echo '{\"BlockList\":[]}' > \"$f\"\n"
        "printf '!TSESAPI:onOutputReady(BlockList,%s,False)\\n' \"$f\" >&3; read t\n");
    std::string announced;
    bool existed = false;
    item->hook = [&](TsTestWorkItem&, const TsTestJobEvent& e) {
        if (e.kind != "file") return;
        announced = e.text;
        // Whether the file exists is noted during the callback, so its absence at the end can be
        // put down to the job's clean-up and not to a file that was never made.
        existed = tsPalIsFile(TsString(e.text));
    };
    ctx.submitWorkItem(item);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(item->count("success"), 1) << reasonOf(*item);
    ASSERT_TRUE(existed) << announced;
    EXPECT_EQ(announced.rfind(item->outcome()["reportUrl"].asString() + "/", 0), 0u) << announced;
    EXPECT_FALSE(tsPalExists(TsString(announced)));
}

TEST_F(JobEngine, TheConsolesExitStatusSaysWhatHappened) {
    tsKelAddActivity({u"Test.Unknown", u"NOSUCHCOMMAND", u"HostDwg", {}});
    auto unknown = std::make_shared<TsTestWorkItem>(
        u"Test.Unknown", std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", drawing}});
    auto noDrawing = line();
    // Argument 0 is the drawing. The engine does not refuse a path to a missing file; the console
    // finds out and exits with 2, apart from the 3 for a command it does not know.
    noDrawing->m_args[0].value = TsString(folder + "/missing.dwg");
    ctx.submitWorkItem(unknown);
    ctx.submitWorkItem(noDrawing);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(reasonOf(*unknown), "exit status 3");
    EXPECT_EQ(reasonOf(*noDrawing), "exit status 2");
    // Without the protocol descriptor the console does not run a job.
    TsTestProcessResult r = tsTestRun(tsTestBinDir() + "/tscoreconsole", {"--job", drawing.toUtf8()},
                                      "SAVEAS\n" + folder + "/never.dwg\n");
    // This run is made directly, without the engine, so nothing has opened descriptor 3 for it.
    // The missing output file shows that the console stopped before it ran the command.
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_FALSE(tsPalExists(TsString(folder + "/never.dwg")));
}

TEST(JobEngineSettings, ChildrenAndTimeLimitFromTheEnvironment) {
    // The variables are set before each context is made, as the constructor has to see them. The
    // time limit is given in seconds and may have a fraction: 1.5 becomes 1500 milliseconds.
    setenv("TESSARO_JOB_CHILDREN", "3", 1);
    setenv("TESSARO_JOB_TIMEOUT", "1.5", 1);
    TsKelNativeClientContext set;
    EXPECT_EQ(set.maxChildren(), 3);
    EXPECT_EQ(set.timeLimitMilliseconds(), 1500);
    setenv("TESSARO_JOB_CHILDREN", "none", 1);
    setenv("TESSARO_JOB_TIMEOUT", "-2", 1);
    TsKelNativeClientContext bad;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // A value that is no number falls back to the number of processors, held between 1 and 8: a
    // machine with 16 gets 8. A negative time limit falls back to 300000 milliseconds, five
    // minutes.
    EXPECT_EQ(bad.maxChildren(), static_cast<int>(std::clamp<long>(cpus, 1, 8)));
    EXPECT_EQ(bad.timeLimitMilliseconds(), 300'000);
    bad.setMaxChildren(0);
    // Zero children would leave each job waiting for good, so the setter raises it to 1.
    EXPECT_EQ(bad.maxChildren(), 1);
    EXPECT_EQ(TsString(tsTestBinDir() + "/tscoreconsole"), bad.consolePath()) << "beside the executable";
    unsetenv("TESSARO_JOB_CHILDREN");
    unsetenv("TESSARO_JOB_TIMEOUT");
}

TEST_F(JobEngine, AChildThatIgnoresTheEndIsKilledTwoSecondsLater) {
    ctx.setTimeLimitMilliseconds(200);
    // The empty trap makes the shell ignore SIGTERM, and the sleep it starts inherits that. When
    // standard input is closed, read fails at once, and the sleep keeps the loop from spinning.
    // The script does not end by itself, so SIGKILL is what stops it.
    auto item = script("trap '' TERM; read cmd; read out; while :; do read x || sleep 1; done\n");
    ctx.submitWorkItem(item);
    ASSERT_TRUE(runToEnd(30));
    EXPECT_EQ(reasonOf(*item), "timed out");
    EXPECT_TRUE(tsTestProcessGone(item->pid()));
}

namespace {
// An item only the engine owns, which cancels itself from inside a callback.
struct SelfCancelling : TsTestWorkItem {
    using TsTestWorkItem::TsTestWorkItem;
    // The flag belongs to the test and outlives the item. The pointer has no default target, so it
    // must be set before the last owner lets go.
    ~SelfCancelling() override { *destroyed = true; }
    bool* destroyed = nullptr;
};
}  // namespace

TEST_F(JobEngine, AnItemTheEngineAloneOwnsLivesUntilTheCallbackThatCancelsItReturns) {
    bool destroyed = false;
    std::vector<std::string> heard;
    // After its announcement the script waits for two more lines, so it is still running when the
    // hook cancels the item.
    ctx.setConsolePath(TsString(tsTestConsoleScript(
        "announcer", "read cmd; read out; printf '!TSESAPI:onOutputReady(N,/x,True)\\n' >&3; read t; read more\n")));
    {
        auto item = std::make_shared<SelfCancelling>(
            kScript, std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", drawing},
                                                       {u"Out", u"url", u"put", TsString(folder)}});
        item->destroyed = &destroyed;
        // A shared pointer kept in the item's own hook would be a cycle and the item would not be
        // destroyed. With a weak one, the engine is the sole owner as soon as the enclosing block
        // ends.
        std::weak_ptr<TsKelWorkItem> self = item;
        item->hook = [&, self](TsTestWorkItem& me, const TsTestJobEvent& e) {
            heard.push_back(e.kind);
            if (e.kind != "file") return;
            // The pointer made by lock() is gone at the end of this statement, and the cancel
            // makes the engine drop the job. From here on the item lives only if the engine holds
            // a reference of its own for the length of the callback.
            ctx.cancelWorkItem(self.lock());
            // Still alive here, and still usable.
            heard.push_back(me.workItemActivityId().toUtf8());
        };
        ctx.submitWorkItem(item);
    }
    ASSERT_TRUE(runToEnd(30));
    EXPECT_TRUE(destroyed);
    // The "json" event that otherwise follows "file" is missing, and so is "complete": the cancel
    // takes effect between the two events of one announcement.
    EXPECT_EQ(heard, (std::vector<std::string>{"pending", "progress", "file", "Test.Script"}));
}
