// The console's extraction commands as the job engine runs them: the real tscoreconsole loads
// TsBlock.cmx, opens the job's drawing and answers the engine; the PNGs are read by python3-pil and
// the result files by python3's json module. The activities no module item sends
// (ExtractAllBlockPreviews, ExtractBlockNameList) get rows of the test's own.

#include "host/base/clock.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/gs/gdiplus.h"
#include "host/kel/activity.h"
#include "host/kel/protocol.h"
#include "host/pal/fs.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/drawing_files.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <random>

namespace {

// Submits work items to the job engine, which runs the real console as a child process, and checks
// the events that come back and the files left in the output folder. The fixture adds the test's
// activities and owns the client context; each test builds its item, has it polled to completion
// and then reads its events, log and files. The later tests kill the child at chosen moments or
// limit its time, and require that every file under its final name is complete. Work items are
// owned by the tests, so they have to outlive their jobs.
void addTestActivities() {
    tsKelAddActivity({u"Test.AllPreviews", u"ExtractAllBlockPreviews", u"HostDwg",
                      {u"Width", u"Height", u"Colour", u"BlackForWhite", u"Result"}});
    tsKelAddActivity({u"Test.NameList", u"ExtractBlockNameList", u"HostDwg", {u"Drawing", u"Result"}});
}

// The argument names have to match the parameter names of the Test.AllPreviews row. Width 32 and
// height 24 differ on purpose from the 64 by 64 seen elsewhere, so a size that was ignored shows
// in the checks.
std::vector<TsKelWorkItemArgument> allPreviewArgs(const std::string& drawing, const std::string& out,
                                                   const std::string& colour = "(255,255,255)") {
    return {{u"HostDwg", u"url", u"", TsString(drawing)},  {u"Width", u"value", u"read", u"32"},
            {u"Height", u"value", u"read", u"24"},         {u"Colour", u"value", u"read", TsString(colour)},
            {u"BlackForWhite", u"value", u"read", u"TRUE"}, {u"Result", u"url", u"put", TsString(out)}};
}

// The announcements of a job: name and whether its envelope carried the file's JSON.
std::vector<std::pair<std::string, bool>> announcements(const TsTestWorkItem& item) {
    std::vector<std::pair<std::string, bool>> list;
    for (const TsTestJobEvent& e : item.events)
        if (e.kind == "json") list.emplace_back(e.json["data"]["name"].asString(), e.json["data"].isMember("json"));
    return list;
}

// python3 reads the files: each JSON with its json module (UTF-8 with a byte-order mark), each PNG with
// PIL; one line per file: "<name> ok <summary>".
std::string pythonRead(const std::vector<std::string>& files) {
    // The output follows the order of the arguments. json.dumps keeps each list of names on one
    // line and escapes quotes and backslashes, so odd names can be compared as plain text.
    std::vector<std::string> args{"-c",
        "import sys, json\n"
        "from PIL import Image\n"
        "for f in sys.argv[1:]:\n"
        "    if f.endswith('.json'):\n"
        "        d = json.load(open(f, encoding='utf-8-sig'))\n"
        "        print('json', len(d['Results']), json.dumps([r['BlockName'] for r in d['Results']]))\n"
        "    else:\n"
        "        im = Image.open(f); im.load(); print('png', im.format, im.size[0], im.size[1])\n"};
    args.insert(args.end(), files.begin(), files.end());
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Gives full paths and includes subfolders, so callers that expect only files have to skip folders
// themselves.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const TsString& name : tsPalListFolder(TsString(folder))) files.push_back(folder + "/" + name.toUtf8());
    return files;
}

std::string consoleLog(const TsTestWorkItem& item) { return item.outcome()["consoleLog"].asString(); }

}  // namespace

class ConsoleExtraction : public ::testing::Test {
protected:
    void SetUp() override { addTestActivities(); }
    void run(TsTestWorkItem& item) {
        // The empty deleter makes the shared pointer a plain reference: the item lives in the test
        // and must not be freed by the engine.
        ctx.submitWorkItem(std::shared_ptr<TsKelWorkItem>(&item, [](TsKelWorkItem*) {}));
        // A timeout here ends only this helper, not the test; callers notice it through their own
        // check of the success count.
        ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return item.completed(); }, 120));
    }
    TsKelNativeClientContext ctx;
};

TEST_F(ConsoleExtraction, ExtractBlockPreviewOfOneBlockWritesOnePngAndOneResultAndAnnouncesIt) {
    const std::string folder = tsTestMakeFolder("one");
    const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/plan.dwg", {"A", "B"});
    const std::string out = folder + "/out";
    TsTestWorkItem item(u"Tessaro.ExtractBlockPreview+prod",
                        {{u"HostDwg", u"url", u"", TsString(drawing)},
                         {u"Blocks", u"value", u"read", u"{\"BlockName\":\"A\"}"},
                         {u"Result", u"url", u"put", TsString(out)}});
    run(item);
    ASSERT_EQ(item.count("success"), 1) << consoleLog(item);
    auto list = announcements(item);
    ASSERT_EQ(list.size(), 1u) << consoleLog(item);
    EXPECT_EQ(list[0], std::make_pair(std::string("BlockPreviewPartialJsonStrResult"), true));
    const Json::Value& json = item.first("json")->json["data"]["json"];
    EXPECT_EQ(json["FileName"].asString(), drawing);
    ASSERT_EQ(json["Results"].size(), 1u);
    EXPECT_EQ(json["Results"][0]["BlockName"].asString(), "A");
    std::string png = json["Results"][0]["PngFilePath"].asString();
    std::vector<std::string> results = filesIn(out + "/results");
    ASSERT_EQ(results.size(), 1u);
    // The item gives no width or height, and the picture comes back at 64 by 64.
    EXPECT_EQ(pythonRead({results[0], png}), "json 1 [\"A\"]\npng PNG 64 64\n");
    EXPECT_NE(consoleLog(item).find("Preview written: " + png), std::string::npos) << consoleLog(item);
    tsTestSaveFuzzSeed("result_file", tsTestReadFile(results[0]));
}

TEST_F(ConsoleExtraction, ExtractAllBlockPreviewsAnnouncesTheListThenEachPreviewThenAllOfThem) {
    const std::string folder = tsTestMakeFolder("all");
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    // The anonymous block *U3 is there to be left out: the name list and the previews must not
    // mention it.
    for (const char* name : {"A", "Flagged", "*U3"}) b.line(TsGePoint3d(), TsGePoint3d(5, 5, 0), b.block(TsString(name)));
    {
        // The record is open for writing only inside this scope, so it is closed again before the
        // drawing is saved.
        TsDbObjectPointer<TsDbBlockTableRecord> flagged(b.block(u"Flagged"), TsDb::kForWrite);
        ASSERT_TRUE(flagged);
        flagged->setExplodable(false);
        flagged->setBlockScaling(TsDb::kUniform);
        flagged->setBlockInsertUnits(TsDb::kUnitsMillimeters);
    }
    const std::string drawing = folder + "/plan.dwg";
    ASSERT_EQ(db.saveAs(TsString(drawing)), Tsro::eOk);

    // Three colour answers: all three numbers; no parenthesis (all 0); only the first (the rest 255).
    struct Case {
        std::string answer;
        int red, green, blue;
    } cases[] = {{"(10,20,30)", 10, 20, 30}, {"7,8,9", 0, 0, 0}, {"(5", 5, 255, 255}};
    std::vector<std::unique_ptr<TsTestWorkItem>> items;
    for (const Case& c : cases) {
        // The list's size before the push numbers the folders: out0, out1 and out2, so the three
        // jobs do not share files.
        std::string out = folder + "/out" + std::to_string(items.size());
        items.push_back(std::make_unique<TsTestWorkItem>(u"Test.AllPreviews", allPreviewArgs(drawing, out, c.answer)));
        ctx.submitWorkItem(std::shared_ptr<TsKelWorkItem>(items.back().get(), [](TsKelWorkItem*) {}));
    }
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return ctx.jobCount() == 0; }, 120));
    for (size_t i = 0; i < items.size(); ++i) {
        TsTestWorkItem& item = *items[i];
        SCOPED_TRACE(cases[i].answer);
        ASSERT_EQ(item.count("success"), 1) << consoleLog(item);
        // Two announcements for the name list, one for each of the three previews (the drawing, A
        // and Flagged), then two for the complete result. The flag is false for the two entries
        // that carry only a file's address.
        std::vector<std::pair<std::string, bool>> expected{
            {"BlockNameListJsonUrlResult", false},       {"BlockNameFullList", true},
            {"BlockPreviewPartialJsonStrResult", true},  {"BlockPreviewPartialJsonStrResult", true},
            {"BlockPreviewPartialJsonStrResult", true},  {"AllBlockPreviewsJsonStrResult", true},
            {"AllBlockPreviewJsonUrlResult", false}};
        EXPECT_EQ(announcements(item), expected) << consoleLog(item);
        // Both pointers lead into the item's stored events, so they are valid only as long as the
        // item and its event list stay unchanged.
        const Json::Value* list = nullptr;
        const Json::Value* all = nullptr;
        for (const TsTestJobEvent& e : item.events) {
            if (e.kind != "json") continue;
            if (e.json["data"]["name"] == "BlockNameFullList") list = &e.json["data"]["json"];
            if (e.json["data"]["name"] == "AllBlockPreviewsJsonStrResult") all = &e.json["data"]["json"];
        }
        ASSERT_TRUE(list && all);
        Json::Value listText = (*list)["Results"];
        ASSERT_EQ(listText.size(), 3u);
        EXPECT_EQ(listText[0]["BlockName"].asString(), "") << "the drawing first";
        EXPECT_EQ(listText[1]["BlockName"].asString(), "A");
        EXPECT_EQ(listText[1]["isExplodable"].asString(), "true");
        // A property that does not hold is left out instead of being written as false. A is
        // explodable and not uniformly scaled, Flagged the reverse, so each lacks the key the
        // other has. The values are the string "true", not a JSON boolean.
        EXPECT_FALSE(listText[1].isMember("isScaleUniform"));
        EXPECT_EQ(listText[2]["BlockName"].asString(), "Flagged");
        EXPECT_FALSE(listText[2].isMember("isExplodable"));
        EXPECT_EQ(listText[2]["isScaleUniform"].asString(), "true");
        // Four is the stored number for millimetres, set above through setBlockInsertUnits.
        EXPECT_EQ(listText[2]["insUnit"].asInt(), 4);
        const Json::Value& r = (*all)["Results"];
        ASSERT_EQ(r.size(), 3u) << "no preview of the anonymous block";
        std::vector<std::string> names;
        for (const Json::Value& e : r) {
            names.push_back(e["BlockName"].asString());
            // These fields repeat the size that was asked for, not the size of the picture: the
            // drawing's own entry says 32 by 24 too, while its PNG is 64 by 64.
            EXPECT_EQ(e["width"].asInt(), 32);
            EXPECT_EQ(e["height"].asInt(), 24);
            EXPECT_EQ(e["bkColorRed"].asInt(), cases[i].red);
            EXPECT_EQ(e["bkColorGreen"].asInt(), cases[i].green);
            EXPECT_EQ(e["bkColorBlue"].asInt(), cases[i].blue);
            EXPECT_EQ(e["bUseBlackForWhite"].asString(), "true");
            EXPECT_EQ(e["bForTooltip"].asString(), "false");
        }
        EXPECT_EQ(names, (std::vector<std::string>{"", "A", "Flagged"}));
        if (i == 0) {
            std::vector<std::string> pngs;
            for (const Json::Value& e : r) pngs.push_back(e["PngFilePath"].asString());
            // The drawing's own preview is the picture it stores, at the size it was stored.
            EXPECT_EQ(pythonRead(pngs), "png PNG 64 64\npng PNG 32 24\npng PNG 32 24\n");
            EXPECT_NE(consoleLog(item).find("3 previews made in "), std::string::npos) << consoleLog(item);
        }
    }
}

TEST_F(ConsoleExtraction, ADrawingWithoutNamedBlocksStillGivesItsOwnPreview) {
    const std::string folder = tsTestMakeFolder("none");
    const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/empty.dwg", {});
    TsTestWorkItem item(u"Test.AllPreviews", allPreviewArgs(drawing, folder + "/out"));
    run(item);
    ASSERT_EQ(item.count("success"), 1) << consoleLog(item);
    auto list = announcements(item);
    // Two for the name list, one preview for the drawing itself and two for the complete result.
    ASSERT_EQ(list.size(), 5u) << consoleLog(item);
    const Json::Value* all = nullptr;
    for (const TsTestJobEvent& e : item.events)
        if (e.kind == "json" && e.json["data"]["name"] == "AllBlockPreviewsJsonStrResult") all = &e.json["data"]["json"];
    ASSERT_TRUE(all);
    ASSERT_EQ((*all)["Results"].size(), 1u);
    EXPECT_EQ((*all)["Results"][0]["BlockName"].asString(), "");
}

TEST_F(ConsoleExtraction, AnUnopenableDrawingGivesItsMessageNoFileAndNoAnnouncement) {
    const std::string folder = tsTestMakeFolder("unopenable");
    const std::string host = tsTestWriteDrawingWithBlocks(folder + "/host.dwg", {"A"});
    // The length is given because the text holds zero bytes, where a plain C string would end
    // after six characters: 6 for AC1032, 4 zeros and 2 more bytes make 12.
    tsTestWriteFile(folder + "/binary.dwg", std::string("AC1032\0\0\0\0\x01\x02", 12));
    for (const std::string& bad : {folder + "/missing.dwg", folder + "/binary.dwg"}) {
        SCOPED_TRACE(bad);
        // Each bad drawing gets an output folder named after it, such as out-missing.dwg.
        const std::string out = folder + "/out-" + tsPalFileName(TsString(bad)).toUtf8();
        TsTestWorkItem item(u"Test.NameList", {{u"HostDwg", u"url", u"", TsString(host)},
                                               {u"Drawing", u"value", u"read", TsString(bad)},
                                               {u"Result", u"url", u"put", TsString(out)}});
        run(item);
        // The host drawing opens normally, so the job itself succeeds; the drawing that fails is
        // only an argument of the command and shows up in the log.
        EXPECT_EQ(item.count("success"), 1) << consoleLog(item);
        EXPECT_EQ(item.count("file"), 0) << consoleLog(item);
        EXPECT_NE(consoleLog(item).find("Cannot open " + bad), std::string::npos) << consoleLog(item);
        EXPECT_TRUE(filesIn(out + "/results").empty());
    }
}

TEST_F(ConsoleExtraction, AResultsFolderThatCannotBeMadeLeavesNothingInTheConsolesWorkingFolder) {
    const std::string folder = tsTestMakeFolder("blocked");
    const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/plan.dwg", {"A"});
    const std::string out = folder + "/out";
    ASSERT_TRUE(tsPalCreateFolders(TsString(out)));
    // A plain file takes the name of the results folder, so creating that folder has to fail while
    // the output folder itself exists.
    tsTestWriteFile(out + "/results", "a file where the folder would be");
    TsTestWorkItem item(u"Tessaro.ExtractBlockPreview+prod",
                        {{u"HostDwg", u"url", u"", TsString(drawing)},
                         {u"Blocks", u"value", u"read", u"[\"A\"]"},
                         {u"Result", u"url", u"put", TsString(out)}});
    std::vector<std::string> working;
    // A starting value that cannot pass: if the hook never ran, the comparison with an empty
    // string at the end would fail.
    std::string jsonFound = "not looked";
    item.hook = [&](TsTestWorkItem&, const TsTestJobEvent& e) {
        if (e.kind != "success" && e.kind != "failure") return;
        // The job's folder, the console's working folder, lives until the item's last callback.
        std::string folder = e.json["data"]["reportUrl"].asString();
        working = filesIn(folder);
        jsonFound = tsTestRun("/usr/bin/find", {folder, "-name", "*.json"}).output;
    };
    run(item);
    ASSERT_EQ(item.count("success"), 1) << consoleLog(item);
    EXPECT_EQ(item.count("file"), 0) << consoleLog(item);
    // The console's log, and the private temporary folder of its run; no result file.
    for (const std::string& f : working) {
        TsString name = tsPalFileName(TsString(f));
        EXPECT_TRUE(name == u"console.log" || name.startsWith(u"tessaro-")) << f;
    }
    // Shows that the hook really listed the folder; with an empty list the loop above would check
    // nothing.
    EXPECT_FALSE(working.empty());
    EXPECT_EQ(jsonFound, "");
    EXPECT_NE(consoleLog(item).find("Cannot make the folder " + out + "/results/"), std::string::npos)
        << consoleLog(item);
}

// ---- kill and time ----

namespace {

// A hidden temporary of the safe writer, left when the kill came between its naming and its rename:
// never at a preview's or a result's name.
bool isWriterTemporary(const std::string& f) {
    // A path without a slash works too, because npos plus 1 is 0 and the whole text is taken.
    // ".a.png.tswrite-1" counts as a temporary, "a.png" does not.
    const std::string name = f.substr(f.rfind('/') + 1);
    return name.starts_with(".") && name.find(".tswrite-") != std::string::npos;
}

// Every file of an output folder is whole: each PNG decodes, each result file is one JSON value;
// nothing else lies there but the writer's temporaries.
void expectWholeOrAbsent(const std::string& out) {
    // Previews lie directly in the output folder and result files in its results subfolder, so the
    // first loop skips folders and the second accepts nothing but JSON. An empty folder passes,
    // since a kill may come before the first file. A failed extension check ends only this
    // function.
    for (const std::string& f : filesIn(out)) {
        if (tsPalIsFolder(TsString(f)) || isWriterTemporary(f)) continue;
        SCOPED_TRACE(f);
        ASSERT_TRUE(f.ends_with(".png"));
        GpImage image;
        EXPECT_EQ(tsGsDecodePng(tsTestReadFile(f), image), Gdiplus::Ok);
    }
    for (const std::string& f : filesIn(out + "/results")) {
        if (isWriterTemporary(f)) continue;
        SCOPED_TRACE(f);
        ASSERT_TRUE(f.ends_with(".json"));
        Json::Value v;
        EXPECT_TRUE(tsKelParseJsonText(tsTestReadFile(f), v));
        EXPECT_TRUE(v["Results"].isArray());
    }
}

// Names count from zero: 3 gives B0, B1 and B2.
std::vector<std::string> manyBlocks(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("B" + std::to_string(i));
    return names;
}

}  // namespace

TEST_F(ConsoleExtraction, KilledAtSeededMomentsEveryFileIsWholeOrAbsentAndARerunCompletes) {
    const std::string folder = tsTestMakeFolder("kill");
    const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/big.dwg", manyBlocks(200), 10);
    // How long a whole run takes here.
    TsTestWorkItem whole(u"Test.AllPreviews", allPreviewArgs(drawing, folder + "/whole"));
    std::int64_t t0 = tsClockMonotonicMicros();
    run(whole);
    std::int64_t span = tsClockMonotonicMicros() - t0;
    ASSERT_EQ(whole.count("success"), 1) << consoleLog(whole);
    // 205 in all: two for the name list, 201 previews for the 200 blocks and the drawing itself,
    // and two for the complete result.
    ASSERT_EQ(announcements(whole).size(), 2u + 201u + 2u);

    // The fixed seed repeats the generator's sequence, but the moments still scale with the
    // measured span: a run of 4,000,000 microseconds gives moments from 0 to 2,000,000.
    std::mt19937 random(18);
    // Within the first half of a whole run: a later run may well be quicker than the first.
    std::uniform_int_distribution<std::int64_t> moment(0, span / 2);
    // At most five of the twenty consoles run at once; the others wait in the queue, so a run's
    // kill time cannot be counted from its submission.
    ctx.setMaxChildren(5);
    struct Run {
        std::unique_ptr<TsTestWorkItem> item;
        std::string out;
        std::int64_t killAt = 0;  // micros after its start
        std::int64_t started = 0;
        bool killed = false;
    };
    // Sized once and never grown, because the hooks keep references to the elements and a
    // reallocation would leave them dangling.
    std::vector<Run> runs(20);
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.out = folder + "/out" + std::to_string(i);
        r.killAt = moment(random);
        r.item = std::make_unique<TsTestWorkItem>(u"Test.AllPreviews", allPreviewArgs(drawing, r.out));
        // A progress event starts the clock for this run, and a later one would set it again.
        // While started is 0 the run has no kill time, so the loop below leaves it alone.
        r.item->hook = [&r](TsTestWorkItem&, const TsTestJobEvent& e) {
            if (e.kind == "progress") r.started = tsClockMonotonicMicros();
        };
        ctx.submitWorkItem(std::shared_ptr<TsKelWorkItem>(r.item.get(), [](TsKelWorkItem*) {}));
    }
    // The kills happen inside the polled condition, so each comes at the first poll after its
    // moment. A run that has completed is skipped, because its process id may no longer be its
    // own, and the killed flag prevents a second signal. Polling ends once no job is left, after
    // ten minutes at the latest.
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] {
        for (Run& r : runs)
            if (r.started && !r.killed && tsClockMonotonicMicros() - r.started >= r.killAt && !r.item->completed()) {
                ::kill(r.item->pid(), SIGKILL);
                r.killed = true;
            }
        return ctx.jobCount() == 0;
    }, 600));
    int killedRuns = 0;
    for (Run& r : runs) {
        SCOPED_TRACE(r.out);
        EXPECT_EQ(r.item->count("complete"), 1);
        // Exactly one of the two events must come, whether the console finished or was killed.
        EXPECT_EQ(r.item->count("success") + r.item->count("failure"), 1);
        // Counts the failures rather than the killed flags: a console may finish just before the
        // signal reaches it, and that run then counts as a success.
        if (r.item->count("failure")) {
            ++killedRuns;
            EXPECT_EQ(r.item->outcome()["reason"].asString(), "signal 9");
        }
        EXPECT_TRUE(tsTestProcessGone(r.item->pid()));
        expectWholeOrAbsent(r.out);
    }
    // Up to five of the twenty runs may finish before their kill. With fewer kills than that the
    // test would say little about interrupted writing.
    EXPECT_GE(killedRuns, 15) << "the moments fall inside the run";

    // A rerun into a folder a killed run left completes.
    TsTestWorkItem rerun(u"Test.AllPreviews", allPreviewArgs(drawing, runs[0].out));
    run(rerun);
    EXPECT_EQ(rerun.count("success"), 1) << consoleLog(rerun);
    expectWholeOrAbsent(runs[0].out);
}

TEST_F(ConsoleExtraction, KilledWhileWaitingForTheTokenAfterTheBlockListTheListIsWhole) {
    const std::string folder = tsTestMakeFolder("kill-token");
    const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/big.dwg", manyBlocks(200), 10);
    const std::string out = folder + "/out";
    TsTestWorkItem item(u"Test.AllPreviews", allPreviewArgs(drawing, out));
    // The hook runs while the announcement is being handled, so the console is killed after the
    // list was written and before any preview is announced.
    item.hook = [](TsTestWorkItem& self, const TsTestJobEvent& e) {
        if (e.kind == "json" && e.json["data"]["name"] == "BlockNameFullList") ::kill(self.pid(), SIGKILL);
    };
    run(item);
    EXPECT_EQ(item.count("failure"), 1);
    EXPECT_EQ(item.count("complete"), 1);
    EXPECT_EQ(item.count("success"), 0);
    EXPECT_TRUE(tsTestProcessGone(item.pid()));
    std::vector<std::string> results = filesIn(out + "/results");
    // Only the block list may be there: the file with all previews is not yet written, and no
    // temporary is left either.
    ASSERT_EQ(results.size(), 1u);
    // The first nine characters are "json 201 ": the 200 blocks and the entry for the drawing
    // itself.
    EXPECT_EQ(pythonRead(results).substr(0, 9), "json 201 ");
    expectWholeOrAbsent(out);
}

TEST_F(ConsoleExtraction, AFiftyMillisecondLimitTimesTheJobOutAndEndsItsChild) {
    const std::string folder = tsTestMakeFolder("limit");
    const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/big.dwg", manyBlocks(200), 10);
    const std::string out = folder + "/out";
    // Has to be set before the item is submitted. With 200 blocks to draw, the job cannot finish
    // within the limit.
    ctx.setTimeLimitMilliseconds(50);
    TsTestWorkItem item(u"Test.AllPreviews", allPreviewArgs(drawing, out));
    run(item);
    EXPECT_EQ(item.count("failure"), 1);
    EXPECT_EQ(item.count("complete"), 1);
    EXPECT_EQ(item.outcome()["reason"].asString(), "timed out");
    EXPECT_TRUE(tsTestProcessGone(item.pid()));
    expectWholeOrAbsent(out);
}

TEST_F(ConsoleExtraction, OddDrawingAndBlockNamesComeBackExactly) {
    const std::string folder = tsTestMakeFolder("odd");
    ASSERT_TRUE(tsPalCreateFolders(TsString(folder + "/sub")));
    // The last name tries to add a key: pasted unescaped after "BlockName":" it would close the
    // string and continue with "isExplodable":"true". The others hold a quote, a backslash, and a
    // comma with braces.
    const std::vector<std::string> blocks = {"q\"uote", "back\\slash", "a,b{c}", "x\",\"isExplodable\":\"true"};
    int n = 0;
    // The file names hold a quote, then a comma with parentheses, which also occur in argument
    // lists, and last a letter of two UTF-8 bytes.
    for (const std::string& name : {std::string("a\"b.dwg"), std::string("sub/t,)(.dwg"), std::string("sub/T\xC3\xBCr.dwg")}) {
        SCOPED_TRACE(name);
        const std::string drawing = tsTestWriteDrawingWithBlocks(folder + "/" + name, blocks);
        const std::string out = folder + "/out-" + std::to_string(n++);
        TsTestWorkItem item(u"Test.AllPreviews", allPreviewArgs(drawing, out));
        run(item);
        ASSERT_EQ(item.count("success"), 1) << consoleLog(item);
        std::vector<std::string> files = filesIn(out + "/results");
        std::string read = pythonRead(files);
        // The block list and the previews of all blocks both name every block exactly.
        std::string names = "[\"\", \"q\\\"uote\", \"back\\\\slash\", \"a,b{c}\", \"x\\\",\\\"isExplodable\\\":\\\"true\"]";
        // The line must appear twice, once for the file with the block list and once for the file
        // with all previews, each with five entries.
        EXPECT_EQ(tsTestCountOf(read, "json 5 " + names + "\n"), 2u) << read;
        for (const TsTestJobEvent& e : item.events) {
            if (e.kind != "json" || !e.json["data"].isMember("json")) continue;
            EXPECT_EQ(e.json["data"]["json"]["FileName"].asString(), drawing);
        }
        const Json::Value* list = nullptr;
        for (const TsTestJobEvent& e : item.events)
            if (e.kind == "json" && e.json["data"]["name"] == "BlockNameFullList") list = &e.json["data"]["json"];
        ASSERT_TRUE(list);
        // A name that looks like keys adds none: every block's entry has the keys of the first.
        const Json::Value& entries = (*list)["Results"];
        ASSERT_EQ(entries.size(), 5u);
        // Starts at 2, because entry 0 is the drawing and entry 1 is the block the others are
        // compared with.
        for (Json::ArrayIndex i = 2; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].getMemberNames(), entries[1].getMemberNames()) << i;
    }
}
