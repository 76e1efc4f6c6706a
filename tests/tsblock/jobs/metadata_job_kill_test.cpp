// The metadata job of a 200-block drawing in real console copies of the host, ended by its process id
// at seeded moments and while it waits for the continue token after its block list, and ended by a
// 50 ms time limit: the item hears one failure and one completion, every file at a cache name is
// whole or absent, the cache is never valid with a broken file, and a rerun makes it valid.

#include "host/base/clock.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/kel/clientcontext.h"
#include "host/pal/fs.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_validator.h"
#include "tsblock/metadata/preview_parameter.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <random>

namespace {

constexpr int kBlocks = 200;
const TsString kActivity(u"Tessaro.ExtractBlockFileMetadata+prod");
const TsString kParameters(u"{\"DPI\":96,\"Width\":64,\"Height\":64,\"Theme\":0,\"ForFileSnapshot\":0}");

class MetadataJobKill : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        folder = tsTestMakeFolder("Lib");
        dwg = folder + "/many.dwg";
        results = folder + "/.blocksMetadata";
        TsDbDatabase db(true, true);
        TsDbDrawingBuilder b(&db);
        for (int i = 0; i < kBlocks; ++i) {
            TsDbObjectId id = b.block(TsString::format(u"B%03d", i));
            b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10 + i % 7, 0, 0), id);
            b.circle(TsGePoint3d(5, 5, 0), 2 + i % 3, id);
            b.reference(TsString::format(u"B%03d", i), TsGePoint3d(i * 15.0, 0, 0));
        }
        ASSERT_EQ(db.saveAs(TsString(dwg)), Tsro::eOk);
        ctx.setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
    }

    // The metadata work item of a drawing (the main one unless named), as "sendworkitem" makes it.
    std::shared_ptr<TsTestWorkItem> submit(const std::string& drawing = {}, const std::string& folder = {}) {
        auto item = std::make_shared<TsTestWorkItem>(
            kActivity, std::vector<TsKelWorkItemArgument>{
                           {u"MetadataParam", u"value", u"read", kParameters},
                           {u"HostDwg", u"url", TsString(), TsString(drawing.empty() ? dwg : drawing)},
                           {u"Results", u"url", u"put", TsString(folder.empty() ? results : folder)}});
        ctx.submitWorkItem(item);
        return item;
    }
    bool valid(const std::string& drawing = {}, const std::string& folder = {}) const {
        TsBlockMetadataValidator validator(TsString(drawing.empty() ? dwg : drawing),
                                           TsString(folder.empty() ? results : folder), TsString(), false);
        return validator.isValid(TsBlockPreviewParameter(64, 64, 96, true), TsBlockMetadataValidator::kAll);
    }
    // Every file at a cache name is whole: the JSON parses, a PNG ends with its last chunk.
    void expectCacheWhole(const std::string& folder = {}) const {
        const std::string where = folder.empty() ? results : folder;
        for (const TsString& name : tsPalListFolder(TsString(where))) {
            const std::string path = where + "/" + name.toUtf8();
            // The safe writer's own temporary, named just before it is renamed: a kill between the
            // two leaves it, at no cache name.
            if (name.startsWith(u".") && name.contains(u".tswrite-")) continue;
            const std::string bytes = tsTestReadFile(path);
            if (name.endsWith(u".json")) {
                Json::Value v;
                EXPECT_TRUE(loadJsonFromFile(TsString(path), v)) << path;
            } else if (name.endsWith(u".png")) {
                EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
                ASSERT_GE(bytes.size(), 12u) << path;
                EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("IEND\xAE\x42\x60\x82", 8)) << path;
            } else {
                ADD_FAILURE() << "a file of no cache name is left: " << path;
            }
        }
    }
    static void expectEndedOnce(const TsTestWorkItem& item) {
        EXPECT_EQ(item.count("failure") + item.count("success"), 1);
        EXPECT_EQ(item.count("complete"), 1);
        EXPECT_EQ(item.kinds().back(), "complete");
    }

    TsKelNativeClientContext ctx;
    std::string folder, dwg, results;
};

}  // namespace

TEST_F(MetadataJobKill, KilledAtSeededMomentsAndAtItsBlockListTheCacheIsWholeAndARerunValidates) {
    // How long a whole run takes here, as the range of the moments.
    std::int64_t start = tsClockMonotonicMicros();
    auto first = submit();
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return first->completed(); }, 240));
    const std::int64_t whole = tsClockMonotonicMicros() - start;
    ASSERT_EQ(first->count("success"), 1) << first->outcome();
    ASSERT_TRUE(valid());

    // Twenty copies of the drawing, each in a folder of its own, five consoles at once, each ended
    // within the first half of a whole run (a later run may well be quicker than the first).
    std::mt19937 random(20261226);
    std::uniform_int_distribution<std::int64_t> moment(0, whole / 2);
    ctx.setMaxChildren(5);
    struct Run {
        std::string dwg, results;
        std::shared_ptr<TsTestWorkItem> item;
        std::int64_t killAt = 0, started = 0;
        bool killed = false;
    };
    std::vector<Run> runs(20);
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        const std::string sub = folder + "/copy" + std::to_string(i);
        ASSERT_TRUE(tsPalCreateFolders(TsString(sub)));
        r.dwg = sub + "/many.dwg";
        r.results = sub + "/.blocksMetadata";
        ASSERT_TRUE(tsPalCopyFile(TsString(dwg), TsString(r.dwg)));
        r.killAt = moment(random);
        r.item = submit(r.dwg, r.results);
        r.item->hook = [&r](TsTestWorkItem&, const TsTestJobEvent& e) {
            if (e.kind == "progress") r.started = tsClockMonotonicMicros();
        };
    }
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] {
        for (Run& r : runs)
            if (r.started && !r.killed && !r.item->completed() && tsClockMonotonicMicros() - r.started >= r.killAt)
                r.killed = kill(r.item->pid(), SIGKILL) == 0;
        return ctx.jobCount() == 0;
    }, 600));
    int failed = 0;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.results + " at " + std::to_string(r.killAt / 1000) + " ms");
        expectEndedOnce(*r.item);
        EXPECT_TRUE(tsTestProcessGone(r.item->pid()));
        // Whole or absent, so that a cache the validator takes never holds a cut file; a console
        // ended before its JSON was written leaves no valid cache.
        expectCacheWhole(r.results);
        if (r.item->count("failure")) {
            ++failed;
            EXPECT_EQ(r.item->outcome()["reason"].asString(), "signal 9");
            if (pathExists(TsString(r.results + "/many.dwg.json"))) continue;
            EXPECT_FALSE(valid(r.dwg, r.results));
        } else {
            EXPECT_TRUE(valid(r.dwg, r.results));
        }
    }
    EXPECT_GE(failed, 15) << "most moments fall inside the run";
    // A rerun over what a killed console left validates.
    auto again = submit(runs[0].dwg, runs[0].results);
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return again->completed(); }, 240));
    EXPECT_EQ(again->count("success"), 1) << again->outcome();
    EXPECT_TRUE(valid(runs[0].dwg, runs[0].results));

    // While the console waits for the token after its block list.
    tsPalRemoveAll(TsString(results));
    auto waiting = submit();
    bool killedAtList = false;
    waiting->hook = [&](TsTestWorkItem& item, const TsTestJobEvent& e) {
        if (e.kind == "file" && e.text.find("_BlockList") != std::string::npos && !killedAtList)
            killedAtList = kill(item.pid(), SIGKILL) == 0;
    };
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return waiting->completed(); }, 240));
    EXPECT_TRUE(killedAtList);
    expectEndedOnce(*waiting);
    EXPECT_EQ(waiting->count("failure"), 1);
    expectCacheWhole();
    EXPECT_FALSE(valid());

    auto rerun = submit();
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return rerun->completed(); }, 240));
    EXPECT_EQ(rerun->count("success"), 1) << rerun->outcome();
    expectCacheWhole();
    EXPECT_TRUE(valid());
}

TEST_F(MetadataJobKill, ATimeLimitOf50MsEndsTheChildAndLeavesTheCacheWhole) {
    ctx.setTimeLimitMilliseconds(50);
    auto item = submit();
    int pid = -1;
    item->hook = [&](TsTestWorkItem& i, const TsTestJobEvent& e) {
        if (e.kind == "progress") pid = i.pid();
    };
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return item->completed(); }, 60));
    expectEndedOnce(*item);
    ASSERT_EQ(item->count("failure"), 1);
    EXPECT_EQ(item->outcome()["reason"].asString(), "timed out");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(tsTestProcessGone(pid));
    expectCacheWhole();
    EXPECT_FALSE(valid());
}
