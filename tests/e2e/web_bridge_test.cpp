// The palette's web bridge as the palette module meets it: TsBlock.cmx loaded by the host's
// dynamic linker (not linked into this program), its browser class and interop proxy reached by
// their exported names, a page of this test's folder in the host's web view with its events
// delivered while the shell is idle, and the sign-in of the stand-in TsConnectWebServices.cmx.

#include "host/ed/idle.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/modules/connectwebservices.h"
#include "host/rx/dynlinker.h"
#include "tests/host/web/event_recorder.h"
#include "tests/support/test_env.h"
#include "tsblock/module/web_view_bridge.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using Morvane::WebView::TsBrowserEventHandler;

namespace {

const TsString kModule(u"TsBlock.cmx");

class WebBridge : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        tsrxDynamicLinker()->addSearchPath(TsString(tsTestBinDir()));
        ASSERT_TRUE(tsrxLoadModule(kModule, false));
    }
    void TearDown() override {
        TsEdInput::instance().clear();
        tsrxDynamicLinker()->unloadAllModules();
    }
    // An export of the module by its (mangled) name; a member function takes its object first.
    template <class Fn>
    Fn exported(const char* name) {
        void* address = tsrxDynamicLinker()->getSymbolAddress(kModule, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(address);
    }
    // Runs the shell's command loop over the lines: it is idle before each one.
    TsString runShell(std::vector<TsString> lines) {
        size_t next = 0;
        TsEdInput::instance().setLineSource([lines, next](TsString& line) mutable {
            if (next == lines.size()) return false;
            line = lines[next++];
            return true;
        });
        TsOutputCapture out;
        tsHostShell().runCommandLoop();
        return out.text();
    }
};

}  // namespace

TEST_F(WebBridge, ThePalettePageLoadsInTheModulesBrowserAndItsEventsComeAtIdle) {
    const std::string folder = tsTestMakeFolder("palette");
    tsTestWriteFile(folder + "/index.html", "<!doctype html><title>Blocks palette</title><body></body>");
    const std::string page = "file://" + folder + "/index.html";

    // The class is the module's: this program knows its size and its base, and calls the rest
    // by name (a member function takes its object first).
    auto construct = exported<void (*)(void*)>("_ZN17TsBlockCefBrowserC1Ev");
    auto create = exported<void (*)(void*, std::uint64_t, const char16_t*)>("_ZN17TsBlockCefBrowser13createBrowserEmPKDs");
    auto addListener = exported<void (*)(void*, TsBrowserEventHandler*)>(
        "_ZN17TsBlockCefBrowser15addEventHandlerEPN7Morvane7WebView21TsBrowserEventHandlerE");
    auto isClosed = exported<bool (*)(const void*)>("_ZNK17TsBlockCefBrowser15isBrowserClosedEv");
    auto close = exported<void (*)(void*)>("_ZN17TsBlockCefBrowser12closeBrowserEv");
    ASSERT_TRUE(construct && create && addListener && isClosed && close);

    void* browser = ::operator new(sizeof(TsBlockCefBrowser));
    construct(browser);
    // The event handler is the class's only base, at its start.
    auto* asHandler = static_cast<TsBrowserEventHandler*>(browser);
    TsTestEventRecorder listener;
    addListener(browser, &listener);
    create(browser, 0x2A, TsString(page).c_str());
    EXPECT_FALSE(isClosed(browser));
    EXPECT_TRUE(listener.events.empty());

    auto windows = tsedGetBrowserEngine(nullptr)->windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::uint64_t id = windows[0]->identifier();
    EXPECT_EQ(windows[0]->parentWindow(), 0x2Au);
    EXPECT_EQ(windows[0]->params().eventHandler, asHandler);

    runShell({u"MODULES"});
    std::vector<std::string> expected{"created " + std::to_string(id)};
    for (auto& e : tsTestNavigationEvents(id, page, "Blocks palette", 200, false)) expected.push_back(e);
    EXPECT_EQ(listener.events, expected);

    close(browser);
    EXPECT_TRUE(isClosed(browser));
    EXPECT_EQ(listener.events.back(), "closing " + std::to_string(id));
    delete asHandler;  // the module's own destructor, through the class's table
    EXPECT_TRUE(tsedGetBrowserEngine(nullptr)->windows().empty());
}

TEST_F(WebBridge, ThePageLearnsTheSignInTheAccountHas) {
    auto isLoggedIn = exported<bool (*)()>("_ZN19TsBlockInteropProxy10isLoggedInEv");
    auto getIsLoggedIn = exported<bool (*)()>("_ZN19TsBlockInteropProxy13getIsLoggedInEv");
    auto signIn = exported<const char* (*)()>("_ZN19TsBlockInteropProxy6signInEv");
    auto getUserId = exported<bool (*)(TsString&)>("_ZN19TsBlockInteropProxy9getUserIdER8TsString");
    auto getLanguage = exported<const char* (*)()>("_ZN19TsBlockInteropProxy11getLanguageEv");
    ASSERT_TRUE(isLoggedIn && getIsLoggedIn && signIn && getUserId && getLanguage);

    // The web-services module is loaded by the proxy's first call, signed out.
    EXPECT_FALSE(tsrxDynamicLinker()->isModuleLoaded(u"TsConnectWebServices.cmx"));
    EXPECT_FALSE(isLoggedIn());
    EXPECT_NE(runShell({u"MODULES"}).find(u"TsConnectWebServices.cmx"), TsString::npos);
    try {
        signIn();
        ADD_FAILURE() << "a failing login must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to login.");
    }

    auto account = reinterpret_cast<TsConnectWebServicesTestAccountFn>(
        tsrxDynamicLinker()->getSymbolAddress(u"TsConnectWebServices.cmx", "TsConnectWebServicesTestAccount"));
    ASSERT_NE(account, nullptr);
    account()->signedIn = true;
    account()->token = u"tok-42";
    account()->userId = u"user@example.com";
    EXPECT_TRUE(isLoggedIn());
    EXPECT_TRUE(getIsLoggedIn());
    EXPECT_STREQ(signIn(), "tok-42");
    EXPECT_EQ(account()->lastScope, TsString(u"data:write data:create"));
    TsString user;
    EXPECT_TRUE(getUserId(user));
    EXPECT_EQ(user, TsString(u"user@example.com"));
    EXPECT_EQ(account()->loginCalls, 1);  // the failed one only
    EXPECT_EQ(account()->loads, 1);
    EXPECT_NE(getLanguage(), nullptr);
}
