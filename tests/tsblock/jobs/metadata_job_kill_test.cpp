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

    std::shared_ptr<TsTestWorkItem> submit() {
        auto item = std::make_shared<TsTestWorkItem>(
            kActivity, std::vector<TsKelWorkItemArgument>{{u"MetadataParam", u"value", u"read", kParameters},
                                                         {u"HostDwg", u"url", TsString(), TsString(dwg)},
                                                         {u"Results", u"url", u"put", TsString(results)}});
        ctx.submitWorkItem(item);
        return item;
    }
    bool valid() const {
        TsBlockMetadataValidator validator(TsString(dwg), TsString(results), TsString(), false);
        return validator.isValid(TsBlockPreviewParameter(64, 64, 96, true), TsBlockMetadataValidator::kAll);
    }
    // Every file at a cache name is whole: the JSON parses, a PNG ends with its last chunk.
    void expectCacheWhole(const std::string& when) const {
        for (const TsString& name : tsPalListFolder(TsString(results))) {
            const std::string path = results + "/" + name.toUtf8();
            const std::string bytes = tsTestReadFile(path);
            if (name.endsWith(u".json")) {
                Json::Value v;
                EXPECT_TRUE(loadJsonFromFile(TsString(path), v)) << when << ": " << path;
            } else if (name.endsWith(u".png")) {
                EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << when << ": " << path;
                ASSERT_GE(bytes.size(), 12u) << when << ": " << path;
                EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("IEND\xAE\x42\x60\x82", 8)) << when << ": " << path;
            } else {
                ADD_FAILURE() << when << ": a file of no cache name is left: " << path;
            }
        }
    }
    void expectEndedOnce(const TsTestWorkItem& item, const std::string& when) const {
        EXPECT_EQ(item.count("failure") + item.count("success"), 1) << when;
        EXPECT_EQ(item.count("complete"), 1) << when;
        EXPECT_EQ(item.kinds().back(), "complete") << when;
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

    std::mt19937 random(20261226);
    int kills = 0;
    for (int round = 0; round < 20; ++round) {
        // From a fresh drawing each time, so that there is work to cut.
        tsPalRemoveAll(TsString(results));
        // In the first half: a later run may well be quicker than the first, measured under load.
        const std::int64_t moment = std::uniform_int_distribution<std::int64_t>(0, whole / 2)(random);
        auto item = submit();
        ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return item->pid() > 0 || item->completed(); }, 60));
        const std::int64_t started = tsClockMonotonicMicros();
        const int pid = item->pid();
        ASSERT_TRUE(tsTestPollUntil(ctx, [&] {
            return item->completed() || tsClockMonotonicMicros() - started >= moment; }, 240));
        const bool killed = !item->completed() && pid > 0 && kill(pid, SIGKILL) == 0;
        ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return item->completed(); }, 60));
        const std::string when = "round " + std::to_string(round) + " at " + std::to_string(moment / 1000) + " ms";
        expectEndedOnce(*item, when);
        if (killed) EXPECT_EQ(item->count("failure"), 1) << when;
        kills += killed;
        // Whole or absent, so that a cache the validator takes is never one with a cut file.
        expectCacheWhole(when);
    }

    EXPECT_GE(kills, 15) << "most moments fall inside the run";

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
    expectEndedOnce(*waiting, "at the block list");
    EXPECT_EQ(waiting->count("failure"), 1);
    expectCacheWhole("at the block list");
    EXPECT_FALSE(valid());

    auto rerun = submit();
    ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return rerun->completed(); }, 240));
    EXPECT_EQ(rerun->count("success"), 1) << rerun->outcome();
    expectCacheWhole("the rerun");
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
    expectEndedOnce(*item, "timed out");
    ASSERT_EQ(item->count("failure"), 1);
    EXPECT_EQ(item->outcome()["reason"].asString(), "timed out");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(tsTestProcessGone(pid));
    expectCacheWhole("timed out");
    EXPECT_FALSE(valid());
}
