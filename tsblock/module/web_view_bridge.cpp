/*
 * Connects the host's browser window with its listeners and with the objects its page can call.
 * Page objects are put into the process-wide holder by name; a browser looks them up there, hands
 * them its window and takes it back before the window is deleted. Window events come in through
 * the browser's handler methods and go out through fanOut. Neither listeners nor page objects are
 * owned here, and callbacks may remove entries or delete the browser, so the loops work on copies
 * and check again before each call. The window must be created before objects are registered with
 * it.
 */
#include "tsblock/module/web_view_bridge.h"

#include <algorithm>

using Morvane::WebView::TsBrowserEventHandler;
using Morvane::WebView::TsBrowserWindowProxy;
using PageObject = Morvane::WPFBrowser::ScriptableObject;

namespace {
// A plain pointer beside the static holder, so that code running during exit can see that the
// holder is gone instead of using a destroyed object.
TsWPFBrowserScriptableObjectHolder* gHolder = nullptr;
}  // namespace

// ---- page objects ----

Morvane::WPFBrowser::ScriptableObject::~ScriptableObject() {
    // The derived part is already destroyed at this point, so no detach call is made; only the
    // holder's raw pointers are removed. Going through existingInstance() also avoids creating a
    // holder just to search it.
    m_window = nullptr;
    if (TsWPFBrowserScriptableObjectHolder* holder = TsWPFBrowserScriptableObjectHolder::existingInstance())
        holder->removeEntriesOf(this);
}

// ---- the holder ----

TsWPFBrowserScriptableObjectHolder::TsWPFBrowserScriptableObjectHolder() { gHolder = this; }
TsWPFBrowserScriptableObjectHolder::~TsWPFBrowserScriptableObjectHolder() { gHolder = nullptr; }

TsWPFBrowserScriptableObjectHolder& TsWPFBrowserScriptableObjectHolder::Instance() {
    static TsWPFBrowserScriptableObjectHolder holder;
    return holder;
}

TsWPFBrowserScriptableObjectHolder* TsWPFBrowserScriptableObjectHolder::existingInstance() { return gHolder; }

void TsWPFBrowserScriptableObjectHolder::addScriptableObject(const std::string& name, PageObject* object) {
    // A name already in use is silently taken over by the new object; the earlier one is not told.
    m_objects[name] = object;
}

bool TsWPFBrowserScriptableObjectHolder::removeScriptableObject(const std::string& name) {
    return m_objects.erase(name) != 0;
}

PageObject* TsWPFBrowserScriptableObjectHolder::getScriptableObject(const std::string& name) const {
    auto it = m_objects.find(name);
    return it == m_objects.end() ? nullptr : it->second;
}

int TsWPFBrowserScriptableObjectHolder::removeEntriesOf(const PageObject* object) {
    // One object may stand under several names, so the whole map is searched by pointer.
    return static_cast<int>(std::erase_if(m_objects, [object](const auto& entry) { return entry.second == object; }));
}

std::vector<PageObject*> TsWPFBrowserScriptableObjectHolder::objects() const {
    std::vector<PageObject*> all;
    for (const auto& [name, object] : m_objects) all.push_back(object);
    return all;
}

std::vector<std::string> splitScriptableObjectNames(const std::string& names) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // Each single blank ends a piece: "a  b" with two blanks gives "a", "" and "b", and an
        // empty text gives one empty piece. The caller skips names without an object.
        size_t blank = names.find(' ', start);
        pieces.push_back(names.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) return pieces;
        start = blank + 1;
    }
}

// ---- the browser ----

TsBlockCefBrowser::TsBlockCefBrowser() = default;

TsBlockCefBrowser::~TsBlockCefBrowser() {
    // The window is closed while the listeners can still be reached. Dropping m_lifetime
    // afterwards makes a fan-out further up the call stack stop once this destructor returns.
    closeBrowser();
    m_lifetime.reset();
}

template <class F>
void TsBlockCefBrowser::fanOut(F f) {
    // Listeners may add or remove entries while being called, which would invalidate iterators
    // into m_handlers. One added during an event is not in the copy and first hears the next
    // event.
    const auto copy = m_handlers;
    std::weak_ptr<int> alive = m_lifetime;
    for (const auto& [serial, handler] : copy) {
        // This test has to come before m_handlers is read, since the member is gone if the last
        // listener deleted the browser.
        if (alive.expired()) return;
        const bool stillListed = std::any_of(m_handlers.begin(), m_handlers.end(),
                                             [serial = serial](const auto& entry) { return entry.first == serial; });
        if (stillListed) f(handler);
    }
}

void TsBlockCefBrowser::onLoadingStateChange(std::uint64_t window, bool isLoading, bool canGoBack) {
    fanOut([&](TsBrowserEventHandler* h) { h->onLoadingStateChange(window, isLoading, canGoBack); });
}

void TsBlockCefBrowser::onAddressChange(const char16_t* url, const char16_t* title) {
    fanOut([&](TsBrowserEventHandler* h) { h->onAddressChange(url, title); });
}

void TsBlockCefBrowser::onLoadEnd(std::uint64_t window, std::int64_t httpStatus) {
    fanOut([&](TsBrowserEventHandler* h) { h->onLoadEnd(window, httpStatus); });
}

void TsBlockCefBrowser::onAfterCreated(std::uint64_t window) {
    fanOut([&](TsBrowserEventHandler* h) { h->onAfterCreated(window); });
}

void TsBlockCefBrowser::onLoadStart(std::uint64_t window) {
    fanOut([&](TsBrowserEventHandler* h) { h->onLoadStart(window); });
}

void TsBlockCefBrowser::onBeforeClose(std::uint64_t window) {
    fanOut([&](TsBrowserEventHandler* h) { h->onBeforeClose(window); });
}

void TsBlockCefBrowser::onConsoleMessage(const char16_t*, const char16_t*, int) {}

bool TsBlockCefBrowser::onBeforePopup(const char16_t*) { return false; }

void TsBlockCefBrowser::createBrowser(std::uint64_t parentWindow, const char16_t* url) {
    // An existing window is kept and the new address ignored. When the engine or the window is
    // missing, nothing has changed yet, so a later call can try again.
    if (m_window) return;
    Morvane::WebView::TsBrowserEngine* engine = tsedGetBrowserEngine(nullptr);
    if (!engine) return;
    Morvane::WebView::CreateBrowserWindowParams params;
    params.eventHandler = this;
    params.enableScriptObjects = true;
    std::unique_ptr<TsBrowserWindowProxy> window = engine->createBrowserWindow(parentWindow, url, params);
    if (!window) return;
    m_window = std::move(window);
    m_open = true;
}

void TsBlockCefBrowser::detachAttachedObjects() {
    TsWPFBrowserScriptableObjectHolder* holder = TsWPFBrowserScriptableObjectHolder::existingInstance();
    if (!holder || !m_window) return;
    TsBrowserWindowProxy* window = m_window.get();
    for (PageObject* object : holder->objects()) {
        // An earlier detach may have taken this one out of the holder (or deleted it).
        holder = TsWPFBrowserScriptableObjectHolder::existingInstance();
        const std::vector<PageObject*> current = holder ? holder->objects() : std::vector<PageObject*>();
        // The pointer is only compared, not followed, until it is found in the current list,
        // because a detach may have deleted the object.
        if (std::find(current.begin(), current.end(), object) == current.end()) continue;
        if (object->getBrowserWindow() != window) continue;
        // Cleared before the callback, so an object listed under two names is detached once: the
        // second time its window no longer matches.
        object->setBrowserWindow(nullptr);
        object->detachBrowserWindow(window);
    }
}

void TsBlockCefBrowser::closeBrowser() {
    if (!m_window || !m_open) return;
    // Objects must let go while the window still exists, as they hold a raw pointer to it.
    detachAttachedObjects();
    m_open = false;
    // The member is emptied before the window is deleted, so a call that comes back during the
    // deletion finds no window and does nothing.
    std::unique_ptr<TsBrowserWindowProxy> window = std::move(m_window);
    window.reset();
}

bool TsBlockCefBrowser::isBrowserClosed() const { return !m_open; }

void TsBlockCefBrowser::setSize(TsSize<int> size) {
    if (m_window) m_window->setSize(size);
}

void TsBlockCefBrowser::navigateTo(const char16_t* url) {
    if (m_window && url) m_window->navigate(url);
}

void TsBlockCefBrowser::registerScriptableObject(const char* names) {
    if (!names || !m_window) return;
    TsWPFBrowserScriptableObjectHolder& holder = TsWPFBrowserScriptableObjectHolder::Instance();
    for (const std::string& name : splitScriptableObjectNames(names)) {
        if (!m_window) return;  // an attach closed the browser
        PageObject* object = holder.getScriptableObject(name);
        if (!object) continue;
        // Set before the attach call, so the object can already ask for its window inside it.
        object->setBrowserWindow(m_window.get());
        object->attachBrowserWindow(m_window.get(), nullptr);
    }
}

void TsBlockCefBrowser::unregisterScriptableObject(const char* name) {
    if (!name || !m_window) return;
    // The text is taken as one name and not split at blanks, unlike in registerScriptableObject.
    // An object attached to another browser's window is left alone.
    PageObject* object = TsWPFBrowserScriptableObjectHolder::Instance().getScriptableObject(name);
    if (!object || object->getBrowserWindow() != m_window.get()) return;
    object->setBrowserWindow(nullptr);
    object->detachBrowserWindow(m_window.get());
}

void TsBlockCefBrowser::addEventHandler(TsBrowserEventHandler* handler) {
    // Serials are not reused, so a listener removed and added again during an event counts as a
    // new entry.
    if (handler) m_handlers.emplace_back(m_nextSerial++, handler);
}

void TsBlockCefBrowser::removeEventHandler(TsBrowserEventHandler* handler) {
    auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                           [handler](const auto& entry) { return entry.second == handler; });
    if (it != m_handlers.end()) m_handlers.erase(it);
}
