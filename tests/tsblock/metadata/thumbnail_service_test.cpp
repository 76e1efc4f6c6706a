// Block thumbnails through the block service's slots 19 and 20, as other modules ask for them: in
// process, from the drawing's metadata cache, or by a preview job of the real console.

#include "host/ap/docman.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/jobs/metadata_work_item.h"
#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/metadata/preview_png.h"
#include "tsblock/metadata/thumbnail_service.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Plays the caller of the thumbnail service. Its answers are plain fields that a test may change
// before it asks, and each callback is recorded so the test can see what arrived and how often.
class TestTask : public IBlockThumbnailCreationTask {
public:
    TestTask(const std::string& drawing, const std::string& block) : drawingPath(drawing), blockName(block) {}
    // This name and the drawing path are returned as references to the task's own fields, so they
    // hold only while the task lives.
    const TsString& getThumbnailBlockName() override { return blockName; }
    const TsString& getThumbnailDrawingPath() override { return drawingPath; }
    int getThumbnailDpi() override { return dpi; }
    int getThumbnailWidth() override { return width; }
    int getThumbnailHeight() override { return height; }
    bool isThumbnailLightTheme() override { return light; }
    bool isThumbnailTransparent() override { return transparent; }
    // The result is recorded before the hook runs, so a hook that calls back into the service
    // finds it already in the list.
    bool onThumbnailCreated(const TsString& name, const TsString& png) override {
        created.emplace_back(name.toUtf8(), png.toUtf8());
        if (then) then();
        return true;
    }

    TsString drawingPath, blockName;
    int dpi = 96, width = 64, height = 64;
    bool light = true, transparent = false;
    std::vector<std::pair<std::string, std::string>> created;
    // An optional hook run inside the callback. It lets a test abort the task while the service is
    // still delivering results.
    std::function<void()> then;
};

// Slot 19 asks for a thumbnail. Slot 20 withdraws one request of the task and gives false when
// there is none to withdraw.
bool slot19(TestTask* task) { return blockCMXServiceObject().createBlockThumbnail(task); }
bool slot20(TestTask* task) { return blockCMXServiceObject().abortBlockThumbnailCreation(task); }

// Owns the tasks for the whole test. TearDown runs before the members are destroyed, so requests
// are withdrawn while the tasks they point to still exist.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tsTestLoadModule()); }
    // One call to slot 20 removes one request, so it is repeated until it answers false. A task
    // that asked twice needs two successful calls.
    void TearDown() override {
        // The caller aborts every task it made; the registry lets go of their requests.
        for (auto* t : tasks)
            while (slot20(t)) {
            }
        EXPECT_TRUE(thumbnailRequestRegistry().empty());
    }
    // The reference stays good when more tasks are added, because the vector moves only the owning
    // pointers and not the tasks.
    TestTask& task(const std::string& drawing, const std::string& block) {
        owned.push_back(std::make_unique<TestTask>(drawing, block));
        tasks.push_back(owned.back().get());
        return *owned.back();
    }
    std::vector<std::unique_ptr<TestTask>> owned;
    std::vector<TestTask*> tasks;
};

}  // namespace

TEST_F(Thumbnails, ANullTaskIsRefusedByBothSlots) {
    EXPECT_FALSE(slot19(nullptr));
    EXPECT_FALSE(slot20(nullptr));
    TestTask& t = task("/nowhere/plan.dwg", "A");
    EXPECT_FALSE(slot20(&t)) << "a task without a request";
    EXPECT_TRUE(thumbnailRequestRegistry().empty());
}

// A cache file is named after the drawing, the encoded block name and the preview key: block A at
// 96 dpi, 64 by 64 and light gives plan.dwg.A.96_64_64_1.png. An empty block name means the
// drawing itself and prefers the file with the key to plan.dwg.png. A name ending in .dwg or .dxf,
// in upper or lower case, is also answered with the drawing's picture.
TEST_F(Thumbnails, ACachedPngInTheDrawingsFolderIsGivenAtOnceWithoutAJob) {
    const std::string folder = tsTestMakeFolder("cached");
    const std::string drawing = tsTestWriteBlockFile(folder + "/plan.dwg", {"A", "sl/ash"}).toUtf8();
    const std::string cache = folder + "/.blocksMetadata";
    ASSERT_TRUE(tsPalCreateFolders(TsString(cache)));
    struct Case {
        std::string block;
        bool light;
        std::vector<std::string> present;  // cache files
        std::string expected;              // "" for no hit
    } cases[] = {
        {"A", true, {"plan.dwg.A.96_64_64_1.png"}, "plan.dwg.A.96_64_64_1.png"},
        {"A", false, {"plan.dwg.A.96_64_64_0.png"}, "plan.dwg.A.96_64_64_0.png"},
        {"sl/ash", true, {"plan.dwg.sl%0047%ash.96_64_64_1.png"}, "plan.dwg.sl%0047%ash.96_64_64_1.png"},
        {"", true, {"plan.dwg.96_64_64_1.png", "plan.dwg.png"}, "plan.dwg.96_64_64_1.png"},
        {"PLAN.DWG", true, {"plan.dwg.png"}, "plan.dwg.png"},
        {"x.Dxf", false, {"plan.dwg.png"}, "plan.dwg.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        // The cache is emptied for each case, so a file from an earlier case cannot be the hit.
        tsPalRemoveAll(TsString(cache));
        tsPalCreateFolders(TsString(cache));
        // The content is no PNG at all, so a hit here does not depend on the file being a readable
        // picture.
        for (const std::string& f : c.present) tsTestWriteFile(cache + "/" + f, "cached");
        TestTask& t = task(drawing, c.block);
        t.light = c.light;
        ASSERT_TRUE(slot19(&t));
        // The callback has already run when slot 19 returns; nothing is polled in between.
        ASSERT_EQ(t.created.size(), 1u);
        // The task gets the block name as it gave it, with the slash, while the path holds the
        // encoded form.
        EXPECT_EQ(t.created[0], std::make_pair(c.block, cache + "/" + c.expected));
    }
    EXPECT_EQ(kelNativeClientContext()->jobCount(), 0u);
    // A hit leaves no request behind, so these tasks have nothing to abort.
    EXPECT_TRUE(thumbnailRequestRegistry().empty());
}

TEST_F(Thumbnails, ASavedUnchangedCurrentDrawingsBlockComesFromTheCache) {
    const std::string folder = tsTestMakeFolder("current");
    const std::string drawing = tsTestWriteBlockFile(folder + "/plan.dwg", {"A"}).toUtf8();
    const std::string cached = folder + "/.blocksMetadata/plan.dwg.A.96_64_64_1.png";
    ASSERT_TRUE(tsPalCreateFolders(TsString(folder + "/.blocksMetadata")));
    tsTestWriteFile(cached, "cached");
    // The drawing is now open and current, so the service can compare its block with the file on
    // disk before it trusts the cache.
    ASSERT_TRUE(tsDocManagerPtr()->openDocument(TsString(drawing)));
    TestTask& t = task(drawing, "A");
    ASSERT_TRUE(slot19(&t));
    ASSERT_EQ(t.created.size(), 1u);
    EXPECT_EQ(t.created[0].second, cached);
    // Once the block changed after the file was written it is drawn in process.
    TsContentUtils::setBlockModifyTimeSource([](TsDbObjectId, std::int64_t& time) {
        // The division turns the base time into seconds, and the block then counts as changed 60
        // seconds after it.
        time = kTestT0 / kTestSecond + 60;
        return true;
    });
    TestTask& changed = task(drawing, "A");
    ASSERT_TRUE(slot19(&changed));
    ASSERT_EQ(changed.created.size(), 1u);
    // The cached file is still in place, so a path with another ending shows that it was passed
    // over.
    EXPECT_TRUE(changed.created[0].second.ends_with(".preview.png")) << changed.created[0].second;
    // The time source is a static setting which the fixture does not reset, so it has to be taken
    // out here or later tests would see changed blocks.
    TsContentUtils::setBlockModifyTimeSource(nullptr);
    EXPECT_EQ(kelNativeClientContext()->jobCount(), 0u);
}

TEST_F(Thumbnails, AnUnnamedCurrentDrawingIsRenderedInProcessIntoAPreviewFileThatIsThere) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    ASSERT_TRUE(doc);
    tsTestAddBlocks(doc->database(), {"A"});
    // An empty drawing path refers to the current drawing, which has no file and so no cache
    // folder beside it.
    TestTask& t = task("", "A");
    ASSERT_TRUE(slot19(&t));
    ASSERT_EQ(t.created.size(), 1u);
    EXPECT_EQ(t.created[0].first, "A");
    const std::string png = t.created[0].second;
    EXPECT_NE(png.find("/TsTemp_"), std::string::npos) << png;
    EXPECT_TRUE(png.ends_with(".preview.png")) << png;
    EXPECT_TRUE(tsPalIsFile(TsString(png))) << "never a path where no file is";
    // A block the drawing does not have still gets a file: the placeholder.
    TestTask& missing = task("", "NoSuchBlock");
    ASSERT_TRUE(slot19(&missing));
    ASSERT_EQ(missing.created.size(), 1u);
    // Slot 19 still answers true for an unknown block, so the task cannot tell from the answer
    // that it received a placeholder.
    EXPECT_TRUE(tsPalIsFile(TsString(missing.created[0].second)));
    EXPECT_EQ(kelNativeClientContext()->jobCount(), 0u);
}

TEST_F(Thumbnails, EachMissRequestsAJobAndAnAbortRemovesOnlyTheFirstOfItsTask) {
    const std::string folder = tsTestMakeFolder("miss");
    const std::string drawing = tsTestWriteBlockFile(folder + "/plan.dwg", {"A"}).toUtf8();
    TestTask& t = task(drawing, "A");
    TestTask& other = task(drawing, "A");
    ASSERT_TRUE(slot19(&t));
    ASSERT_TRUE(slot19(&other));
    ASSERT_TRUE(slot19(&t));
    auto& registry = thumbnailRequestRegistry();
    // Requests are not merged. The same drawing and block asked for by two tasks, and twice by one
    // of them, make three entries in the order of the calls.
    ASSERT_EQ(registry.size(), 3u);
    // The plain pointers are kept so that the survivors can be recognised after the first entry
    // has gone and the others have moved up.
    TsBlockThumbnailRequest* second = registry[1].get();
    TsBlockThumbnailRequest* third = registry[2].get();
    EXPECT_TRUE(slot20(&t));
    ASSERT_EQ(registry.size(), 2u);
    // The first task owned entries 0 and 2. Only entry 0 is removed, so its later request stays
    // behind the other task's.
    EXPECT_EQ(registry[0].get(), second);
    EXPECT_EQ(registry[1].get(), third);
    EXPECT_TRUE(t.created.empty());
    // The id: the drawing and the low 32 bits of the name's hash as a signed number.
    auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(fnv1aOfUtf16(u"A")));
    // The number follows the path with no separator. As the cut hash is read as signed, it can
    // carry a minus: 0xFFFFFFFE would be printed as -2.
    EXPECT_EQ(third->workItemId(), TsString(drawing) + TsString::format(u"%d", low));
    EXPECT_EQ(third->priority(), 2);
    EXPECT_EQ(third->workItemActivityId(), TsString(u"Tessaro.ExtractBlockPreview+prod"));
}

TEST_F(Thumbnails, TheBlocksArgumentHoldsOneRequestTextPerNameAndTheResultFolderIsShared) {
    TestTask& light = task("/d/plan.dwg", "A");
    light.width = light.height = 96;
    // An array of one string whose text is the request object.
    Json::Value array;
    // There are two layers of JSON: the outer array holds a string, and that string has to be
    // parsed again to reach the request's members.
    ASSERT_TRUE(parseJsonString(buildBlocksArgumentJson(&light, {u"A"}).toUtf8(), array));
    ASSERT_TRUE(array.isArray());
    ASSERT_EQ(array.size(), 1u);
    ASSERT_TRUE(array[0].isString());
    Json::Value object;
    ASSERT_TRUE(parseJsonString(array[0].asString(), object));
    Json::Value expected;
    // The light theme becomes a white background, 255 in each colour, with black used for white.
    // The dpi and the tooltip flag do not appear.
    ASSERT_TRUE(parseJsonString("{\"BlockName\":\"A\",\"width\":96,\"height\":96,\"bkColorRed\":255,"
                                "\"bkColorGreen\":255,\"bkColorBlue\":255,\"bUseBlackForWhite\":true}",
                                expected));
    // Comparing parsed objects leaves the order of the members open.
    EXPECT_EQ(object, expected);
    TestTask& dark = task("/d/plan.dwg", "B");
    dark.light = false;
    TsString text = buildBlocksArgumentJson(&dark, {u"B"});
    // This looks at the raw text, where the quotes of the inner object are escaped, so the
    // searched piece has a backslash before its quote.
    EXPECT_NE(text.find(u"bkColorRed\\\":0"), TsString::npos) << text.toUtf8();
    EXPECT_NE(text.find(u"bkColorGreen\\\":0"), TsString::npos) << text.toUtf8();
    EXPECT_NE(text.find(u"bkColorBlue\\\":0"), TsString::npos) << text.toUtf8();
    // For the dark theme the flag keeps its default of false and is therefore left out.
    EXPECT_EQ(text.find(u"bUseBlackForWhite"), TsString::npos) << text.toUtf8();
    EXPECT_EQ(buildBlocksArgumentJson(nullptr, {u"B"}), TsString());

    TsString folder = ensureBlockPreviewResultFolder();
    EXPECT_EQ(folder, tsPalTempRoot() + u"/.kel.local.jobsroot/BlockPreviews/1");
    EXPECT_TRUE(tsPalIsFolder(folder));
}

TEST_F(Thumbnails, ATaskAbortedInsideItsCallbackIsCalledNoMore) {
    TestTask& t = task("/d/plan.dwg", "A");
    // The request is built directly for two names, so that one result text can hold a second block
    // to deliver after the abort.
    auto request = std::make_shared<TsBlockThumbnailRequest>(&t, std::vector<TsString>{u"A", u"B"});
    thumbnailRequestRegistry().push_back(request);
    // The plain pointer allows the call below without adding an owner, which would hide a request
    // destroyed too early.
    TsBlockThumbnailRequest* raw = request.get();
    request.reset();  // the registry alone owns it, as the service leaves it
    // The hook removes the registry's only reference while the request is still working through
    // its results. The method must get through the loss of that owner and stop before block B,
    // although the text lists B as well.
    t.then = [&] { EXPECT_TRUE(slot20(&t)); };
    raw->onOutputJsonReady(
        u"{\"data\":{\"name\":\"BlockPreviewPartialJsonStrResult\",\"url\":\"r.json\",\"json\":{\"FileName\":\"/d/plan.dwg\","
        u"\"Results\":[{\"BlockName\":\"A\",\"PngFilePath\":\"/d/a.png\"},{\"BlockName\":\"B\",\"PngFilePath\":\"/d/b.png\"}]}}}");
    ASSERT_EQ(t.created.size(), 1u);
    EXPECT_EQ(t.created[0], std::make_pair(std::string("A"), std::string("/d/a.png")));
    EXPECT_TRUE(thumbnailRequestRegistry().empty());
}

// ---- the job road, with the real console ----

TEST_F(Thumbnails, AJobsPngComesBackAsATransparentCopy) {
    const std::string folder = tsTestMakeFolder("job");
    const std::string drawing = tsTestWriteBlockFile(folder + "/plan.dwg", {"A"}).toUtf8();
    TestTask& t = task(drawing, "A");
    ASSERT_TRUE(slot19(&t));
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // The console runs as a separate process, so the test polls the context until no job is left.
    // The limit of 120 replaces the shorter default wait.
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }, 120));
    ASSERT_EQ(t.created.size(), 1u);
    EXPECT_EQ(t.created[0].first, "A");
    const TsString png(t.created[0].second);
    // What the task receives is a marked copy and not the job's own picture. Both the ending and
    // the marker inside the file are checked.
    EXPECT_TRUE(png.endsWith(u".transparentPng.png")) << png.toUtf8();
    EXPECT_TRUE(isTransparentMarkedPng(png)) << png.toUtf8();
    EXPECT_EQ(thumbnailRequestRegistry().size(), 1u) << "a finished request stays until its abort";
}

TEST_F(Thumbnails, AnAbortWhileItsChildRunsEndsTheChildAndTheTaskHearsNothing) {
    const std::string folder = tsTestMakeFolder("abort");
    const std::string drawing = tsTestWriteBlockFile(folder + "/plan.dwg", {"A"}).toUtf8();
    TestTask& t = task(drawing, "A");
    ASSERT_TRUE(slot19(&t));
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // The abort has to wait for a running child. Sent earlier, it would only remove a waiting job
    // and there would be no process to end.
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return !ctx->childProcessIds().empty(); }));
    // The process id is noted before the abort, since afterwards the context may no longer list
    // it.
    int pid = ctx->childProcessIds().front();
    EXPECT_TRUE(slot20(&t));
    // The context is polled once more after the abort, so that the end of the job is handled
    // before the process and the callback list are checked.
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }));
    EXPECT_TRUE(tsTestProcessGone(pid));
    EXPECT_TRUE(t.created.empty());
}

TEST_F(Thumbnails, AFailedJobLeavesTheTaskSilent) {
    const std::string folder = tsTestMakeFolder("failed");
    // A drawing the console cannot open, and one whose name no console dialogue can carry.
    tsTestWriteFile(folder + "/broken.dwg", std::string("AC1032\0\0\x01", 9));
    // The file holds nine bytes: six letters and digits, two zeros and a one. Its length is given
    // explicitly because the text would otherwise end at the first zero.
    TestTask& broken = task(folder + "/broken.dwg", "A");
    TestTask& blank = task(folder + "/trailing.dwg ", "A");
    // Both requests are accepted. The failure comes later, in the job, and the task learns of it
    // only by hearing nothing.
    ASSERT_TRUE(slot19(&broken));
    ASSERT_TRUE(slot19(&blank));
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }, 120));
    EXPECT_TRUE(broken.created.empty());
    EXPECT_TRUE(blank.created.empty());
}
