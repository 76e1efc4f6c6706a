// Search requests through the real job engine; the console is a small script that plays the
// search engine's part where a test needs to say what the job writes.

#include "host/kel/activity.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"
#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/suggest/search_request.h"
#include "tsblock/suggest/search_task.h"
#include "tsblock/suggest/suggest_utils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// SetUp registers the activity under this id, and a request must report the same id.
const TsString kActivity = u"Tessaro.BlockSuggestion+prod";

// A task that keeps its paths in one folder and logs its completions. The search gets it as a raw
// pointer, so a test keeps it alive until the jobs have ended or lets it delete itself in the
// callback.
class RecordingTask : public IBlockSearchTask {
public:
    RecordingTask(const std::string& folder)
        : m_info(TsString(folder + "/request.json")), m_result(TsString(folder + "/suggest.json")), m_work(TsString(folder)) {}
    const TsString& blockInfoJsonPath() const override { return m_info; }
    const TsString& resultJsonPath() const override { return m_result; }
    const TsString& workFolder() const override { return m_work; }
    void onCompleted(bool failed, const TsString& payload) override {
        calls.push_back(failed);
        payloads.push_back(payload.toUtf8());
        // Read during the call and not after the run, so it shows what the task itself would find
        // at that moment.
        resultAtCall = tsTestReadFileOrEmpty(m_result.toUtf8());
        // The hook comes last because it may delete this task; no member may be used after it.
        if (hook) hook(this);
    }
    static std::string tsTestReadFileOrEmpty(const std::string& path) {
        // A missing file is recorded as empty text, so a test can tell "nothing written" from a
        // rewritten result.
        return tsPalExists(TsString(path)) ? tsTestReadFile(path) : std::string();
    }
    // One entry per call, true for a failure; payloads has its text at the same index.
    std::vector<bool> calls;
    std::vector<std::string> payloads;
    std::string resultAtCall;
    std::function<void(RecordingTask*)> hook;
    TsString m_info, m_result, m_work;
};

void setVariable(const char16_t* name, const TsVarValue& value) {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    // The old entry is removed first, so the variable can change its type along with its value. A
    // default TsVarValue has type None and leaves the variable missing.
    vars->removeVariable(name);
    if (value.type != TsVarType::None) vars->addVariable(name, value);
}

// Gives each test a fresh work folder and a console that succeeds at once. Tests start searches,
// drive the engine with runToEnd and then look at what the task recorded.
class SearchRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // The activity may still be registered from an earlier test in the same process, so it is
        // looked up before it is added.
        if (!tsKelFindActivity(kActivity))
            tsKelAddActivity({kActivity, u"BLOCKSUGGEST", u"BlockInfoJson",
                              {u"FileList", u"EncodeFile", u"Result", u"Version", u"Threshold", u"TopK", u"Method"}});
        folder = tsTestMakeFolder("work" + std::to_string(++folders));
        tsTestWriteFile(folder + "/request.json", "{}");
        console("exit 0");
    }
    void TearDown() override {
        // Completed requests stay in this list, so without the clear they would be counted by the
        // next test.
        blockSearchRequests().clear();
        releaseKelNativeClientContext();
    }
    // The console the engine starts: the script's body runs in the job's folder.
    void console(const std::string& body) {
        // Each call writes a script under a new name, so a later console does not alter one that
        // is already in use.
        kelNativeClientContext()->setConsolePath(TsString(tsTestConsoleScript("console" + std::to_string(++scripts), body)));
    }
    bool runToEnd() {
        TsKelNativeClientContext* ctx = kelNativeClientContext();
        // Polls the engine until its job count is 0 and returns false if the limit of 60 runs out
        // first. The callbacks of the searches have been made by then, so tests check them only
        // after this.
        return tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }, 60);
    }
    // Starts the task's search, aborts it once its child runs, and expects the child gone and the
    // task never called.
    void abortWhileRunning(RecordingTask& task) {
        ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
        TsKelNativeClientContext* ctx = kelNativeClientContext();
        // The engine lists a process id only when the child has started. Aborting earlier would
        // test the cancelling of a waiting job instead.
        ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return !ctx->childProcessIds().empty(); }, 30));
        // The id is taken before the abort, as the engine need not list the child afterwards.
        int pid = ctx->childProcessIds().front();
        EXPECT_TRUE(abortSimilarBlockSearchInLibrary(&task));
        ASSERT_TRUE(runToEnd());
        // An empty job list does not prove that the process has ended, so the process itself is
        // waited for.
        EXPECT_TRUE(tsTestPollUntil(*ctx, [&] { return tsTestProcessGone(pid); }, 30));
        EXPECT_TRUE(task.calls.empty());
    }
    std::string folder;
    // The test framework builds a new fixture object for each test, so both counters start at 0
    // again and only keep names apart within one test: SetUp uses console1, the first script of
    // the test body is console2.
    int scripts = 0;
    int folders = 0;
};

std::map<std::string, TsKelWorkItemArgument> byName(const std::vector<TsKelWorkItemArgument>& args) {
    std::map<std::string, TsKelWorkItemArgument> m;
    // An argument that repeats a name would replace the earlier one.
    for (const auto& a : args) m[a.name.toUtf8()] = a;
    return m;
}

}  // namespace

TEST_F(SearchRequests, TheEightArgumentsInOrder) {
    setVariable(u"BLOCKSUGGESTIONRESULTSCOUNT", TsVarValue::ofShort(-2));
    setVariable(u"BLOCKSUGGESTIONTHRESHOLD", TsVarValue::ofReal(0.3));
    setVariable(u"BLOCKSUGGESTIONMETHOD", TsVarValue::ofString(u"text"));
    setVariable(u"BLOCKEXTRACTORVERSION", TsVarValue::ofString(u"3"));
    setVariable(u"BLOCKSUGGESTIONMLVERSION", TsVarValue::ofString(u"1"));
    RecordingTask task(folder);
    TsBlockSearchRequest request(&task);
    // The id is the path of the request file, so two searches of one task carry the same id and
    // cannot be told apart by it.
    EXPECT_EQ(request.workItemId(), task.blockInfoJsonPath());
    EXPECT_EQ(request.priority(), 2);
    EXPECT_EQ(request.workItemActivityId(), kActivity);
    // Making the request and asking for its arguments also writes filelist.json into the work
    // folder, which the last check reads.
    std::vector<TsKelWorkItemArgument> args = request.workItemArguments();
    // Each row holds name, kind, verb and value. The parts "3" and "1" are joined to version
    // "3.1", the real 0.3 is written with six decimals, and the count of -2 goes through
    // unchanged. Order matters, since the rows are compared by index.
    const std::vector<std::vector<std::string>> expected = {
        {"BlockInfoJson", "url", "", folder + "/request.json"},
        {"FileList", "url", "", folder + "/filelist.json"},
        {"EncodeFile", "url", "", folder + "/encode.json"},
        {"Result", "url", "put", folder + "/suggest.json"},
        {"Version", "value", "read", "3.1"},
        {"Threshold", "value", "read", "0.300000"},
        {"TopK", "value", "read", "-2"},
        {"Method", "value", "read", "text"},
    };
    // A wrong count has to stop the test here, because the loop indexes the expected rows by the
    // position of each argument.
    ASSERT_EQ(args.size(), expected.size());
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(args[i].name.toUtf8(), expected[i][0]);
        EXPECT_EQ(args[i].kind.toUtf8(), expected[i][1]);
        EXPECT_EQ(args[i].verb.toUtf8(), expected[i][2]);
        EXPECT_EQ(args[i].value.toUtf8(), expected[i][3]);
    }
    EXPECT_EQ(tsTestReadFile(folder + "/filelist.json"), "{\"files\":[]}") << "no managed module: an empty list";
}

TEST_F(SearchRequests, BackslashesOfThePathsBecomeSlashes) {
    struct WinTask : RecordingTask {
        WinTask(const std::string& f) : RecordingTask(f) {
            // These replace the paths set by the base constructor. No such folder exists here, so
            // the file list cannot be written and its argument is empty, while the other paths are
            // only rewritten as text and need no file.
            m_info = u"C:\\q\\info.json";
            m_result = u"C:\\q\\r.json";
            m_work = u"C:\\w";
        }
    } task(folder);
    auto args = byName(TsBlockSearchRequest(&task).workItemArguments());
    EXPECT_EQ(args["EncodeFile"].value, TsString(u"C:/w/encode.json"));
    EXPECT_EQ(args["BlockInfoJson"].value, TsString(u"C:/q/info.json"));
    EXPECT_EQ(args["Result"].value, TsString(u"C:/q/r.json"));
    EXPECT_EQ(args["FileList"].value, TsString()) << "a work folder that cannot take the list";
}

TEST_F(SearchRequests, TheKindOfRequestFollowsBlockIndexingLocal) {
    struct Case {
        TsVarValue value;
        bool local;
    };
    // Of these values only the short 0 leads to the plain request. The real 0 is the telling case:
    // its type is wrong, so its value is ignored and the local kind is used, as for a missing
    // variable.
    const Case cases[] = {{TsVarValue::ofShort(0), false}, {TsVarValue(), true}, {TsVarValue::ofReal(0), true},
                          {TsVarValue::ofShort(1), true}};
    RecordingTask task(folder);
    for (const Case& c : cases) {
        setVariable(u"BLOCKINDEXINGLOCAL", c.value);
        ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
        // A new request is added at the back of the list, and its dynamic type shows which kind
        // was chosen.
        bool local = dynamic_cast<TsBlockSearchRequest2*>(blockSearchRequests().back().get()) != nullptr;
        EXPECT_EQ(local, c.local);
    }
    EXPECT_TRUE(runToEnd());
    EXPECT_EQ(task.calls.size(), 4u);
    // A null task is turned down without adding an entry, so the list still holds the four
    // requests from the loop.
    EXPECT_FALSE(searchSimilarBlockInLibrary(nullptr));
    EXPECT_EQ(blockSearchRequests().size(), 4u) << "completion leaves the requests in the list";
}

TEST_F(SearchRequests, SuccessAndFailureReachTheTaskOnce) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    RecordingTask ok(folder);
    ASSERT_TRUE(searchSimilarBlockInLibrary(&ok));
    ASSERT_TRUE(runToEnd());
    // Comparing with a vector of one element checks the number of calls and the outcome together.
    ASSERT_EQ(ok.calls, std::vector<bool>{false});
    Json::Value payload;
    ASSERT_TRUE(parseJsonString(ok.payloads[0], payload));
    // The payload names the work item by its id, which is the path of the request file.
    EXPECT_EQ(payload["data"]["id"].asString(), folder + "/request.json");

    // The exit code other than 0 is what fails this job. The new folder has no request.json, but
    // the script does not read one.
    console("exit 3");
    RecordingTask bad(tsTestMakeFolder("bad"));
    ASSERT_TRUE(searchSimilarBlockInLibrary(&bad));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(bad.calls, std::vector<bool>{true});
    // The first request is still in the list, yet the end of another job must not call its task
    // again.
    EXPECT_EQ(ok.calls.size(), 1u);
}

TEST_F(SearchRequests, ALocalCacheResultNamesItsDrawingsBeforeTheTaskIsCalled) {
    // The short 1 selects the kind of request that rewrites the result before it calls the task.
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(1));
    RecordingTask task(folder);
    // The job writes a result without drawing paths; no drawing is listed, so none is named.
    console("printf '%s' '{\"blocks\":[{\"dwgPathHash\":\"X\",\"name\":\"A\"}]}' > '" + folder + "/suggest.json'\nexit 0");
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(task.resultAtCall, R"({"blocks":[{"dwgPathHash":"X","name":"A"}]})") << "written back compactly";

    // No result written at all: the task finds {"blocks":null}.
    console("exit 0");
    RecordingTask none(tsTestMakeFolder("none"));
    ASSERT_TRUE(searchSimilarBlockInLibrary(&none));
    ASSERT_TRUE(runToEnd());
    // The script wrote no result, so a file that is already there during the call proves that the
    // rewrite came first.
    EXPECT_EQ(none.resultAtCall, R"({"blocks":null})");

    // A failed job's result is not touched.
    console("exit 1");
    RecordingTask failed(tsTestMakeFolder("failed"));
    ASSERT_TRUE(searchSimilarBlockInLibrary(&failed));
    ASSERT_TRUE(runToEnd());
    // Empty text stands for no file: after a failure the rewrite that would have made
    // {"blocks":null} is left out.
    EXPECT_EQ(failed.resultAtCall, "");
}

TEST_F(SearchRequests, TheJobsReportIsCopiedIntoTheWorkFolderAfterTheCall) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    RecordingTask task(folder);
    // Starts as true, so the test also fails if the hook never runs.
    bool seenBefore = true;
    task.hook = [&](RecordingTask*) { seenBefore = tsPalExists(TsString(folder + "/report.txt")); };
    // The script runs in the job's folder, so the report is written there and reaches the work
    // folder only through the copy.
    console("echo scored > report.txt\nexit 0");
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(seenBefore);
    EXPECT_EQ(tsTestReadFile(folder + "/report.txt"), "scored\n");
    // The script does not write this file, so the copy takes the whole job folder and not just
    // what the script left.
    EXPECT_TRUE(tsPalExists(TsString(folder + "/console.log"))) << "the job folder's files";
}

TEST_F(SearchRequests, ATaskMayAbortOrDeleteItselfInItsCallback) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(1));
    console("echo r > report.txt\nexit 0");
    RecordingTask aborting(folder);
    bool aborted = false;
    // The request is still listed during its own callback, so the abort finds it, returns true and
    // removes the entry while the call is under way.
    aborting.hook = [&](RecordingTask* self) { aborted = abortSimilarBlockSearchInLibrary(self); };
    ASSERT_TRUE(searchSimilarBlockInLibrary(&aborting));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(blockSearchRequests().empty());
    EXPECT_EQ(tsTestReadFile(folder + "/report.txt"), "r\n") << "the folder was read before the call";

    std::string other = tsTestMakeFolder("deleting");
    auto* deleting = new RecordingTask(other);
    // The task's path strings go with it, so the copy that follows cannot ask the task for its
    // work folder. The report must arrive all the same.
    deleting->hook = [](RecordingTask* self) { delete self; };
    ASSERT_TRUE(searchSimilarBlockInLibrary(deleting));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(tsTestReadFile(other + "/report.txt"), "r\n");
}

TEST_F(SearchRequests, AbortsTakeTheOlderRequestAndAPendingOneFirst) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    RecordingTask task(folder), stranger(tsTestMakeFolder("stranger"));
    EXPECT_FALSE(abortSimilarBlockSearchInLibrary(nullptr));
    EXPECT_FALSE(abortSimilarBlockSearchInLibrary(&task)) << "an empty list";
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    // The copied pointers keep both requests alive after their removal, so a later comparison
    // cannot meet a new object at an old address.
    auto first = blockSearchRequests().front(), second = blockSearchRequests().back();
    // Requests are matched by the task's address; a task that started no search finds nothing and
    // leaves the list as it was.
    EXPECT_FALSE(abortSimilarBlockSearchInLibrary(&stranger));
    EXPECT_TRUE(abortSimilarBlockSearchInLibrary(&task));
    ASSERT_EQ(blockSearchRequests().size(), 1u);
    EXPECT_EQ(blockSearchRequests().front(), second) << "the older one went first";
    EXPECT_TRUE(abortSimilarBlockSearchInLibrary(&task));
    EXPECT_TRUE(blockSearchRequests().empty());
    // The engine has not been polled since the searches were started, so the count is 0 through
    // the aborts alone and not because the jobs ended.
    EXPECT_EQ(kelNativeClientContext()->jobCount(), 0u) << "both were cancelled in the engine";
    EXPECT_TRUE(task.calls.empty());

    // A completed search of a task, then a new search from the same address: the abort ends the
    // one under way, and the completed one stays until a second abort.
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    auto pending = blockSearchRequests().back();
    // Age alone would pick the completed request, which is at the front of the list; the pending
    // state outweighs it.
    EXPECT_TRUE(abortSimilarBlockSearchInLibrary(&task));
    ASSERT_EQ(blockSearchRequests().size(), 1u);
    EXPECT_NE(blockSearchRequests().front(), pending);
    EXPECT_EQ(kelNativeClientContext()->jobCount(), 0u);
    EXPECT_TRUE(abortSimilarBlockSearchInLibrary(&task)) << "an abort after completion still removes it";
    EXPECT_TRUE(blockSearchRequests().empty());
    // The one call comes from the search that was allowed to finish; neither abort adds another.
    EXPECT_EQ(task.calls.size(), 1u);
}

TEST_F(SearchRequests, AnAbortWhileTheJobRunsEndsItsChildAndCallsNoTask) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    // The child has to be still running when the abort comes; a script that ended at once would
    // leave nothing to stop.
    console("sleep 30");
    RecordingTask task(folder);
    abortWhileRunning(task);
}

TEST_F(SearchRequests, AWorkFolderHoldingALineBreakFailsTheJobCleanly) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    struct BrokenTask : RecordingTask {
        // The folder is never made, as only the text of its path matters here.
        BrokenTask(const std::string& f) : RecordingTask(f) { m_work = TsString(f + "/a\nb"); }
    } task(folder);
    // Starting still succeeds. The trouble is reported later through the callback, as a failure
    // whose payload gives the cause in data.reason.
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(task.calls, std::vector<bool>{true});
    Json::Value payload;
    ASSERT_TRUE(parseJsonString(task.payloads[0], payload));
    EXPECT_NE(payload["data"]["reason"].asString().find("line break"), std::string::npos) << task.payloads[0];
}

TEST_F(SearchRequests, ThePlaceholderIsMadeOnceAndSubmittedAtEveryCall) {
    EXPECT_EQ(localServerPlaceholderItem(), nullptr);
    ensureLocalServerStarted(60);
    std::shared_ptr<TsKelLocalWorkItem> item = localServerPlaceholderItem();
    // Has to stop the test on null, because the lines below use the item.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->workItemId(), TsString(u"dummyWorkItem"));
    EXPECT_EQ(item->payload(), TsString(u"{}"));
    ensureLocalServerStarted(0);
    ensureLocalServerStarted(0);
    // Same pointer as after the first call, so the later calls reuse the item instead of making
    // new ones.
    EXPECT_EQ(localServerPlaceholderItem(), item);
    // Only lets the submitted work finish before TearDown releases the engine; its outcome is not
    // checked.
    runToEnd();
}

// ---- through the host's search engine (the real console and its scorer) ----

namespace {

// Replaces the scripted console by the real program from the test's bin folder, which has to be
// built for these tests to run. The request and its target drawing are real input for the scorer.
class SearchThroughTheEngine : public SearchRequests {
protected:
    void SetUp() override {
        // Comes first because it makes the folder and sets a script as the console, which the next
        // line overrides.
        SearchRequests::SetUp();
        kelNativeClientContext()->setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
        tsTestWriteFile(folder + "/target.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 220 220\"><line x1=\"0\" y1=\"0\" "
                        "x2=\"219\" y2=\"219\"/></svg>");
        // Overwrites the "{}" of the base set-up. The request holds both a shape and a text, and
        // each test chooses the method through the variable.
        tsTestWriteFile(folder + "/request.json", "{\"shape\":[\"" + folder + "/target.svg\"],\"text\":[\"Door\"]}");
    }
};

}  // namespace

TEST_F(SearchThroughTheEngine, TheScorerGetsTheEightValuesAndItsReportComesBack) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    setVariable(u"BLOCKSUGGESTIONRESULTSCOUNT", TsVarValue::ofShort(-2));
    setVariable(u"BLOCKSUGGESTIONMETHOD", TsVarValue::ofString(u"shape"));
    RecordingTask task(folder);
    // Built from the same task and variables as the search below, so it yields the same arguments,
    // but it is never submitted.
    TsBlockSearchRequest probe(&task);
    std::vector<TsKelWorkItemArgument> sent = probe.workItemArguments();
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(task.calls, std::vector<bool>{false}) << task.payloads[0];
    Json::Value report = readJsonFile(TsString(folder + "/report.json"));
    ASSERT_TRUE(report.isObject()) << "the job's report copied into the work folder";
    // The scorer's report repeats the arguments it received, so each value is compared after its
    // whole way through the engine.
    for (const TsKelWorkItemArgument& a : sent)
        EXPECT_EQ(report["arguments"][a.name.toUtf8()].asString(), a.value.toUtf8()) << a.name.toUtf8();
    // The line break at the end is the scorer's own. With the variable at 0 the result is not
    // rewritten, and a rewrite would have dropped it.
    EXPECT_EQ(task.resultAtCall, "{\"blocks\":[]}\n") << "no drawing listed, no candidate";
    EXPECT_TRUE(tsPalIsFile(TsString(folder + "/encode.json"))) << "the target's encoding";
}

TEST_F(SearchThroughTheEngine, AFailedScorerFailsTheTask) {
    setVariable(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(1));
    // The setting is passed on as it is; the scorer is the one to reject it.
    setVariable(u"BLOCKSUGGESTIONMETHOD", TsVarValue::ofString(u"nonsense"));
    RecordingTask task(folder);
    ASSERT_TRUE(searchSimilarBlockInLibrary(&task));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(task.calls, std::vector<bool>{true});
    EXPECT_EQ(task.resultAtCall, "") << "a failed search's result is not rewritten";
    // The report is copied after a failed job too, so its reason can be read in the work folder.
    EXPECT_NE(tsTestReadFile(folder + "/report.json").find("unknown method"), std::string::npos);
}

TEST_F(SearchThroughTheEngine, AnAbortWhileTheScorerRunsEndsItsChildAndCallsNoTask) {
    // The scorer takes its delay of 30 seconds from the environment it inherits, so this has to be
    // set before the search starts.
    setenv("TESSARO_BLOCKSUGGEST_DELAY_MS", "30000", 1);
    RecordingTask task(folder);
    abortWhileRunning(task);
    // A failed ASSERT in the helper returns only from the helper, so the variable is removed in
    // that case too and does not slow later scorers.
    unsetenv("TESSARO_BLOCKSUGGEST_DELAY_MS");
}
