// What the palette's page learns through the interop proxy: the sign-in of the stand-in module
// TsConnectWebServices.cmx (loaded by the real dynamic linker), the theme, language, tab, block
// sync folder, tooltip settings and cloud paths.

#include "host/base/resultcodes.h"
#include "host/modules/connectwebservices.h"
#include "host/pal/env.h"
#include "host/pal/filesource.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "host/ui/help.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/interop_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

const TsString kWebServices(u"TsConnectWebServices.cmx");

// The stand-in's account, the module loaded first so that the proxy finds it as set up.
TsConnectWebServicesAccount* account() {
    // Null tells the caller that the module could not be loaded, and the tests assert on it before
    // they use the account.
    if (!tsrxLoadModule(kWebServices, false)) return nullptr;
    // The function is found by its exported name and cast to its declared type. It returns the
    // module's own account, so a test changes the module's state by writing through the pointer.
    auto fn = reinterpret_cast<TsConnectWebServicesTestAccountFn>(
        tsrxDynamicLinker()->getSymbolAddress(kWebServices, "TsConnectWebServicesTestAccount"));
    return fn ? fn() : nullptr;
}

// Folds result and exception into one text. The prefix keeps an empty token, "token ", apart from
// a failed sign-in. Exceptions other than runtime_error pass through and fail the test.
std::string signInOutcome() {
    try {
        return std::string("token ") + TsBlockInteropProxy::signIn();
    } catch (const std::runtime_error& e) {
        return std::string("error ") + e.what();
    }
}

class InteropProxy : public ::testing::Test {
protected:
    void SetUp() override { tsTestStartHost(); }
    void TearDown() override {
        // Several tests switch the variables off. Doing this here restores them even when an
        // ASSERT has left the test early.
        tsrxSetVariablesDictionaryAvailable(true);
        tsPalClearFileSources();
    }
};

}  // namespace

TEST_F(InteropProxy, SignInThroughTheWebServicesModule) {
    // A state of the account and what the proxy should answer in it.
    struct Case {
        const char* what;
        std::function<void(TsConnectWebServicesAccount&)> given;
        bool loggedIn, valid;
        std::string signIn;  // what signIn gives or throws
        int loginCalls;      // made by signIn
        std::string token;   // getOAuth2Token after signIn
    };
    // The expired case shows that signIn goes by being signed in and not by validity: it returns
    // t-3 without a login. An empty token is a success for signIn, while a failed login throws.
    const Case cases[] = {
        {"signed out, the login fails", [](auto&) {}, false, false, "error Failed to login.", 1, ""},
        {"signed out, the login succeeds",
         [](auto& a) { a.loginSucceeds = true; a.token = u"t-1"; }, false, false, "token t-1", 1, "t-1"},
        {"signed in: no login", [](auto& a) { a.signedIn = a.loginValid = true; a.token = u"t-2"; }, true, true,
         "token t-2", 0, "t-2"},
        {"signed in, expired", [](auto& a) { a.signedIn = true; a.token = u"t-3"; }, true, false, "token t-3", 0, "t-3"},
        {"signed in without a token", [](auto& a) { a.signedIn = true; }, true, false, "token ", 0, ""},
        {"a broken connection counts as failed", [](auto& a) { a.failing = true; a.loginSucceeds = true; }, false,
         false, "error Failed to login.", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsConnectWebServicesAccount* a = account();
        ASSERT_NE(a, nullptr);
        // The load count is carried over the reset, since the check after the loop covers the
        // whole run of cases.
        const int loads = a->loads;
        *a = TsConnectWebServicesAccount();
        a->loads = loads;
        c.given(*a);
        // The two names are expected to give the same answer in each state.
        EXPECT_EQ(TsBlockInteropProxy::isLoggedIn(), c.loggedIn);
        EXPECT_EQ(TsBlockInteropProxy::getIsLoggedIn(), c.loggedIn);
        EXPECT_EQ(TsBlockInteropProxy::getIsLoginValid(), c.valid);
        // Comes after the state checks, because a successful login changes what they would report.
        EXPECT_EQ(signInOutcome(), c.signIn);
        // Exactly the logins made by signIn are expected, so the queries before it must not have
        // caused one.
        EXPECT_EQ(a->loginCalls, c.loginCalls);
        EXPECT_STREQ(TsBlockInteropProxy::getOAuth2Token(), c.token.c_str());
        if (!c.token.empty()) {
            EXPECT_EQ(a->lastScope, TsString(u"data:write data:create"));
        }
    }
    // However many calls, the module was loaded once.
    EXPECT_EQ(account()->loads, 1);
    auto modules = tsrxDynamicLinker()->loadedModules();
    // Checks the linker's own list as well, so the single load does not rest on the module's
    // counter alone.
    EXPECT_EQ(std::count(modules.begin(), modules.end(), kWebServices), 1);
}

TEST_F(InteropProxy, TokensStayWhereTheCallerHoldsThem) {
    TsConnectWebServicesAccount* a = account();
    ASSERT_NE(a, nullptr);
    a->signedIn = true;
    a->token = u"short";
    // The returned pointer refers to text the proxy keeps, not to a copy the caller owns.
    const char* held = TsBlockInteropProxy::getOAuth2Token();
    EXPECT_STREQ(held, "short");
    // A longer token through signIn leaves the page's earlier pointer as it was.
    a->token = TsString(std::u16string(500, u'x'));
    const char* signedInToken = TsBlockInteropProxy::signIn();
    EXPECT_EQ(std::string(signedInToken), std::string(500, 'x'));
    EXPECT_STREQ(held, "short");
    // A call that gets no token gives and keeps the empty text.
    a->token.clear();
    // The empty result replaces the earlier token, so an old one is not handed out after the
    // account has lost it.
    EXPECT_STREQ(TsBlockInteropProxy::getOAuth2Token(), "");
    EXPECT_STREQ(TsBlockInteropProxy::signIn(), "");
    // Non-ASCII tokens reach the page as UTF-8.
    a->token = u"\u00e9t\u00e9";
    // The accented letter becomes the two bytes C3 A9 and the t stays one byte, which makes five
    // bytes in all.
    EXPECT_STREQ(TsBlockInteropProxy::getOAuth2Token(), "\xC3\xA9t\xC3\xA9");
}

TEST_F(InteropProxy, TheUserId) {
    TsConnectWebServicesAccount* a = account();
    ASSERT_NE(a, nullptr);
    // An id of a given length and how much of it should arrive. The buffer holds 260 units
    // including the terminator, so 259 pass whole, while 260 and 1000 are cut to 259. Signed in
    // without an id still counts as a failure.
    const struct {
        bool signedIn;
        size_t length;  // of the id, in units; 0: none
        bool ok;
        size_t got;
    } rows[] = {
        {false, 5, false, 0}, {true, 0, false, 0}, {true, 5, true, 5}, {true, 259, true, 259},
        {true, 260, true, 259},  // fills the buffer without a terminator
        {true, 1000, true, 259},
    };
    for (const auto& r : rows) {
        a->signedIn = r.signedIn;
        std::u16string id;
        // The letters run from a to z and start again at index 26, so an id that arrives shifted
        // or damaged differs from the expected prefix.
        for (size_t i = 0; i < r.length; ++i) id += static_cast<char16_t>(u'a' + i % 26);
        a->userId = TsString(id);
        // Preset text that shows whether a failed call wrote to its output.
        TsString out(u"untouched");
        EXPECT_EQ(TsBlockInteropProxy::getUserId(out), r.ok) << r.length;
        if (r.ok) EXPECT_EQ(out, TsString(id.substr(0, r.got))) << r.length;
        else EXPECT_EQ(out, TsString(u"untouched")) << r.length;
    }
    // The last row left the account signed in with a long id, so the broken connection is the one
    // reason for the failure below.
    a->failing = true;
    TsString out(u"untouched");
    EXPECT_FALSE(TsBlockInteropProxy::getUserId(out));
    EXPECT_EQ(out, TsString(u"untouched"));
}

TEST_F(InteropProxy, WithoutTheWebServicesModuleEverythingIsFalse) {
    // With the file hidden the linker cannot load the module, and each call has to manage without
    // it.
    tsrxDynamicLinker()->setModuleFileHidden(kWebServices, true);
    EXPECT_FALSE(TsBlockInteropProxy::isLoggedIn());
    EXPECT_FALSE(TsBlockInteropProxy::getIsLoginValid());
    EXPECT_FALSE(TsBlockInteropProxy::login());
    EXPECT_STREQ(TsBlockInteropProxy::getOAuth2Token(), "");
    TsString out(u"untouched");
    EXPECT_FALSE(TsBlockInteropProxy::getUserId(out));
    EXPECT_EQ(out, TsString(u"untouched"));
    // A missing module and a refused login give the caller the same error.
    EXPECT_EQ(signInOutcome(), "error Failed to login.");
    EXPECT_FALSE(tsrxDynamicLinker()->isModuleLoaded(kWebServices));
    EXPECT_EQ(resolveWebServicesFunction("TsConnectWebServicesIsLoggedIn"), nullptr);

    // Found again once it is there; names it does not export and null give nothing.
    tsrxDynamicLinker()->setModuleFileHidden(kWebServices, false);
    // The lookup loads the module itself, and the failure before it has not been remembered.
    EXPECT_NE(resolveWebServicesFunction("TsConnectWebServicesIsLoggedIn"), nullptr);
    EXPECT_EQ(resolveWebServicesFunction("TsConnectWebServicesLogout"), nullptr);
    EXPECT_EQ(resolveWebServicesFunction(nullptr), nullptr);
    // A loaded module whose service is gone is not asked.
    account()->signedIn = true;
    EXPECT_TRUE(TsBlockInteropProxy::isLoggedIn());
    TsRxObject* service = tsrxServiceDictionary()->at(u"CONNECTWEBSERVICES");
    tsrxServiceDictionary()->remove(u"CONNECTWEBSERVICES");
    // The account is still signed in, so the false answer comes from the missing service alone.
    EXPECT_FALSE(TsBlockInteropProxy::isLoggedIn());
    // The same object goes back under its name, which leaves the dictionary as it was found.
    tsrxServiceDictionary()->atPut(u"CONNECTWEBSERVICES", service);
}

TEST_F(InteropProxy, HelpThemeLanguageAndTab) {
    // Empties the records, so that the indexes below count from the first call of this test.
    tsHostClearHelpRecords();
    // The literal is split because c is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    EXPECT_TRUE(TsBlockInteropProxy::launchHelp("Bl\xC3\xB6" "cke"));
    EXPECT_TRUE(TsBlockInteropProxy::launchHelp(nullptr));
    ASSERT_EQ(tsHostHelpRecords().size(), 2u);
    EXPECT_EQ(tsHostHelpRecords()[0].topic, TsString(u"Bl\u00f6cke"));
    EXPECT_TRUE(tsHostHelpRecords()[0].helpFile.isEmpty());
    EXPECT_EQ(tsHostHelpRecords()[0].command, 0);
    EXPECT_TRUE(tsHostHelpRecords()[1].topic.isEmpty());  // the help without a topic

    // 1 gives the light theme, while 0 and an unreadable variable both give DarkBlue.
    ASSERT_EQ(tsedSetVar(u"COLORTHEME", TsVarValue::ofShort(1)), TsRt::Normal);
    EXPECT_STREQ(TsBlockInteropProxy::getColorThme(), "Light");
    ASSERT_EQ(tsedSetVar(u"COLORTHEME", TsVarValue::ofShort(0)), TsRt::Normal);
    EXPECT_STREQ(TsBlockInteropProxy::getColorThme(), "DarkBlue");
    tsrxSetVariablesDictionaryAvailable(false);
    EXPECT_STREQ(TsBlockInteropProxy::getColorThme(), "DarkBlue");

    // The language: "en-US" until one was read, then the last one read, a failed read aside.
    EXPECT_STREQ(TsBlockInteropProxy::getLanguage(), "en-US");
    tsrxSetVariablesDictionaryAvailable(true);
    tsPalSetEnv(u"LANG", u"de_DE.UTF-8");
    const char* language = TsBlockInteropProxy::getLanguage();
    // The underscore becomes a hyphen and the encoding after the dot is dropped: de_DE.UTF-8 gives
    // de-DE.
    EXPECT_STREQ(language, "de-DE");
    tsrxSetVariablesDictionaryAvailable(false);
    EXPECT_STREQ(TsBlockInteropProxy::getLanguage(), "de-DE");
    // The pointer obtained before the failed read still shows the same text.
    EXPECT_STREQ(language, "de-DE");
    tsrxSetVariablesDictionaryAvailable(true);
    tsPalUnsetEnv(u"LANG");
    // An unset LANG is a successful read that gives en-US, so it replaces the remembered de-DE.
    EXPECT_STREQ(TsBlockInteropProxy::getLanguage(), "en-US");

    EXPECT_STREQ(TsBlockInteropProxy::getTabName(), "Recent");
}

TEST_F(InteropProxy, TheBlockSyncFolder) {
    const TsString byDefault = TsContentUtils::getBlockSyncFolderDefault();
    ASSERT_FALSE(byDefault.isEmpty());
    const TsString folder(tsTestMakeFolder("sync"));
    // Registers one subfolder as the root of a cloud service. Its neighbour "mine" is not
    // registered and stays local.
    tsPalRegisterFileSource(folder + u"/Dropbox", u"Dropbox", u"Personal", u"db");
    // "Set" means a non-empty value that differs from the default folder. "Cloud" means that the
    // value lies below a registered root, as /Dropbox/blocks does.
    const struct {
        TsString value;
        bool set, cloud;
    } rows[] = {
        {TsString(), false, false},
        {byDefault, false, false},
        {byDefault.toUpper(), true, false},  // another folder where case tells folders apart
        {folder + u"/mine", true, false},
        {folder + u"/Dropbox/blocks", true, true},
    };
    for (const auto& r : rows) {
        TsBlockInteropProxy::setBlockSyncFolder(r.value);
        TsVarValue v;
        ASSERT_EQ(tsedGetVar(u"BLOCKSYNCFOLDER", v), TsRt::Normal);
        // The setter stores the text unchanged, even when it equals the default or is empty.
        EXPECT_EQ(v.text, r.value);
        EXPECT_EQ(TsBlockInteropProxy::isBlockSyncFolderSet(), r.set) << r.value;
        EXPECT_EQ(TsBlockInteropProxy::isBlockSyncFolderSetToCloudStorage(), r.cloud) << r.value;
    }
    // Without a default folder any folder counts as set; without the variable none does.
    const TsString home = tsPalGetEnv(u"HOME");
    // The default folder is derived from HOME. Without it there is nothing to compare with, so the
    // former default counts as set.
    tsPalUnsetEnv(u"HOME");
    TsBlockInteropProxy::setBlockSyncFolder(byDefault);
    EXPECT_TRUE(TsBlockInteropProxy::isBlockSyncFolderSet());
    tsPalSetEnv(u"HOME", home);
    tsrxSetVariablesDictionaryAvailable(false);
    // The variable still holds a folder at this point. The answer is false because it cannot be
    // read.
    EXPECT_FALSE(TsBlockInteropProxy::isBlockSyncFolderSet());
    EXPECT_FALSE(TsBlockInteropProxy::isBlockSyncFolderSetToCloudStorage());
}

TEST_F(InteropProxy, CloudPathsByStorageTechnology) {
    const TsString root(tsTestMakeFolder("clouds"));
    const struct {
        const char16_t* technology;  // null: a local folder
        bool cloud;
    } rows[] = {
        {u"Dropbox", true}, {u"OneDrive", true}, {u"Box", true}, {u"Google Drive", true},
        {u"onedrive", false},  // the names are exact
        {u"GoogleDrive", false}, {u"SharePoint", false}, {u"", false}, {u"Local", false}, {nullptr, false},
    };
    // Numbers the folders f0 to f9, one for each row, so a registration from one row cannot decide
    // the result of another.
    int n = 0;
    for (const auto& r : rows) {
        const TsString synced = root + TsString::format(u"/f%d", n++);
        if (r.technology) tsPalRegisterFileSource(synced, r.technology, u"Personal", u"p");
        // Asks about a file the test does not create: the answer follows from the path and the
        // registered root above it.
        EXPECT_EQ(TsBlockInteropProxy::isCloudPath(synced + u"/a.dwg"), r.cloud) << TsString(r.technology);
    }
    EXPECT_FALSE(TsBlockInteropProxy::isCloudPath(TsString()));
}

TEST_F(InteropProxy, TooltipSettings) {
    // Built from the host's product key, so the test writes to the same place the proxy reads.
    const TsString key = TsHostApplicationServices::current()->userProductRegistryKey() + u"\\FixedProfile\\General";
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, key, u"ToolTipInitialDelay", u"750"), TsReg::Success);
    // Before the module made its stores, nothing is read.
    EXPECT_EQ(TsBlockInteropProxy::getTooltipsDelay(), 0);
    ASSERT_TRUE(tsTestLoadModule());
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit, so " \t42ms" gives 42. Negative values give 0. A value above INT_MAX gives 0 as well
    // instead of being capped: 2147483647 passes and 2147483648 does not. Leading zeros do not
    // count as overflow.
    const struct {
        const char16_t* text;  // null: no value
        int delay;
    } rows[] = {
        {u"750", 750},        {u"-5", 0},          {u"abc", 0},        {u"99999999999", 0},
        {u"", 0},             {nullptr, 0},        {u" \t42ms", 42},   {u"+8", 8},
        {u"2147483647", INT_MAX}, {u"2147483648", 0}, {u"-2147483648", 0},
        {u"000000000000000000000000000000123", 123},
    };
    for (const auto& r : rows) {
        // The row without a value deletes the whole key, and the next write creates it again.
        if (r.text) ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, key, u"ToolTipInitialDelay", r.text), TsReg::Success);
        else tsRegDeleteTree(TS_HKEY_CURRENT_USER, key);
        // The module stays loaded across the rows, so the changing answers show that the value is
        // read afresh in each call.
        EXPECT_EQ(TsBlockInteropProxy::getTooltipsDelay(), r.delay) << TsString(r.text ? r.text : u"(none)");
    }

    EXPECT_TRUE(TsBlockInteropProxy::getTooltips());
    ASSERT_EQ(tsedSetVar(u"TOOLTIPS", TsVarValue::ofShort(0)), TsRt::Normal);
    EXPECT_FALSE(TsBlockInteropProxy::getTooltips());
    ASSERT_EQ(tsedSetVar(u"TOOLTIPS", TsVarValue::ofShort(1)), TsRt::Normal);
    tsrxSetVariablesDictionaryAvailable(false);
    // TOOLTIPS was last set to 1, so an unreadable variable counts as off and not as its last
    // value.
    EXPECT_FALSE(TsBlockInteropProxy::getTooltips());
    tsrxSetVariablesDictionaryAvailable(true);
    EXPECT_TRUE(tsTestUnloadModule());
}
