// The palette's browser: its window in the host's web view, the events passed on to its
// listeners, and the page objects attached to the window through the holder.

#include "host/ed/idle.h"
#include "tests/host/web/event_recorder.h"
#include "tests/support/test_env.h"
#include "tsblock/module/web_view_bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Morvane::WebView::TsBrowserWindowProxy;
using Morvane::WebView::TsScriptCallResult;

namespace {

// A page object of another module: it binds itself under its name when attached.
class PageObject : public Morvane::WPFBrowser::ScriptableObject {
public:
    // The log is borrowed and must outlive the object. Tests give several objects the same log, so
    // their attach and detach lines form one sequence.
    PageObject(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    // A context that is not null would add " context" to the line. The tests expect plain "attach
    // proxy", which also proves that the browser passes none.
    void attachBrowserWindow(TsBrowserWindowProxy* window, void* context) override {
        m_log->push_back("attach " + m_name + (context ? " context" : ""));
        window->bindObject(m_name, this);
    }
    // Calls into the window, so an object has to be detached while its window still exists.
    void detachBrowserWindow(TsBrowserWindowProxy* window) override {
        m_log->push_back("detach " + m_name);
        window->unbindObject(m_name);
    }
    std::string getScriptName() const override { return m_name; }
    // "signIn" throws to exercise the error path back to the page. Other calls answer with the
    // object, method and argument count, so hello with two arguments on "proxy" gives
    // "proxy.hello(2)".
    Json::Value invokeMethod(const std::string& method, const Json::Value& arguments) override {
        if (method == "signIn") throw std::runtime_error("Failed to login.");
        return m_name + "." + method + "(" + std::to_string(arguments.size()) + ")";
    }
    bool hasMethod(const std::string& method) const override { return method == "hello" || method == "signIn"; }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tsTestMakeFolder("palette");
        tsTestWriteFile(folder + "/index.html", "<title>Blocks</title>");
        page = "file://" + folder + "/index.html";
    }
    // Both switches belong to the host's engine and would carry over into the next test.
    // Availability comes back first, so that the engine can then be fetched to reset the second
    // one.
    void TearDown() override {
        tsedSetBrowserEngineAvailable(true);
        if (auto* engine = tsedGetBrowserEngine(nullptr)) engine->setRefusesWindows(false);
    }
    // The window the engine made for the browser (the only one of the test).
    TsBrowserWindowProxy* window() {
        // A null result is meaningful: after a close, the tests use it to show that the engine no
        // longer has a window.
        auto all = tsedGetBrowserEngine(nullptr)->windows();
        return all.empty() ? nullptr : all.back();
    }
    // Builds the full list a listener should hear for one page load: "created" with the window's
    // id, then the navigation events, six in all.
    std::vector<std::string> opening(std::uint64_t id) {
        std::vector<std::string> e{"created " + std::to_string(id)};
        for (auto& n : tsTestNavigationEvents(id, page, "Blocks", 200, false)) e.push_back(n);
        return e;
    }
    std::string folder, page;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(BrowserTest, TheSixEventsReachEveryListenerInOrder) {
    TsBlockCefBrowser browser;
    TsTestEventRecorder a("a"), b("b");
    // Besides its own events, each recorder writes to the shared log under its name, which makes
    // the order between the two listeners visible.
    a.shared = b.shared = &log;
    browser.addEventHandler(&a);
    browser.addEventHandler(&b);
    EXPECT_TRUE(browser.isBrowserClosed());
    browser.createBrowser(7, TsString(page).c_str());
    EXPECT_FALSE(browser.isBrowserClosed());
    ASSERT_NE(window(), nullptr);
    const std::uint64_t id = window()->identifier();
    EXPECT_EQ(window()->parentWindow(), 7u);
    // Creating the window only queues its events. Listeners hear nothing until the host runs idle.
    EXPECT_TRUE(a.events.empty());

    tsedRunIdle();
    EXPECT_EQ(a.events, opening(id));
    EXPECT_EQ(b.events, opening(id));
    ASSERT_EQ(log.size(), 12u);
    // Even entries come from a and odd ones from b: each event goes to all listeners, in the order
    // they were added, before the next event starts.
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].substr(0, 3), i % 2 ? "b: " : "a: ") << log[i];

    // Console lines and pop-ups stay with the browser: neither reaches a listener.
    browser.onConsoleMessage(u"hello", u"index.html", 1);
    EXPECT_FALSE(browser.onBeforePopup(u"about:blank"));
    window()->requestPopupFromPage(u"about:blank");
    tsedRunIdle();
    // The window keeps the request, marked as not taken, because the browser answered false.
    EXPECT_FALSE(window()->popupRequests().at(0).taken);
    EXPECT_EQ(a.events.size(), 6u);

    browser.closeBrowser();
    EXPECT_TRUE(browser.isBrowserClosed());
    // Unlike the load events, closing is reported from within closeBrowser(), with no idle run
    // needed.
    EXPECT_EQ(a.events.back(), "closing " + std::to_string(id));
    EXPECT_EQ(b.events.back(), "closing " + std::to_string(id));
    EXPECT_EQ(window(), nullptr);
    browser.closeBrowser();  // nothing left to close
    // Six load events and one closing: the second close reported nothing.
    EXPECT_EQ(a.events.size(), 7u);
}

TEST_F(BrowserTest, WhatTheWindowWasAskedToDo) {
    TsBlockCefBrowser browser;
    // Without a window nothing happens, and nothing fails.
    browser.setSize({800, 600});
    browser.navigateTo(u"about:blank");
    browser.registerScriptableObject("x");
    browser.unregisterScriptableObject("x");

    // The handle is wider than 32 bits, so a cut on its way to the window would show in the
    // comparison below.
    browser.createBrowser(0x1234'5678'9ABCull, TsString(page).c_str());
    TsBrowserWindowProxy* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWindow(), 0x1234'5678'9ABCull);
    // The browser is the window's handler; the page may call bound objects; nothing else is set.
    const auto& params = w->params();
    EXPECT_EQ(params.eventHandler, &browser);
    EXPECT_TRUE(params.enableScriptObjects);
    EXPECT_TRUE(params.userAgent.isEmpty());
    EXPECT_FALSE(params.transparentBackground);
    EXPECT_FALSE(params.enableDevTools);

    browser.setSize({320, 200});
    EXPECT_EQ(w->size(), (TsSize<int>{320, 200}));
    // One change only: the 800 by 600 asked for before there was a window was dropped, not kept
    // for later.
    EXPECT_EQ(w->sizeChangeCount(), 1);
    browser.navigateTo(u"about:blank");
    browser.navigateTo(nullptr);
    // The first entry is the page given at creation. The navigation asked for before the window
    // existed and the null address left no trace.
    EXPECT_EQ(w->navigations(), (std::vector<TsString>{TsString(page), u"about:blank"}));

    // A second create while the window exists changes nothing.
    browser.createBrowser(99, u"about:blank");
    EXPECT_EQ(window(), w);
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->windows().size(), 1u);
    EXPECT_EQ(w->navigations().size(), 2u);
}

TEST_F(BrowserTest, WithoutAnEngineOrAWindowTheBrowserStaysClosed) {
    TsBlockCefBrowser browser;
    tsedSetBrowserEngineAvailable(false);
    browser.createBrowser(1, u"about:blank");
    EXPECT_TRUE(browser.isBrowserClosed());
    tsedSetBrowserEngineAvailable(true);

    // An engine that gives no window leaves the browser closed, and a later create may succeed.
    tsedGetBrowserEngine(nullptr)->setRefusesWindows(true);
    // The engine is present this time but hands out no window, so the browser must not count
    // itself as open.
    browser.createBrowser(1, u"about:blank");
    EXPECT_TRUE(browser.isBrowserClosed());
    tsedGetBrowserEngine(nullptr)->setRefusesWindows(false);
    browser.createBrowser(1, u"about:blank");
    EXPECT_FALSE(browser.isBrowserClosed());
}

TEST_F(BrowserTest, ListenersComingAndGoingDuringEvents) {
    // Each case wires two recorders to a new browser and names the events each should hear. A
    // recorder's after callback runs once it has noted an event, so listeners are added, removed
    // or destroyed in the middle of a delivery. The browser pointer is passed by reference because
    // one case deletes the browser and clears the pointer.
    struct Case {
        const char* what;
        // Sets the listeners up on the browser; may give a listener something to do.
        std::function<void(TsBlockCefBrowser*&, TsTestEventRecorder&, TsTestEventRecorder&)> setUp;
        // The events each listener hears, by their names ("created", "start", ...).
        std::vector<std::string> a, b;
    };
    const std::vector<std::string> all{"created", "start", "loading", "end", "address", "loading"};
    const Case cases[] = {
        {"a listener added twice hears everything twice",
         [](auto*& br, auto& a, auto&) { br->addEventHandler(&a); br->addEventHandler(&a); },
         {"created", "created", "start", "start", "loading", "loading", "end", "end", "address", "address",
          "loading", "loading"},
         {}},
        {"removing it once removes one copy",
         [](auto*& br, auto& a, auto&) { br->addEventHandler(&a); br->addEventHandler(&a); br->removeEventHandler(&a); },
         all, {}},
        {"a null listener is not added",
         [](auto*& br, auto& a, auto&) { br->addEventHandler(nullptr); br->addEventHandler(&a); br->removeEventHandler(nullptr); },
         all, {}},
        {"a listener removing itself at the load start hears no more",
         [](auto*& br, auto& a, auto& b) {
             br->addEventHandler(&a);
             br->addEventHandler(&b);
             // Searching backwards from position 0 is a prefix test, needed because an event's
             // text goes on after its name.
             a.after = [br, &a](const std::string& e) { if (e.rfind("start", 0) == 0) br->removeEventHandler(&a); };
         },
         {"created", "start"}, all},
        {"a listener removed by an earlier one is not called",
         [](auto*& br, auto& a, auto& b) {
             br->addEventHandler(&a);
             br->addEventHandler(&b);
             // Removal happens while "created" is still being delivered. The second listener was
             // on the list when that delivery began, yet must not be called. Later removals find
             // nothing.
             a.after = [br, &b](const std::string&) { br->removeEventHandler(&b); };
         },
         all, {}},
        {"one copy of a doubled listener removing itself leaves the other copy",
         [](auto*& br, auto& a, auto&) {
             br->addEventHandler(&a);
             br->addEventHandler(&a);
             // The flag lives inside the callback, so only the first event removes a copy. That
             // event, "created", still reaches the remaining copy, hence two "created" and one of
             // everything after.
             a.after = [br, &a, done = false](const std::string&) mutable {
                 if (!done) br->removeEventHandler(&a);
                 done = true;
             };
         },
         {"created", "created", "start", "loading", "end", "address", "loading"}, {}},
        {"closing the browser at the load end: both hear it closing, then nothing more of the window",
         [](auto*& br, auto& a, auto& b) {
             br->addEventHandler(&a);
             br->addEventHandler(&b);
             // The close runs inside the delivery of "end": both listeners hear "closing" before
             // the second one gets its "end", so it hears them in reverse. The "address" and last
             // "loading" still waiting are dropped.
             a.after = [br](const std::string& e) { if (e.rfind("end", 0) == 0) br->closeBrowser(); };
         },
         {"created", "start", "loading", "end", "closing"}, {"created", "start", "loading", "closing", "end"}},
        {"deleting the browser at the load start",
         [](auto*& br, auto& a, auto& b) {
             br->addEventHandler(&a);
             br->addEventHandler(&b);
             // Captures the reference, not a copy of the pointer, so clearing it below reaches the
             // loop's own variable. The second listener never hears "start", because that delivery
             // must stop once the browser is gone, but it does hear "closing" from the destructor.
             a.after = [&br](const std::string& e) {
                 if (e.rfind("start", 0) == 0) {
                     delete br;
                     br = nullptr;
                 }
             };
         },
         {"created", "start", "closing"}, {"created", "closing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsTestEventRecorder a, b;
        // On the heap, so that a case can delete it during an event. The recorders are declared
        // first and outlive it.
        auto* browser = new TsBlockCefBrowser();
        c.setUp(browser, a, b);
        browser->createBrowser(1, u"about:blank");
        tsedRunIdle();
        // Keeps the text up to the first blank, dropping ids and other details. A text without a
        // blank stays whole.
        auto names = [](const std::vector<std::string>& events) {
            std::vector<std::string> n;
            for (const std::string& e : events) n.push_back(e.substr(0, e.find(' ')));
            return n;
        };
        EXPECT_EQ(names(a.events), c.a);
        EXPECT_EQ(names(b.events), c.b);
        // Deleting the browser reports "closing" to the listeners. The callbacks are cleared first
        // so that none of them acts on a browser being destroyed. The delete does nothing where a
        // case has already cleared the pointer.
        a.after = b.after = nullptr;
        delete browser;
        EXPECT_EQ(tsedGetBrowserEngine(nullptr)->windows().size(), 0u);
        // Events still queued for a window must go with it, or a later idle run would deliver them
        // to a handler that no longer exists.
        EXPECT_EQ(tsedGetBrowserEngine(nullptr)->pendingEventCount(), 0u);
    }
}

TEST_F(BrowserTest, ObjectsAttachBindAndDetach) {
    TsWPFBrowserScriptableObjectHolder& holder = TsWPFBrowserScriptableObjectHolder::Instance();
    EXPECT_EQ(&TsWPFBrowserScriptableObjectHolder::Instance(), &holder);
    // The spare object is held but never attached. It serves to show that replacing an entry and
    // unregistering an unattached object leave the others alone.
    PageObject proxy("proxy", &log), blocks("blocks", &log), spare("spare", &log);
    holder.addScriptableObject("proxy", &proxy);
    holder.addScriptableObject("blocks", &spare);
    holder.addScriptableObject("blocks", &blocks);  // replaces
    holder.addScriptableObject("spare", &spare);
    EXPECT_EQ(holder.getScriptableObject("blocks"), &blocks);
    EXPECT_EQ(holder.getScriptableObject("missing"), nullptr);
    EXPECT_FALSE(holder.removeScriptableObject("missing"));

    TsBlockCefBrowser browser;
    browser.createBrowser(1, TsString(page).c_str());
    TsBrowserWindowProxy* w = window();
    // One blank: both; two blanks: the empty name between them is looked up and not found.
    browser.registerScriptableObject("proxy blocks");
    EXPECT_EQ(log, (std::vector<std::string>{"attach proxy", "attach blocks"}));
    browser.registerScriptableObject("proxy  nobody");
    // Of the three names only "proxy" is found. It is attached already but is attached again,
    // which adds the third line.
    EXPECT_EQ(log.size(), 3u);
    browser.registerScriptableObject(nullptr);
    EXPECT_EQ(proxy.getBrowserWindow(), w);
    EXPECT_EQ(blocks.getBrowserWindow(), w);
    EXPECT_EQ(spare.getBrowserWindow(), nullptr);
    // Attaching proxy twice left one binding. The names come back in alphabetical order, not in
    // the order they were bound.
    EXPECT_EQ(w->boundObjectNames(), (std::vector<std::string>{"blocks", "proxy"}));
    EXPECT_EQ(splitScriptableObjectNames("a  b "), (std::vector<std::string>{"a", "", "b", ""}));

    // The page calls one; its exception comes back as the page's script error.
    TsScriptCallResult hello = w->callFromPage("proxy", "hello", "[1, \"two\"]");
    EXPECT_TRUE(hello.ok);
    // The result is JSON text, so the returned string carries its own quotes. The 2 counts the
    // elements of the argument array.
    EXPECT_EQ(hello.value, "\"proxy.hello(2)\"");
    EXPECT_EQ(w->callFromPage("proxy", "signIn", "[]").error, "Error: Failed to login.");

    // Unregistering detaches only an object attached to this window; null names do nothing.
    log.clear();
    // The holder knows this object, but it was never attached to the window, so there is nothing
    // to detach.
    browser.unregisterScriptableObject("spare");
    browser.unregisterScriptableObject(nullptr);
    browser.unregisterScriptableObject("proxy blocks");  // one name, not split
    EXPECT_TRUE(log.empty());
    browser.unregisterScriptableObject("proxy");
    EXPECT_EQ(log, std::vector<std::string>{"detach proxy"});
    EXPECT_EQ(proxy.getBrowserWindow(), nullptr);
    EXPECT_EQ(w->boundObjectNames(), std::vector<std::string>{"blocks"});

    // Closing detaches what is still attached before the window goes.
    log.clear();
    TsTestEventRecorder listener;
    // Sharing the objects' log shows the order between the detach and the closing event. This
    // recorder has no name, so its lines carry no prefix.
    listener.shared = &log;
    browser.addEventHandler(&listener);
    browser.closeBrowser();
    // Two lines only: proxy was detached before and is not detached a second time.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "detach blocks");
    EXPECT_EQ(log[1].rfind("closing ", 0), 0u);
    EXPECT_EQ(blocks.getBrowserWindow(), nullptr);
    EXPECT_EQ(proxy.getBrowserWindow(), nullptr);
}

TEST_F(BrowserTest, TheDestructorDetachesAndCloses) {
    PageObject proxy("proxy", &log);
    TsWPFBrowserScriptableObjectHolder::Instance().addScriptableObject("proxy", &proxy);
    // Declared outside the block, like the page object, because the browser still calls both while
    // it is being destroyed.
    TsTestEventRecorder listener;
    {
        TsBlockCefBrowser browser;
        browser.addEventHandler(&listener);
        browser.createBrowser(1, u"about:blank");
        browser.registerScriptableObject("proxy");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"attach proxy", "detach proxy"}));
    EXPECT_EQ(proxy.getBrowserWindow(), nullptr);
    // The host has not run idle yet, so the creation and load events are still queued and
    // "closing" is the only one heard.
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].rfind("closing ", 0), 0u);
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->windows().size(), 0u);
    tsedRunIdle();  // the window's events went with it
    EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(BrowserTest, AnObjectLeavesTheHolderWhenItIsDeleted) {
    TsWPFBrowserScriptableObjectHolder& holder = TsWPFBrowserScriptableObjectHolder::Instance();
    PageObject kept("kept", &log);
    holder.addScriptableObject("kept", &kept);
    TsBlockCefBrowser browser;
    browser.createBrowser(1, u"about:blank");
    {
        PageObject gone("gone", &log);
        holder.addScriptableObject("gone", &gone);
        // A second name for the same object: deleting the object must clear every entry that
        // points to it, not just the one under its own script name.
        holder.addScriptableObject("alias", &gone);
        browser.registerScriptableObject("gone kept");
        EXPECT_EQ(window()->boundObjectNames(), (std::vector<std::string>{"gone", "kept"}));
    }
    EXPECT_EQ(holder.getScriptableObject("gone"), nullptr);
    EXPECT_EQ(holder.getScriptableObject("alias"), nullptr);
    EXPECT_EQ(holder.getScriptableObject("kept"), &kept);
    // Nor does the window keep it, and closing the browser does not touch it.
    EXPECT_EQ(window()->boundObjectNames(), std::vector<std::string>{"kept"});
    browser.closeBrowser();
    // The surviving object is detached in the usual way, and its line is the last one in the log.
    EXPECT_EQ(log.back(), "detach kept");
}
