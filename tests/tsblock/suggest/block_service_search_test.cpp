/*
 * Drives the block service's slots in two states of the program. With the module loaded, calls
 * reach the module's functions and show their effect in the request list and the placeholder item.
 * With just the host started, the same calls must answer false and leave both untouched. The task
 * structs stand in for callers: one counts its callbacks, the other hands out a fixed path.
 */
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/module/block_service.h"
#include "tsblock/suggest/block_service_access.h"
#include "tsblock/suggest/block_svg.h"
#include "tsblock/suggest/search_request.h"
#include "tsblock/suggest/search_task.h"

#include <gtest/gtest.h>

namespace {

struct SvgTask : IBlockSVGCreationTask {
    std::vector<TsBlockSVGItem>& getSVGBlockItems() override { return items; }
    void onSVGFilesFound(std::vector<TsString>&) override { ++calls; }
    std::vector<TsBlockSVGItem> items;
    int calls = 0;
};

struct SearchTask : IBlockSearchTask {
    const TsString& blockInfoJsonPath() const override { return path; }
    const TsString& resultJsonPath() const override { return path; }
    const TsString& workFolder() const override { return path; }
    void onCompleted(bool, const TsString&) override {}
    // One path serves as request, result and work folder; the tests look at whether a request is
    // registered, not at what a search finds.
    TsString path = u"/nowhere/request.json";
};

}  // namespace

TEST(BlockServiceSearch, TheSlotsReachTheModulesFunctionsByName) {
    ASSERT_TRUE(tsTestLoadModule());
    BlockCMXService* service = getBlockCMXService();
    ASSERT_NE(service, nullptr);
    SvgTask svg;
    EXPECT_TRUE(service->createBlockSVG(&svg));
    EXPECT_EQ(svg.calls, 1);
    // A slot with nothing behind it answers false too, so this alone proves little; the true for
    // null on the next line can come from the module's function alone.
    EXPECT_FALSE(service->createBlockSVG(nullptr)) << "the function's own answer";
    EXPECT_TRUE(service->abortBlockSVGCreation(nullptr));

    SearchTask task;
    EXPECT_FALSE(service->searchSimilarBlockInLibrary(nullptr));
    EXPECT_TRUE(service->searchSimilarBlockInLibrary(&task));
    EXPECT_EQ(blockSearchRequests().size(), 1u);
    EXPECT_TRUE(service->abortSimilarBlockSearchInLibrary(&task));
    // The first abort has used up the task's request, so a repeat finds nothing to abort.
    EXPECT_FALSE(service->abortSimilarBlockSearchInLibrary(&task));
    service->ensureLocalServerStarted(60);
    EXPECT_NE(localServerPlaceholderItem(), nullptr);
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST(BlockServiceSearch, WithoutTheModulesServiceEverySlotIsFalseAndCallsNothing) {
    tsTestStartHost();
    BlockCMXService& service = blockCMXServiceObject();
    SvgTask svg;
    SearchTask task;
    EXPECT_FALSE(service.createBlockSVG(&svg));
    EXPECT_EQ(svg.calls, 0);
    EXPECT_FALSE(service.abortBlockSVGCreation(&svg));
    EXPECT_FALSE(service.searchSimilarBlockInLibrary(&task));
    EXPECT_FALSE(service.abortSimilarBlockSearchInLibrary(&task));
    service.ensureLocalServerStarted(60);
    EXPECT_TRUE(blockSearchRequests().empty());
    EXPECT_EQ(localServerPlaceholderItem(), nullptr);
}
