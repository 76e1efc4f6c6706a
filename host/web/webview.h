#pragma once
// The host's web view: a browser engine that makes browser windows inside host windows, tells
// each window's event handler what the window does, and lets a window's page call objects bound
// to the window by name.
//
// Stand-in: this engine renders nothing, runs no script and opens no network connection. It
// loads "about:blank" and file URLs (a readable file loads with status 200, a missing one gives
// 404, every other URL fails with status 0), keeps what a window was asked to do (its parent,
// each navigation, its size, the objects bound to it) and sends the events a real engine sends,
// in the same order, from the host's idle processing, never inside the call that caused them.
// The page's side is reached through `callFromPage` and `requestPopupFromPage`.

#include "host/base/size.h"
#include "host/base/tsstring.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Morvane::WebView {

class TsBrowserWindowProxy;

// What a browser window tells its handler. A window is named by its identifier.
class TsBrowserEventHandler {
public:
    virtual ~TsBrowserEventHandler() = default;
    // A navigation started loading (true) or ended (false); whether there is a page to go back to.
    virtual void onLoadingStateChange(std::uint64_t window, bool isLoading, bool canGoBack) {
        (void)window; (void)isLoading; (void)canGoBack;
    }
    // The page's address and title after a navigation; both texts live during the call only.
    virtual void onAddressChange(const char16_t* url, const char16_t* title) { (void)url; (void)title; }
    // A navigation ended with its status: 200 loaded, 404 missing file, 0 failed.
    virtual void onLoadEnd(std::uint64_t window, std::int64_t httpStatus) { (void)window; (void)httpStatus; }
    virtual void onAfterCreated(std::uint64_t window) { (void)window; }
    virtual void onLoadStart(std::uint64_t window) { (void)window; }
    // Sent while the window is being deleted, from inside its destructor.
    virtual void onBeforeClose(std::uint64_t window) { (void)window; }
    // A line of the page's console (this engine runs no script, so it sends none).
    virtual void onConsoleMessage(const char16_t* message, const char16_t* source, int line) {
        (void)message; (void)source; (void)line;
    }
    // The page asks for a pop-up window: true when the handler takes it, false refuses it.
    virtual bool onBeforePopup(const char16_t* targetUrl) { (void)targetUrl; return false; }
};

// An object the page's script may call. The engine asks whether it has a method, then calls it
// with the page's arguments (a JSON array); what it returns goes back to the page, and an
// exception it throws reaches the page as a script error.
class ScriptableObject {
public:
    ScriptableObject() = default;
    ScriptableObject(const ScriptableObject&) = delete;
    ScriptableObject& operator=(const ScriptableObject&) = delete;
    // No window keeps a binding to an object that is gone.
    virtual ~ScriptableObject();
    virtual Json::Value invokeMethod(const std::string& name, const Json::Value& arguments) = 0;
    virtual bool hasMethod(const std::string& name) const = 0;
};

struct CreateBrowserWindowParams {
    TsBrowserEventHandler* eventHandler = nullptr;  // not owned; told every event of the window
    TsString userAgent;                 // empty: the engine's own
    bool transparentBackground = false;
    bool enableDevTools = false;
    // The page may call objects bound to the window; without it binding is refused.
    bool enableScriptObjects = false;
};

// What the page got back from a call of a bound object.
struct TsScriptCallResult {
    bool ok = false;
    std::string value;  // the result as JSON text when ok
    std::string error;  // the script error otherwise
};

// A pop-up the page asked for, and whether the handler took it.
struct TsPopupRequest {
    TsString url;
    bool taken = false;
};

class TsBrowserEngine;

// One browser window. Its owner deletes it; the deletion tells the handler (onBeforeClose) and
// drops the window's events that were not delivered yet.
class TsBrowserWindowProxy {
public:
    TsBrowserWindowProxy(const TsBrowserWindowProxy&) = delete;
    TsBrowserWindowProxy& operator=(const TsBrowserWindowProxy&) = delete;
    ~TsBrowserWindowProxy();

    std::uint64_t identifier() const { return m_id; }
    std::uint64_t parentWindow() const { return m_parent; }
    const CreateBrowserWindowParams& params() const { return m_params; }

    // Loads the URL; false (nothing recorded or sent) for a null URL.
    bool navigate(const char16_t* url);
    // Every URL the window was asked to load, the first one included, oldest first.
    const std::vector<TsString>& navigations() const { return m_navigations; }
    // The status and title of the last load (0 and empty before the first).
    std::int64_t lastStatus() const { return m_lastStatus; }
    const TsString& title() const { return m_title; }

    void setSize(const TsSize<int>& size);
    TsSize<int> size() const { return m_size; }
    int sizeChangeCount() const { return m_sizeChanges; }

    // Binds an object under a name the page can call it by (a name bound again takes the new
    // object). Refused without enableScriptObjects, and for an empty name or a null object.
    bool bindObject(const std::string& name, ScriptableObject* object);
    bool unbindObject(const std::string& name);
    // Removes every binding to the object; the number removed.
    int unbindObject(const ScriptableObject* object);
    ScriptableObject* boundObject(const std::string& name) const;
    std::vector<std::string> boundObjectNames() const;

    // The page's side. Calls a method of a bound object with the arguments as the page's script
    // writes them (a JSON array); a missing object or method, arguments that are not a JSON array
    // and an exception of the object all come back as a script error.
    TsScriptCallResult callFromPage(const std::string& objectName, const std::string& method,
                                    std::string_view argumentsJson);
    // The page opens a pop-up: the handler is asked at the next idle pass.
    void requestPopupFromPage(const TsString& url);
    const std::vector<TsPopupRequest>& popupRequests() const { return m_popups; }

private:
    friend class TsBrowserEngine;
    TsBrowserWindowProxy(TsBrowserEngine* engine, std::uint64_t id, std::uint64_t parent,
                         const CreateBrowserWindowParams& params);

    TsBrowserEngine* m_engine;
    std::uint64_t m_id;
    std::uint64_t m_parent;
    CreateBrowserWindowParams m_params;
    std::vector<TsString> m_navigations;
    std::int64_t m_lastStatus = 0;
    TsString m_title;
    TsSize<int> m_size;
    int m_sizeChanges = 0;
    std::map<std::string, ScriptableObject*> m_bound;
    std::vector<TsPopupRequest> m_popups;
};

class TsBrowserEngine {
public:
    // A window in the parent window, loading the URL (nothing is loaded for a null or empty URL).
    // The caller owns the window; null when the engine cannot make one.
    std::unique_ptr<TsBrowserWindowProxy> createBrowserWindow(std::uint64_t parentWindow, const char16_t* url,
                                                              const CreateBrowserWindowParams& params);
    // The live window with that identifier, or null.
    TsBrowserWindowProxy* window(std::uint64_t identifier) const;
    std::vector<TsBrowserWindowProxy*> windows() const;
    // Events waiting for the next idle pass.
    size_t pendingEventCount() const;
    // Delivers the events queued before the call; events they cause wait for the next pass.
    void deliverEvents();
    // Seam: the engine makes no windows, as one whose renderer cannot start.
    void setRefusesWindows(bool refuses) { m_refusesWindows = refuses; }

private:
    enum class EventKind { Created, LoadStart, LoadingState, LoadEnd, Address, Popup };
    struct Event {
        std::uint64_t window = 0;
        EventKind kind = EventKind::Created;
        bool isLoading = false;
        bool canGoBack = false;
        std::int64_t status = 0;
        TsString url, title;
        size_t popupIndex = 0;
    };

    friend class TsBrowserWindowProxy;
    friend TsBrowserEngine* makeBrowserEngine();
    TsBrowserEngine();
    void queueNavigation(TsBrowserWindowProxy& window, const TsString& url);
    void forget(TsBrowserWindowProxy* window);
    void deliver(const Event& event);

    bool m_refusesWindows = false;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, TsBrowserWindowProxy*> m_windows;
    std::vector<Event> m_queue;
};

}  // namespace Morvane::WebView

// The host's browser engine, made on first use; null (or empty) names it, any other name gives
// null, as does a host without a web view.
Morvane::WebView::TsBrowserEngine* tsedGetBrowserEngine(const char16_t* engineName);
// Seam: a host without a web view (windows already made live on).
void tsedSetBrowserEngineAvailable(bool available);
