/*
 * Checks how polling follows the host's idle messages. A start adds a callback to one register
 * shared by the whole process, and the register asks the host for idle messages while it holds
 * callbacks. The tests deliver an idle message by hand and count the polls that come of it. Since
 * the register outlives a single test, each test has to end with its polling stopped, or the
 * counts the next one expects would be off.
 */
#include "host/ed/onidle.h"
#include "tests/support/kel_test_items.h"
#include "tsblock/jobs/on_idle_polling.h"

#include <gtest/gtest.h>

namespace {

// A context that only counts its polls, and may stop polling from inside one.
struct CountingContext : IKelNativeClientContext {
    bool submitWorkItem(const std::shared_ptr<TsKelWorkItem>&) override { return true; }
    bool cancelWorkItem(const std::shared_ptr<TsKelWorkItem>&) override { return true; }
    bool hasPendingWork() const override { return false; }
    void poll(IKelNativeClientContext* self) override {
        EXPECT_EQ(self, this);
        ++polls;
        // Runs after the count, so a poll that stops its own polling is still counted.
        if (onPoll) onPoll();
    }
    int polls = 0;
    std::function<void()> onPoll;
};

}  // namespace

TEST(OnIdlePolling, OneContextMadeOnceWithItsStrategy) {
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    ASSERT_NE(ctx, nullptr);
    std::shared_ptr<IPollingStrategy> strategy = ctx->pollingStrategy();
    ASSERT_NE(dynamic_cast<TsKelPollingStrategy_OnIdle*>(strategy.get()), nullptr);
    EXPECT_EQ(kelNativeClientContext(), ctx);
    EXPECT_EQ(ctx->pollingStrategy(), strategy) << "no second strategy";
    EXPECT_EQ(strategy.use_count(), 2) << "the context holds the strategy, the accessor dropped its own";
}

TEST(OnIdlePolling, TwoStartsPollTwicePerIdleMessageAndOneStopEndsBoth) {
    TsKelPollingStrategy_OnIdle strategy;
    CountingContext ctx;
    OnIdleCallbackRegister& reg = OnIdleCallbackRegister::instance();
    // A stop with nothing started changes nothing and asks nothing of the host.
    strategy.stop(&ctx);
    EXPECT_FALSE(reg.handlerRegistered());
    EXPECT_EQ(tsedOnIdleWinMsgCount(), 0u);

    strategy.start(&ctx);
    strategy.start(&ctx);
    // The same context started twice is not merged into one entry, yet the host is asked for idle
    // messages just once.
    EXPECT_EQ(reg.size(), 2u);
    EXPECT_TRUE(tsedIsOnIdleWinMsgRegistered(&OnIdleCallbackRegister::onIdle));
    EXPECT_EQ(tsedOnIdleWinMsgCount(), 1u);
    tsedDeliverIdleMessage();
    EXPECT_EQ(ctx.polls, 2);
    strategy.stop(&ctx);
    EXPECT_EQ(reg.size(), 0u);
    EXPECT_FALSE(tsedIsOnIdleWinMsgRegistered(&OnIdleCallbackRegister::onIdle));
    tsedDeliverIdleMessage();
    EXPECT_EQ(ctx.polls, 2);
}

TEST(OnIdlePolling, AStopFromInsideThePassCallsNoRemovedCallback) {
    TsKelPollingStrategy_OnIdle strategy;
    CountingContext first, second;
    // The first context's poll ends the polling of both, its own running callback included.
    first.onPoll = [&] {
        // This context was started twice, so the stop removes the callback now running and one the
        // pass has not reached yet.
        strategy.stop(&first);
        strategy.stop(&second);
    };
    strategy.start(&first);
    strategy.start(&second);
    strategy.start(&first);
    tsedDeliverIdleMessage();
    // The callbacks stand in the order first, second, first. The opening one removes all three,
    // which gives 1 and 0 polls instead of 2 and 1.
    EXPECT_EQ(first.polls, 1);
    EXPECT_EQ(second.polls, 0);
    EXPECT_FALSE(OnIdleCallbackRegister::instance().handlerRegistered());
    EXPECT_EQ(tsedOnIdleWinMsgCount(), 0u);
}

TEST(OnIdlePolling, TheModulesContextPollsFromIdleMessagesUntilItsLastJob) {
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // This pointer is the item's real owner, so it has to live until the last callback has come.
    auto item = std::make_shared<TsTestWorkItem>(u"", std::vector<TsKelWorkItemArgument>{}, u"dummyWorkItem");
    // The engine is handed a pointer that does not own the item, as registries do.
    ctx->submitWorkItem(std::shared_ptr<TsKelWorkItem>(item.get(), [](TsKelWorkItem*) {}));
    EXPECT_TRUE(tsedIsOnIdleWinMsgRegistered(&OnIdleCallbackRegister::onIdle));
    tsedDeliverIdleMessage();
    // One idle message carries the item through all three states.
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"pending", "success", "complete"}));
    EXPECT_FALSE(tsedIsOnIdleWinMsgRegistered(&OnIdleCallbackRegister::onIdle)) << "stopped inside the pass";
    EXPECT_EQ(ctx->jobCount(), 0u);
}
