#pragma once
// The palette's web page in a browser window of the host's web view: the browser that owns the
// window and passes its events on to any number of listeners, the base of the objects the page
// can call, and the process-wide registry of those objects by name.

#include "host/base/size.h"
#include "host/web/webview.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Morvane::WPFBrowser {

// An object of another module that the page can call once it is attached to a browser window.
class ScriptableObject : public Morvane::WebView::ScriptableObject {
public:
    // Clears the window and takes the object out of the holder (unless the holder is gone).
    ~ScriptableObject() override;
    virtual void attachBrowserWindow(Morvane::WebView::TsBrowserWindowProxy* window, void* context) = 0;
    virtual void detachBrowserWindow(Morvane::WebView::TsBrowserWindowProxy* window) = 0;
    // The name the object's page script knows it by.
    virtual std::string getScriptName() const = 0;

    void setBrowserWindow(Morvane::WebView::TsBrowserWindowProxy* window) { m_window = window; }
    Morvane::WebView::TsBrowserWindowProxy* getBrowserWindow() const { return m_window; }

private:
    Morvane::WebView::TsBrowserWindowProxy* m_window = nullptr;
};

}  // namespace Morvane::WPFBrowser

// The page objects by name; it never owns them. One per process, from its first use to exit.
class TsWPFBrowserScriptableObjectHolder {
public:
    static TsWPFBrowserScriptableObjectHolder& Instance();
    // The holder while it exists: null before its first use and after exit destroyed it.
    static TsWPFBrowserScriptableObjectHolder* existingInstance();

    void addScriptableObject(const std::string& name, Morvane::WPFBrowser::ScriptableObject* object);
    bool removeScriptableObject(const std::string& name);
    Morvane::WPFBrowser::ScriptableObject* getScriptableObject(const std::string& name) const;
    // Every entry that maps to the object goes; the number removed.
    int removeEntriesOf(const Morvane::WPFBrowser::ScriptableObject* object);
    // The objects in name order (one object under two names appears twice).
    std::vector<Morvane::WPFBrowser::ScriptableObject*> objects() const;

    TsWPFBrowserScriptableObjectHolder(const TsWPFBrowserScriptableObjectHolder&) = delete;
    TsWPFBrowserScriptableObjectHolder& operator=(const TsWPFBrowserScriptableObjectHolder&) = delete;

private:
    TsWPFBrowserScriptableObjectHolder();
    ~TsWPFBrowserScriptableObjectHolder();
    std::map<std::string, Morvane::WPFBrowser::ScriptableObject*> m_objects;
};

// Pieces of a blank-separated name list, empty pieces included, in order.
std::vector<std::string> splitScriptableObjectNames(const std::string& names);

// One browser window of the host's web view and the listeners of its events.
class TsBlockCefBrowser : public Morvane::WebView::TsBrowserEventHandler {
public:
    TsBlockCefBrowser();
    TsBlockCefBrowser(const TsBlockCefBrowser&) = delete;
    TsBlockCefBrowser& operator=(const TsBlockCefBrowser&) = delete;
    ~TsBlockCefBrowser() override;

    // Passed on to every listener, in the order they were added.
    void onLoadingStateChange(std::uint64_t window, bool isLoading, bool canGoBack) override;
    void onAddressChange(const char16_t* url, const char16_t* title) override;
    void onLoadEnd(std::uint64_t window, std::int64_t httpStatus) override;
    void onAfterCreated(std::uint64_t window) override;
    void onLoadStart(std::uint64_t window) override;
    void onBeforeClose(std::uint64_t window) override;
    // Neither is passed on: console lines are dropped, pop-ups refused.
    void onConsoleMessage(const char16_t* message, const char16_t* source, int line) override;
    bool onBeforePopup(const char16_t* targetUrl) override;

    // Makes the window when there is none and the host has a browser engine.
    void createBrowser(std::uint64_t parentWindow, const char16_t* url);
    // Deletes the window; the objects attached to it are detached first.
    void closeBrowser();
    void setSize(TsSize<int> size);
    bool isBrowserClosed() const;
    void navigateTo(const char16_t* url);
    // Attaches the objects of the holder named in the blank-separated list to the window.
    void registerScriptableObject(const char* names);
    // Detaches the named object when it is attached to this window.
    void unregisterScriptableObject(const char* name);
    // A listener may be added more than once; removal takes the first copy. Null is not added.
    void addEventHandler(Morvane::WebView::TsBrowserEventHandler* handler);
    void removeEventHandler(Morvane::WebView::TsBrowserEventHandler* handler);

private:
    template <class F>
    void fanOut(F f);
    void detachAttachedObjects();

    std::unique_ptr<Morvane::WebView::TsBrowserWindowProxy> m_window;
    bool m_open = false;
    // Each entry carries a serial number, so that a fan-out can tell an entry removed meanwhile
    // from another copy of the same listener.
    std::vector<std::pair<std::uint64_t, Morvane::WebView::TsBrowserEventHandler*>> m_handlers;
    std::uint64_t m_nextSerial = 1;
    // Expires with the object: a fan-out stops when a listener deleted the browser.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
