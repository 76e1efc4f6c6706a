/*
 * Plays a browser engine without a browser: windows and navigations queue events, and an idle
 * handler later delivers them to each window's event handler. Pages are loaded at the moment of
 * navigation, but handlers hear of it on the next delivery. The engine holds plain pointers to
 * windows owned by their creators, and windows hold plain pointers to bound script objects, so the
 * destructors of both remove themselves from those tables. Events name their window by id, which
 * lets delivery skip a window that has gone.
 */
#include "host/web/webview.h"

#include "host/ed/idle.h"
#include "host/web/page.h"

#include <json/writer.h>

#include <exception>

namespace Morvane::WebView {

namespace {

bool gEngineAvailable = true;
// Set by the first makeBrowserEngine() and not cleared afterwards; null means no window exists
// that could hold a binding.
TsBrowserEngine* gEngine = nullptr;

class EngineIdleHandler : public TsEdIdleHandler {
public:
    void onIdle() override {
        if (gEngine) gEngine->deliverEvents();
    }
};

std::string compactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

// The idle handler is registered together with creating the engine, so repeated calls do not
// register it twice and deliver events more than once per idle. Neither object is freed.
TsBrowserEngine* makeBrowserEngine() {
    static auto* idle = new EngineIdleHandler();
    if (!gEngine) {
        gEngine = new TsBrowserEngine();
        tsedAddIdleHandler(idle);
    }
    return gEngine;
}

// Windows keep bare pointers to their bound objects, so a destroyed object must leave every window
// here or a later page call would use a dangling pointer.
ScriptableObject::~ScriptableObject() {
    if (!gEngine) return;
    for (TsBrowserWindowProxy* window : gEngine->windows()) window->unbindObject(this);
}

// ---- windows ----

TsBrowserWindowProxy::TsBrowserWindowProxy(TsBrowserEngine* engine, std::uint64_t id, std::uint64_t parent,
                                           const CreateBrowserWindowParams& params)
    : m_engine(engine), m_id(id), m_parent(parent), m_params(params) {}

// The window leaves the engine before the handler is told, so window(id) already answers null
// inside onBeforeClose and its queued events are gone. The handler must therefore outlive the
// window.
TsBrowserWindowProxy::~TsBrowserWindowProxy() {
    m_engine->forget(this);
    if (TsBrowserEventHandler* handler = m_params.eventHandler) handler->onBeforeClose(m_id);
}

// True means the navigation was queued, not that the page loaded; a missing file shows up as the
// status passed to onLoadEnd.
bool TsBrowserWindowProxy::navigate(const char16_t* url) {
    if (!url) return false;
    m_engine->queueNavigation(*this, TsString(url));
    return true;
}

void TsBrowserWindowProxy::setSize(const TsSize<int>& size) {
    m_size = size;
    ++m_sizeChanges;
}

// The object is not owned. Binding a name again replaces its former object, and a window created
// without enableScriptObjects refuses every binding.
bool TsBrowserWindowProxy::bindObject(const std::string& name, ScriptableObject* object) {
    if (!m_params.enableScriptObjects || name.empty() || !object) return false;
    m_bound[name] = object;
    return true;
}

bool TsBrowserWindowProxy::unbindObject(const std::string& name) { return m_bound.erase(name) != 0; }

// One object may be bound under several names; all of them go, and the count is returned.
int TsBrowserWindowProxy::unbindObject(const ScriptableObject* object) {
    return static_cast<int>(std::erase_if(m_bound, [object](const auto& entry) { return entry.second == object; }));
}

ScriptableObject* TsBrowserWindowProxy::boundObject(const std::string& name) const {
    auto it = m_bound.find(name);
    return it == m_bound.end() ? nullptr : it->second;
}

std::vector<std::string> TsBrowserWindowProxy::boundObjectNames() const {
    std::vector<std::string> names;
    for (const auto& [name, object] : m_bound) names.push_back(name);
    return names;
}

// Failures come back as script error text with ok left unset: first an unknown object, then bad
// arguments, then an unknown method, and last whatever the call throws.
TsScriptCallResult TsBrowserWindowProxy::callFromPage(const std::string& objectName, const std::string& method,
                                                      std::string_view argumentsJson) {
    TsScriptCallResult result;
    ScriptableObject* object = boundObject(objectName);
    if (!object) {
        result.error = "ReferenceError: " + objectName + " is not defined";
        return result;
    }
    Json::Value arguments;
    if (!tsWebParseScriptArguments(argumentsJson, arguments, result.error)) return result;
    // Whatever the object throws is the page's script error; it never reaches the engine.
    try {
        // Asked inside the try block because hasMethod() is the object's own code and may throw as
        // well.
        if (!object->hasMethod(method)) {
            result.error = "TypeError: " + objectName + "." + method + " is not a function";
            return result;
        }
        Json::Value value = object->invokeMethod(method, arguments);
        result.value = compactJson(value);
        // Set last, so an exception from the call or from writing its value as JSON cannot leave a
        // result marked as successful.
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = std::string("Error: ") + e.what();
    } catch (...) {
        result.error = "Error: an exception of the host object";
    }
    return result;
}

void TsBrowserWindowProxy::requestPopupFromPage(const TsString& url) {
    m_popups.push_back({url, false});
    TsBrowserEngine::Event event;
    event.window = m_id;
    event.kind = TsBrowserEngine::EventKind::Popup;
    event.url = url;
    // An index rather than a pointer, since m_popups may move its elements as it grows. Delivery
    // uses it to store the handler's decision in the entry just added.
    event.popupIndex = m_popups.size() - 1;
    m_engine->m_queue.push_back(std::move(event));
}

// ---- the engine ----

TsBrowserEngine::TsBrowserEngine() = default;

// The caller owns the window, while the engine keeps a plain pointer that the window's destructor
// removes. Null when the engine is set to refuse windows.
std::unique_ptr<TsBrowserWindowProxy> TsBrowserEngine::createBrowserWindow(std::uint64_t parentWindow,
                                                                           const char16_t* url,
                                                                           const CreateBrowserWindowParams& params) {
    if (m_refusesWindows) return nullptr;
    std::unique_ptr<TsBrowserWindowProxy> window(new TsBrowserWindowProxy(this, m_nextId++, parentWindow, params));
    m_windows[window->identifier()] = window.get();
    Event created;
    created.window = window->identifier();
    created.kind = EventKind::Created;
    // Queued before any navigation, so onAfterCreated comes ahead of the first page's load events.
    m_queue.push_back(std::move(created));
    if (url && *url) queueNavigation(*window, TsString(url));
    return window;
}

TsBrowserWindowProxy* TsBrowserEngine::window(std::uint64_t identifier) const {
    auto it = m_windows.find(identifier);
    return it == m_windows.end() ? nullptr : it->second;
}

std::vector<TsBrowserWindowProxy*> TsBrowserEngine::windows() const {
    std::vector<TsBrowserWindowProxy*> all;
    for (const auto& [id, window] : m_windows) all.push_back(window);
    return all;
}

size_t TsBrowserEngine::pendingEventCount() const { return m_queue.size(); }

void TsBrowserEngine::queueNavigation(TsBrowserWindowProxy& window, const TsString& url) {
    // Taken before the new URL is added: the first navigation of a window reports false, the
    // second true.
    const bool canGoBack = !window.m_navigations.empty();
    window.m_navigations.push_back(url);
    // The load finishes here, so the window's status and title are already those of the new page
    // while its events still wait.
    TsWebPageLoad load = tsWebLoadUrl(url);
    window.m_lastStatus = load.status;
    window.m_title = load.title;
    auto event = [&](EventKind kind) {
        Event e;
        e.window = window.identifier();
        e.kind = kind;
        e.canGoBack = canGoBack;
        return e;
    };
    // The order is what handlers see: load start, loading state on, load end with the status,
    // address with the title, then a loading state without the loading flag.
    m_queue.push_back(event(EventKind::LoadStart));
    Event loading = event(EventKind::LoadingState);
    loading.isLoading = true;
    m_queue.push_back(std::move(loading));
    Event end = event(EventKind::LoadEnd);
    end.status = load.status;
    m_queue.push_back(std::move(end));
    Event address = event(EventKind::Address);
    address.url = url;
    address.title = load.title;
    m_queue.push_back(std::move(address));
    m_queue.push_back(event(EventKind::LoadingState));
}

void TsBrowserEngine::forget(TsBrowserWindowProxy* window) {
    const std::uint64_t id = window->identifier();
    m_windows.erase(id);
    // Clears events still in the queue. Those already taken out by deliverEvents() are beyond
    // reach here and are stopped by the lookup in deliver().
    std::erase_if(m_queue, [id](const Event& e) { return e.window == id; });
}

void TsBrowserEngine::deliverEvents() {
    std::vector<Event> pending;
    // Swapping first lets handlers navigate or open windows while the loop runs: their new events
    // go to the emptied queue and wait for the next delivery, so the loop stays finite and its
    // iterators valid.
    pending.swap(m_queue);
    for (const Event& event : pending) deliver(event);
}

void TsBrowserEngine::deliver(const Event& event) {
    // Looked up afresh for each event: a window deleted by an earlier event is not touched.
    TsBrowserWindowProxy* target = window(event.window);
    if (!target) return;
    TsBrowserEventHandler* handler = target->params().eventHandler;
    if (!handler) return;
    switch (event.kind) {
        case EventKind::Created: handler->onAfterCreated(event.window); break;
        case EventKind::LoadStart: handler->onLoadStart(event.window); break;
        case EventKind::LoadingState: handler->onLoadingStateChange(event.window, event.isLoading, event.canGoBack); break;
        case EventKind::LoadEnd: handler->onLoadEnd(event.window, event.status); break;
        case EventKind::Address: handler->onAddressChange(event.url.c_str(), event.title.c_str()); break;
        case EventKind::Popup: {
            const bool taken = handler->onBeforePopup(event.url.c_str());
            // The handler may have deleted the window while deciding, so target cannot be reused
            // and the window is looked up again.
            if (TsBrowserWindowProxy* still = window(event.window)) still->m_popups[event.popupIndex].taken = taken;
            break;
        }
    }
}

}  // namespace Morvane::WebView

// Only the unnamed default engine exists: null or an empty name gets it, any other name gets null.
// Availability is tested first, so an unavailable engine is not created by asking.
Morvane::WebView::TsBrowserEngine* tsedGetBrowserEngine(const char16_t* engineName) {
    if (!Morvane::WebView::gEngineAvailable) return nullptr;
    if (engineName && *engineName) return nullptr;
    return Morvane::WebView::makeBrowserEngine();
}

// Affects later requests alone; an engine already handed out keeps its windows and goes on
// delivering events.
void tsedSetBrowserEngineAvailable(bool available) { Morvane::WebView::gEngineAvailable = available; }
