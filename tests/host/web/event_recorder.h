#pragma once
// A browser event handler that writes down every event it is told, one line each.

#include "host/web/webview.h"

#include <functional>
#include <string>
#include <vector>

class TsTestEventRecorder : public Morvane::WebView::TsBrowserEventHandler {
public:
    explicit TsTestEventRecorder(std::string name = std::string()) : m_prefix(name.empty() ? name : name + ": ") {}

    void onLoadingStateChange(std::uint64_t window, bool isLoading, bool canGoBack) override {
        note("loading " + std::to_string(window) + (isLoading ? " true" : " false") + (canGoBack ? " back" : " -"));
    }
    void onAddressChange(const char16_t* url, const char16_t* title) override {
        note("address " + TsString(url).toUtf8() + " | " + TsString(title).toUtf8());
    }
    void onLoadEnd(std::uint64_t window, std::int64_t status) override {
        note("end " + std::to_string(window) + " " + std::to_string(status));
    }
    void onAfterCreated(std::uint64_t window) override { note("created " + std::to_string(window)); }
    void onLoadStart(std::uint64_t window) override { note("start " + std::to_string(window)); }
    void onBeforeClose(std::uint64_t window) override { note("closing " + std::to_string(window)); }
    void onConsoleMessage(const char16_t* message, const char16_t*, int) override {
        note("console " + TsString(message).toUtf8());
    }
    bool onBeforePopup(const char16_t* url) override {
        note("popup " + TsString(url).toUtf8());
        return takesPopups;
    }

    // Run after an event is written down, with the event's line.
    std::function<void(const std::string&)> after;
    bool takesPopups = false;
    std::vector<std::string>* shared = nullptr;  // also written here, to see the order across handlers
    std::vector<std::string> events;

private:
    void note(const std::string& line) {
        events.push_back(line);
        if (shared) shared->push_back(m_prefix + line);
        if (after) after(line);
    }
    std::string m_prefix;
};

// The events of one navigation of a window, as an engine sends them.
inline std::vector<std::string> tsTestNavigationEvents(std::uint64_t window, const std::string& url,
                                                        const std::string& title, int status, bool canGoBack) {
    const std::string id = std::to_string(window);
    const std::string back = canGoBack ? " back" : " -";
    return {"start " + id, "loading " + id + " true" + back, "end " + id + " " + std::to_string(status),
            "address " + url + " | " + title, "loading " + id + " false" + back};
}
