#pragma once
// The module's one job client context, polled from the host's idle processing so that the job
// engine's callbacks run on the host's main thread like everything else the module does.

#include "host/kel/clientcontext.h"

#include <functional>
#include <memory>
#include <vector>

// The context, made (with its on-idle polling strategy) on the first call; deleted at module exit.
TsKelNativeClientContext* kelNativeClientContext();
// Deletes the context at the module's unload (its children are ended, no item hears more) and takes
// the idle handler out of the host: the module's code must not be polled once it is unloaded, even
// where the system keeps the library mapped. A later request makes a new context.
void releaseKelNativeClientContext();

// The callbacks the idle handler runs, one per start of a context's polling.
class OnIdleCallbackRegister {
public:
    static OnIdleCallbackRegister& instance();
    // The register while it exists; null once it is gone at module exit.
    static OnIdleCallbackRegister* alive();
    virtual ~OnIdleCallbackRegister();

    // Appends a callback bound to the context; the first registers the idle handler with the host.
    void add(IKelNativeClientContext* context, std::function<void()> callback);
    // Removes every callback bound to the context, keeping the order of the rest; removing the last
    // removes the idle handler.
    void removeAll(IKelNativeClientContext* context);
    std::size_t size() const { return m_callbacks.size(); }
    bool handlerRegistered() const { return m_registered; }

    // The idle handler: every callback of the list once, in order. The list may change meanwhile (a
    // poll that ends the last job stops the polling): a callback removed during the pass is not called.
    static void onIdle();

private:
    OnIdleCallbackRegister() = default;
    struct Callback {
        IKelNativeClientContext* context;
        std::function<void()> run;
    };
    std::vector<std::shared_ptr<Callback>> m_callbacks;
    bool m_registered = false;
};

class TsKelPollingStrategy_OnIdle : public IPollingStrategy {
public:
    void start(IKelNativeClientContext* context) override;
    void stop(IKelNativeClientContext* context) override;
    ~TsKelPollingStrategy_OnIdle() override = default;
};
