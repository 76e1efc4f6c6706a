// The host's modeless HTML windows, found by name among the host program's exports, and the
// platform's screen resolution.

#include "host/ed/print.h"
#include "host/pal/devicecaps.h"
#include "host/rx/dynlinker.h"
#include "host/ui/htmlwindow.h"

#include <gtest/gtest.h>

TEST(HtmlWindow, FoundByNameCountedAndEnded) {
    TsRxDynamicLinker& linker = *tsrxDynamicLinker();
    // The lookup gives an untyped address, so the cast must name the function's exact signature;
    // the comparison below confirms that it is the function linked into this program.
    auto show = reinterpret_cast<TsShowHtmlModelessWindowFn>(linker.getHostProgramSymbol("tsedShowHTMLModelessWindow"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(show), reinterpret_cast<void*>(&tsedShowHTMLModelessWindow));
    TsOutputCapture out;
    void* first = show(nullptr, u"/tmp/a b/resultHtml.html", 0);
    void* second = show(nullptr, u"/tmp/r\u00e9sult.html", 3);
    EXPECT_EQ(out.utf8(), "\nHTML window: /tmp/a b/resultHtml.html\nHTML window: /tmp/r\xc3\xa9sult.html");
    EXPECT_EQ(tsuiOpenWindowCount(), 2);
    ASSERT_NE(tsuiFindWindow(second), nullptr);
    EXPECT_EQ(tsuiFindWindow(second)->flags, 3);
    tsuiDestroyWindow(first);
    // Repeating the call with an ended handle, or passing null, does nothing: the count goes from
    // 2 to 1, not lower.
    tsuiDestroyWindow(first);  // a window ends once
    tsuiDestroyWindow(nullptr);
    EXPECT_EQ(tsuiFindWindow(first), nullptr);
    EXPECT_EQ(tsuiOpenWindowCount(), 1);
    tsuiDestroyWindow(second);
    EXPECT_EQ(tsuiOpenWindowCount(), 0);

    linker.setHostProgramSymbolHidden("tsedShowHTMLModelessWindow", true);
    EXPECT_EQ(linker.getHostProgramSymbol("tsedShowHTMLModelessWindow"), nullptr) << "the seam hides it";
    // Hiding is state of the shared linker, so it is undone to keep the function available to
    // later lookups.
    linker.setHostProgramSymbolHidden("tsedShowHTMLModelessWindow", false);
    EXPECT_NE(linker.getHostProgramSymbol("tsedShowHTMLModelessWindow"), nullptr);
    EXPECT_EQ(linker.getHostProgramSymbol("noSuchHostFunction"), nullptr);
}

TEST(HtmlWindow, ScreenIsNinetySixDotsPerInch) {
    EXPECT_EQ(Morvane::Tessaro::PAL::DeviceCaps::getLogicalPixelsX(), 96);
}
