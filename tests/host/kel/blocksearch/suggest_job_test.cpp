// The scorer as the job engine runs it: "Tessaro.BlockSuggestion+prod" in the real console copy of
// the host, the eight values as its answers, its failures as the job's, and a cancel while it runs.

#include "host/db/builder.h"
#include "host/kel/activity.h"
#include "host/kel/blocksearch/index.h"
#include "host/kel/clientcontext.h"
#include "host/kel/protocol.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// This suite does not add the activity itself, so the name has to match one the engine already
// knows.
const TsString kSuggest = u"Tessaro.BlockSuggestion+prod";

// Each test gets a small library of its own: a drawing with two blocks, the index made from it,
// and the two JSON files the scorer takes as input. A test then builds an item, submits it and
// polls, and judges the job by the events the item recorded and the files left in the work folder.
class SuggestJob : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
        TsRxVariablesDictionary::get()->getVariable(u"BLOCKINDEXINGLOCAL")->setValue(TsVarValue::ofShort(0));
        lib = tsTestMakeFolder("lib");
        work = tsTestMakeFolder("work");
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        TsDbObjectId chair = b.block(u"CHAIR");
        b.line({0, 0, 0}, {4, 0, 0}, chair);
        b.line({4, 0, 0}, {4, 6, 0}, chair);
        b.circle({0, 0, 0}, 3, b.block(u"TABLE"));
        // The steps depend on one another: the index is made from the saved drawing, and both JSON
        // files name paths inside the index folder. A fatal failure in SetUp makes gtest skip the
        // test body, so no job runs on half a library.
        ASSERT_EQ(db.saveAs(TsString(lib + "/furniture.dwg")), Tsro::eOk);
        TsBlockIndexOutcome outcome;
        TsString error;
        ASSERT_TRUE(tsBlockIndexDrawing(TsString(lib + "/furniture.dwg"), outcome, error)) << error.toUtf8();
        Json::Value list;
        list["files"].append(outcome.folder.toUtf8() + "/encode.cbor");
        tsTestWriteFile(work + "/filelist.json", tsKelJsonText(list));
        Json::Value request;
        // The request asks with the chair's own picture from the index and with the text "chair",
        // so it names a block the library holds.
        request["shape"].append(outcome.folder.toUtf8() + "/SVG/CHAIR.svg");
        request["text"].append("chair");
        tsTestWriteFile(work + "/request.json", tsKelJsonText(request));
    }

    // The folder given here moves EncodeFile alone; the other paths stay in the work folder. A
    // test can so spoil a single argument and know which one the engine has to name. The path of
    // the request doubles as the item's id.
    std::shared_ptr<TsTestWorkItem> item(const TsString& method = u"adaptive", const TsString& workFolder = TsString()) {
        TsString w = workFolder.isEmpty() ? TsString(work) : workFolder;
        return std::make_shared<TsTestWorkItem>(
            kSuggest,
            std::vector<TsKelWorkItemArgument>{
                {u"BlockInfoJson", u"url", u"", TsString(work + "/request.json")},
                {u"FileList", u"url", u"", TsString(work + "/filelist.json")},
                {u"EncodeFile", u"url", u"", w + u"/encode.json"},
                {u"Result", u"url", u"put", TsString(work + "/suggest.json")},
                {u"Version", u"value", u"read", u"2.2"},
                {u"Threshold", u"value", u"read", u"0.300000"},
                {u"TopK", u"value", u"read", u"-2"},
                {u"Method", u"value", u"read", method},
            },
            TsString(work + "/request.json"));
    }
    // Callbacks and job progress depend on polling, so the wait itself drives the engine. The
    // result is false if a job is still held at the limit.
    bool runToEnd() { return tsTestPollUntil(ctx, [&] { return ctx.jobCount() == 0; }, 60); }

    TsKelNativeClientContext ctx;
    std::string lib, work;
};

}  // namespace

TEST_F(SuggestJob, TheScorerGetsTheEightValuesAndReportsInTheJobFolder) {
    auto job = item();
    Json::Value report;
    // The report lies in the job folder, which is removed after the last callback. It has to be
    // read while the success callback runs; once runToEnd returns it is too late.
    job->hook = [&](TsTestWorkItem&, const TsTestJobEvent& e) {
        if (e.kind != "success") return;
        std::string folder = e.json["data"]["reportUrl"].asString();
        EXPECT_TRUE(tsKelParseJsonText(tsTestReadFile(folder + "/report.json"), report));
    };
    ASSERT_TRUE(ctx.submitWorkItem(job));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(job->count("success"), 1) << job->outcome().toStyledString();
    const Json::Value& a = report["arguments"];
    EXPECT_EQ(a["BlockInfoJson"].asString(), work + "/request.json");
    EXPECT_EQ(a["FileList"].asString(), work + "/filelist.json");
    EXPECT_EQ(a["EncodeFile"].asString(), work + "/encode.json");
    EXPECT_EQ(a["Result"].asString(), work + "/suggest.json");
    EXPECT_EQ(a["Version"].asString(), "2.2");
    EXPECT_EQ(a["Threshold"].asString(), "0.300000");
    EXPECT_EQ(a["TopK"].asString(), "-2");
    EXPECT_EQ(a["Method"].asString(), "adaptive");
    // Both blocks of the library, CHAIR and TABLE, appear as candidates, although a TopK of -2
    // leaves the result file without blocks. The report thus shows that the scorer did look at the
    // library.
    EXPECT_EQ(report["candidates"].size(), 2u);
    Json::Value result;
    ASSERT_TRUE(tsKelParseJsonText(tsTestReadFile(work + "/suggest.json"), result));
    EXPECT_EQ(result["blocks"].size(), 0u) << "TopK -2: none";
    EXPECT_TRUE(tsPalIsFile(TsString(work + "/encode.json")));
}

TEST_F(SuggestJob, AnUnknownMethodFailsTheJob) {
    auto job = item(u"neural");
    ASSERT_TRUE(ctx.submitWorkItem(job));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(job->count("failure"), 1);
    EXPECT_EQ(job->outcome()["reason"].asString(), "exit status 5");
    // The status alone could come from another failure, so the console's own message is looked for
    // as well.
    EXPECT_NE(job->outcome()["consoleLog"].asString().find("unknown method: neural"), std::string::npos);
}

TEST_F(SuggestJob, AWorkFolderHoldingALineBreakFailsBeforeAnyChild) {
    auto job = item(u"adaptive", TsString(work + "/a\nb"));
    ASSERT_TRUE(ctx.submitWorkItem(job));
    ASSERT_TRUE(runToEnd());
    // There is no "progress" between "pending" and "failure", which is how the events show that no
    // child was started. The answers go to the console one to a line, and a path with a line break
    // would arrive as two.
    EXPECT_EQ(job->kinds(), (std::vector<std::string>{"pending", "failure", "complete"}));
    EXPECT_EQ(job->outcome()["reason"].asString(), "refused argument EncodeFile: it holds a line break");
}

TEST_F(SuggestJob, ACancelWhileTheScorerWaitsEndsItsChild) {
    // Set before the job is submitted, so that the child inherits it. A minute is far longer than
    // the steps up to the cancel take, so the scorer is still waiting when it is ended.
    ASSERT_TRUE(tsPalSetEnv(u"TESSARO_BLOCKSUGGEST_DELAY_MS", u"60000"));
    auto job = item();
    int pid = -1;
    job->hook = [&](TsTestWorkItem& self, const TsTestJobEvent& e) {
        if (e.kind == "progress") pid = self.pid();
    };
    ASSERT_TRUE(ctx.submitWorkItem(job));
    // The cancel must meet a running child. Without this wait the item could still be queued, and
    // the test would pass without ending a process.
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return pid > 0; }, 30));
    EXPECT_TRUE(ctx.cancelWorkItem(job));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(tsTestProcessGone(pid));
    EXPECT_EQ(job->kinds(), (std::vector<std::string>{"pending", "progress"})) << "a cancelled item hears nothing more";
    // The scorer was stopped during its delay, so it did not get as far as writing a result.
    EXPECT_FALSE(tsPalExists(TsString(work + "/suggest.json")));
    // The environment belongs to the whole process, and the children of later tests would inherit
    // the delay.
    tsPalUnsetEnv(u"TESSARO_BLOCKSUGGEST_DELAY_MS");
}
