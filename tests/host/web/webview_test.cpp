// The web view's stand-in engine: what a window loads, the events it sends from idle processing
// and the page's calls of bound objects.

#include "host/ed/idle.h"
#include "host/web/page.h"
#include "host/web/webview.h"
#include "tests/host/web/event_recorder.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using namespace Morvane::WebView;

namespace {

std::string fileUrl(const std::string& path) { return "file://" + path; }

CreateBrowserWindowParams paramsFor(TsBrowserEventHandler* handler, bool scripts = true) {
    CreateBrowserWindowParams params;
    params.eventHandler = handler;
    params.enableScriptObjects = scripts;
    return params;
}

// The engine is used without a null check, so it must be available when this is called. The caller
// owns the window. The handler has to outlive it, because deleting the window still reports a
// closing event; that is why the tests declare the recorder before the window. The 42 is the
// parent window, which the first test reads back.
std::unique_ptr<TsBrowserWindowProxy> makeWindow(TsBrowserEventHandler* handler, const std::string& url,
                                                 bool scripts = true) {
    TsBrowserEngine* engine = tsedGetBrowserEngine(nullptr);
    return engine->createBrowserWindow(42, TsString(url).c_str(), paramsFor(handler, scripts));
}

// An object the page calls: "add" sums its numbers, "fail" throws, "who" names the object.
class Calculator : public ScriptableObject {
public:
    // The call is counted before anything can throw, so a failing call counts too. Any name other
    // than "fail" and "who" ends in the sum, so an unknown method is kept out by hasMethod, not
    // here.
    Json::Value invokeMethod(const std::string& name, const Json::Value& arguments) override {
        ++calls;
        if (name == "fail") throw std::runtime_error("Failed to login.");
        if (name == "who") return "calculator";
        double sum = 0;
        for (const Json::Value& a : arguments) sum += a.asDouble();
        return sum;
    }
    bool hasMethod(const std::string& name) const override { return name == "add" || name == "fail" || name == "who"; }
    int calls = 0;
};

}  // namespace

TEST(WebView, EventsWaitForIdleAndComeInTheEnginesOrder) {
    const std::string folder = tsTestMakeFolder("pages");
    tsTestWriteFile(folder + "/a.html", "<html><head><title>\n  Blocks &amp; more </title></head></html>");
    const std::string page = fileUrl(folder + "/a.html");
    TsTestEventRecorder recorder;
    auto window = makeWindow(&recorder, page);
    const std::uint64_t id = window->identifier();
    EXPECT_EQ(window->parentWindow(), 42u);
    EXPECT_TRUE(recorder.events.empty());  // never inside the causing call
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->window(id), window.get());

    tsedRunIdle();
    // One "created" and the five navigation events make the six that later tests count for a fresh
    // window. The expected title also shows the line break and outer spaces trimmed and &amp;
    // decoded.
    std::vector<std::string> expected{"created " + std::to_string(id)};
    for (auto& e : tsTestNavigationEvents(id, page, "Blocks & more", 200, false)) expected.push_back(e);
    EXPECT_EQ(recorder.events, expected);

    // A second navigation can go back; its events wait for the next pass.
    recorder.events.clear();
    EXPECT_TRUE(window->navigate(u"about:blank"));
    // A null URL is refused and must leave no trace: neither an event nor an entry in the
    // navigations checked below.
    EXPECT_FALSE(window->navigate(nullptr));
    EXPECT_TRUE(recorder.events.empty());
    tsedRunIdle();
    // A blank page has no title, so its URL stands in for it.
    EXPECT_EQ(recorder.events, tsTestNavigationEvents(id, "about:blank", "about:blank", 200, true));
    EXPECT_EQ(window->navigations(), (std::vector<TsString>{TsString(page), u"about:blank"}));

    // Deleting the window tells the handler at once; nothing of it is left to deliver.
    recorder.events.clear();
    // This navigation queues events that are never delivered: the deletion on the next line must
    // drop them, leaving only the closing event.
    window->navigate(u"about:blank");
    window.reset();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"closing " + std::to_string(id)});
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->pendingEventCount(), 0u);
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->window(id), nullptr);
    tsedRunIdle();
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST(WebView, WhatAUrlLoads) {
    const std::string folder = tsTestMakeFolder("load");
    tsTestWriteFile(folder + "/plain.html", "<p>no title</p>");
    tsTestWriteFile(folder + "/sp ace.html", "<TITLE>Spaced</TITLE>");
    tsTestWriteFile(folder + "/locked.html", "<title>x</title>");
    chmod((folder + "/locked.html").c_str(), 0);
    // Nothing ever writes to this pipe, so a loader that simply opened it for reading would block
    // and hang the test.
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    const bool root = geteuid() == 0;  // root reads a file of mode 0 all the same
    struct Row {
        std::string url;
        std::int64_t status;
        std::string title;  // empty: the URL
    };
    // A status of 200 means the page was read, 404 that no such file exists, and 0 that the URL is
    // refused or cannot be read as a page. A query and a fragment are cut off before the file is
    // looked up, so "sp%20ace.html?x=1#top" reads "sp ace.html".
    const Row rows[] = {
        {"about:blank", 200, ""},
        {"ABOUT:BLANK", 200, ""},
        {fileUrl(folder + "/plain.html"), 200, ""},
        {fileUrl(folder + "/sp%20ace.html?x=1#top"), 200, "Spaced"},
        {"file://localhost" + folder + "/sp%20ace.html", 200, "Spaced"},
        {fileUrl(folder + "/missing.html"), 404, ""},
        {fileUrl(folder + "/plain.html/inside"), 404, ""},
        {fileUrl(folder), 0, ""},             // a folder is no page
        {fileUrl(folder + "/pipe"), 0, ""},   // nor is a FIFO, and it does not hold the host
        {fileUrl(folder + "/locked.html"), root ? 200 : 0, root ? "x" : ""},
        {"file://elsewhere" + folder + "/plain.html", 0, ""},
        {fileUrl(folder + "/plain.html%00"), 0, ""},
        {"https://example.com/", 0, ""},
        {"data:text/html,<title>x</title>", 0, ""},
        {"", 0, ""},
    };
    for (const Row& r : rows) {
        TsWebPageLoad load = tsWebLoadUrl(TsString(r.url));
        EXPECT_EQ(load.status, r.status) << r.url;
        // The fallback title is the URL exactly as given, so ABOUT:BLANK keeps its capitals.
        EXPECT_EQ(load.title.toUtf8(), r.title.empty() ? r.url : r.title) << r.url;
    }
}

TEST(WebView, PageTitles) {
    // The tag name must match whole, so <titles> is passed over, and runs of white space become
    // one space. Unknown or empty references stay as typed. Zero, a surrogate and a number past
    // U+10FFFF each become U+FFFD (EF BF BD in UTF-8), as does a byte that is not UTF-8. A title
    // that is never closed runs to the end of the text.
    const struct {
        const char* html;
        const char* title;
    } rows[] = {
        {"<title>Plain</title>", "Plain"},
        {"<head><TITLE lang=en>  two\t\nlines  </TITLE>", "two lines"},
        {"<titles>no</titles><title>yes</title>", "yes"},
        {"<title>&lt;a&gt; &quot;b&quot; &#65;&#x42; &bogus; &#;</title>", "<a> \"b\" AB &bogus; &#;"},
        {"<title>&#0;&#xD800;&#x110000;</title>", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"<title>cut off", "cut off"},
        {"<title", ""},
        {"<title>\xFF</title>", "\xEF\xBF\xBD"},
        {"no title at all", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(tsWebPageTitle(r.html).toUtf8(), r.title) << r.html;
        tsTestSaveFuzzSeed("web_page", r.html);
    }
}

TEST(WebView, ThePageCallsBoundObjects) {
    TsTestEventRecorder recorder;
    auto window = makeWindow(&recorder, "about:blank");
    Calculator calculator;
    EXPECT_TRUE(window->bindObject("calc", &calculator));
    EXPECT_FALSE(window->bindObject("", &calculator));
    EXPECT_FALSE(window->bindObject("none", nullptr));
    EXPECT_EQ(window->boundObjectNames(), std::vector<std::string>{"calc"});

    TsScriptCallResult sum = window->callFromPage("calc", "add", "[1, 2.5, 3]");
    EXPECT_TRUE(sum.ok) << sum.error;
    // The result comes back as JSON text: 1 + 2.5 + 3 gives 6.5, and the string in the next check
    // keeps its quotes.
    EXPECT_EQ(sum.value, "6.5");
    EXPECT_EQ(window->callFromPage("calc", "who", "[]").value, "\"calculator\"");

    // Each row fails at a different check, and the error text is what the page would see. The
    // hundred nested arrays are well formed but still refused as not JSON, and so is a trailing
    // comment. The long string makes 1048576 + 4 bytes of arguments, which is over the limit.
    const struct {
        const char* object;
        const char* method;
        std::string arguments;
        const char* error;
    } failures[] = {
        {"other", "add", "[]", "ReferenceError: other is not defined"},
        {"calc", "sub", "[]", "TypeError: calc.sub is not a function"},
        {"calc", "add", "{\"a\": 1}", "TypeError: the arguments are not an array"},
        {"calc", "add", "[1,", "SyntaxError: the arguments are not JSON"},
        {"calc", "add", "[1] // note", "SyntaxError: the arguments are not JSON"},
        {"calc", "add", std::string(100, '[') + std::string(100, ']'), "SyntaxError: the arguments are not JSON"},
        {"calc", "add", "[\"" + std::string(1 << 20, 'x') + "\"]", "RangeError: the arguments are too long"},
        {"calc", "fail", "[]", "Error: Failed to login."},
    };
    // The count is 2 here, from "add" and "who" above, and must be 3 after the loop.
    const int before = calculator.calls;
    tsTestSaveFuzzSeed("script_arguments", "[1, 2.5, \"three\", {\"four\": [null, true]}]");
    for (const auto& f : failures) {
        // Keeps the megabyte-long arguments out of the seeds; the short ones are all worth saving.
        if (f.arguments.size() < 4096) tsTestSaveFuzzSeed("script_arguments", f.arguments);
        TsScriptCallResult r = window->callFromPage(f.object, f.method, f.arguments);
        EXPECT_FALSE(r.ok) << f.method;
        EXPECT_EQ(r.error, f.error) << f.method;
    }
    EXPECT_EQ(calculator.calls, before + 1);  // only the throwing call reached the object

    // The exception reached the page only: the engine's handler heard nothing of it.
    tsedRunIdle();
    for (const std::string& e : recorder.events) EXPECT_EQ(e.find("console"), std::string::npos) << e;

    EXPECT_TRUE(window->unbindObject("calc"));
    EXPECT_FALSE(window->unbindObject("calc"));
    EXPECT_EQ(window->callFromPage("calc", "add", "[]").error, "ReferenceError: calc is not defined");
}

TEST(WebView, BindingNeedsTheScriptFlagAndEndsWithTheObject) {
    TsTestEventRecorder recorder;
    auto closed = makeWindow(&recorder, "about:blank", false);
    auto open = makeWindow(&recorder, "about:blank", true);
    {
        // The inner scope ends the calculator's life while the window lives on. Both names bound
        // to it must go with it, or a later page call would reach a dead object.
        Calculator calculator;
        EXPECT_FALSE(closed->bindObject("calc", &calculator));
        EXPECT_TRUE(closed->boundObjectNames().empty());
        EXPECT_TRUE(open->bindObject("calc", &calculator));
        EXPECT_TRUE(open->bindObject("also", &calculator));
    }
    // A deleted object is no longer bound anywhere.
    EXPECT_TRUE(open->boundObjectNames().empty());
    EXPECT_EQ(open->callFromPage("calc", "add", "[]").error, "ReferenceError: calc is not defined");
}

TEST(WebView, AWindowDeletedInsideItsEventIsNotTouchedAgain) {
    TsTestEventRecorder recorder;
    std::unique_ptr<TsBrowserWindowProxy> window;
    // The window deletes itself in the middle of its own delivery. The closing event is recorded
    // from inside this callback, but its line does not begin with "end ", so the callback does
    // nothing the second time.
    recorder.after = [&](const std::string& line) {
        if (line.rfind("end ", 0) == 0) window.reset();
    };
    TsTestEventRecorder other;
    auto second = makeWindow(&other, "about:blank");
    window = makeWindow(&recorder, "about:blank");
    // The number is read now because the window is gone by the time the events are compared.
    const std::uint64_t id = window->identifier();
    window->navigate(u"about:blank");
    tsedRunIdle();
    const std::string sid = std::to_string(id);
    // After "end" come neither the address and the final loading event of the first navigation nor
    // the five events of the second.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"created " + sid, "start " + sid, "loading " + sid + " true -",
                                        "end " + sid + " 200", "closing " + sid}));
    EXPECT_EQ(other.events.size(), 6u);  // the other window's events still came
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->pendingEventCount(), 0u);
}

TEST(WebView, EventsCausedByAnEventWaitForTheNextPass) {
    TsTestEventRecorder recorder;
    auto window = makeWindow(&recorder, "about:blank");
    // Navigating only while there is one navigation stops the loop: the second "end" finds two and
    // leaves the window alone. Without that test every pass would queue another.
    recorder.after = [&](const std::string& line) {
        if (line.rfind("end ", 0) == 0 && window->navigations().size() == 1) window->navigate(u"about:blank");
    };
    tsedRunIdle();
    // The first pass delivers the six events of a fresh window and leaves the five of the new
    // navigation queued. The second pass brings the total to 6 + 5 = 11.
    EXPECT_EQ(recorder.events.size(), 6u);
    EXPECT_EQ(tsedGetBrowserEngine(nullptr)->pendingEventCount(), 5u);
    tsedRunIdle();
    EXPECT_EQ(recorder.events.size(), 11u);
}

TEST(WebView, PopupsAreAskedAtIdleAndRefusedByDefault) {
    TsTestEventRecorder refusing, taking;
    taking.takesPopups = true;
    auto a = makeWindow(&refusing, "");
    auto b = makeWindow(&taking, "");
    // The handler's base class, with nothing overridden, must refuse the popup too.
    TsBrowserEventHandler plain;
    auto c = makeWindow(&plain, "");
    a->requestPopupFromPage(u"about:blank");
    b->requestPopupFromPage(u"about:blank");
    c->requestPopupFromPage(u"about:blank");
    EXPECT_TRUE(refusing.events.empty());
    tsedRunIdle();
    // These windows load no page, so "created" is the only event before the popup.
    EXPECT_EQ(refusing.events, (std::vector<std::string>{"created " + std::to_string(a->identifier()), "popup about:blank"}));
    EXPECT_FALSE(a->popupRequests().at(0).taken);
    EXPECT_TRUE(b->popupRequests().at(0).taken);
    EXPECT_FALSE(c->popupRequests().at(0).taken);
    EXPECT_TRUE(a->navigations().empty());  // an empty URL loads nothing
}

TEST(WebView, TheHostMayHaveNoEngine) {
    TsBrowserEngine* engine = tsedGetBrowserEngine(nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(tsedGetBrowserEngine(u""), engine);
    EXPECT_EQ(tsedGetBrowserEngine(u"Other"), nullptr);
    TsTestEventRecorder recorder;
    auto window = makeWindow(&recorder, "about:blank");
    // The switch holds for the whole process, so it must be turned on again before the test ends:
    // makeWindow in other tests uses the engine unchecked.
    tsedSetBrowserEngineAvailable(false);
    EXPECT_EQ(tsedGetBrowserEngine(nullptr), nullptr);
    tsedRunIdle();  // a window made before lives on
    EXPECT_EQ(recorder.events.size(), 6u);
    tsedSetBrowserEngineAvailable(true);
    EXPECT_EQ(tsedGetBrowserEngine(nullptr), engine);
}

TEST(WebView, FileUrlPaths) {
    // The scheme and host ignore case, and the host must be empty or localhost. An escape is
    // decoded only with two hex digits after it, so "/a%2Fb%zz%4" becomes "/a/b%zz%4". An encoded
    // zero byte refuses the whole URL, since it would cut the path short in a C call.
    const struct {
        const char* url;
        bool ok;
        std::string path;
    } rows[] = {
        {"file:///a/b.html", true, "/a/b.html"},
        {"FILE://LOCALHOST/a", true, "/a"},
        {"file:///a%2Fb%zz%4", true, "/a/b%zz%4"},
        {"file:///%C3%A9%FF", true, "/\xC3\xA9\xFF"},  // bytes as they are, UTF-8 or not
        {"file://host/a", false, ""},
        {"file:a", false, ""},
        {"file://", false, ""},
        {"file:///a%00b", false, ""},
    };
    for (const auto& r : rows) {
        tsTestSaveFuzzSeed("web_page", r.url);
        std::string path;
        EXPECT_EQ(tsWebFileUrlPath(r.url, path), r.ok) << r.url;
        // The path is compared only on success; what a refused URL leaves in it is not part of the
        // contract.
        if (r.ok) {
            EXPECT_EQ(path, r.path) << r.url;
        }
    }
}
