// The job engine inside the real TsBlock.cmx, loaded and unloaded by the host's dynamic linker.

#include "host/ed/onidle.h"
#include "host/ed/shell.h"
#include "host/kel/activity.h"
#include "host/rx/dynlinker.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

// Loads TsBlock.cmx, submits one job to the module's own context, and unloads the module once that
// job has a child process. The idle handler count must go from one to zero, the child must be
// gone, and the item must hear no event during the unload.
TEST(JobEngineInTheModule, AfterTheModuleUnloadsNoIdleHandlerOfItAndNoChildAreLeft) {
    tsHostShell().startup(TsHostRole::Shell);
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    linker->addSearchPath(TsString(tsTestBinDir()));
    ASSERT_TRUE(tsrxLoadModule(u"TsBlock.cmx", false));
    // The module's accessor of its one context, found by its (C++) name.
    using Accessor = TsKelNativeClientContext* (*)();
    auto accessor = reinterpret_cast<Accessor>(linker->getSymbolAddress(u"TsBlock.cmx", "_Z22kelNativeClientContextv"));
    ASSERT_NE(accessor, nullptr);
    TsKelNativeClientContext* ctx = accessor();
    tsKelAddActivity({u"Test.Line", u"LINE", u"HostDwg", {}});
    auto item = std::make_shared<TsTestWorkItem>(
        u"Test.Line", std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", TsString(tsTestJobDrawing())}});
    ctx->submitWorkItem(item);
    EXPECT_EQ(tsedOnIdleWinMsgCount(), 1u);
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return item->pid() > 0; }));
    int pid = item->pid();
    // Taken before the unload, so an event sent while the child is being ended would make the
    // later comparison fail.
    size_t heard = item->events.size();

    ASSERT_TRUE(linker->unloadModule(u"TsBlock.cmx"));
    EXPECT_EQ(tsedOnIdleWinMsgCount(), 0u) << "the module's idle handler left with it";
    EXPECT_TRUE(tsTestProcessGone(pid));
    EXPECT_EQ(item->events.size(), heard) << "the ended child's item heard nothing";
    // No expectation follows: the delivery only has to return. A handler still registered here
    // would be called in code already unloaded.
    tsedDeliverIdleMessage();
}
