#include "tsblock/jobs/on_idle_polling.h"

#include "host/ed/onidle.h"

#include <algorithm>

namespace {
bool gRegisterGone = false;
}  // namespace

namespace {
std::unique_ptr<TsKelNativeClientContext>& contextHolder() {
    static std::unique_ptr<TsKelNativeClientContext> holder;
    return holder;
}
}  // namespace

TsKelNativeClientContext* kelNativeClientContext() {
    std::unique_ptr<TsKelNativeClientContext>& holder = contextHolder();
    if (holder) return holder.get();
    holder = std::make_unique<TsKelNativeClientContext>();
    // The context keeps the strategy; nothing else holds it.
    holder->setPollingStrategy(std::make_shared<TsKelPollingStrategy_OnIdle>());
    return holder.get();
}

void releaseKelNativeClientContext() {
    std::unique_ptr<TsKelNativeClientContext> context = std::move(contextHolder());
    if (!context) return;
    if (OnIdleCallbackRegister* reg = OnIdleCallbackRegister::alive()) reg->removeAll(context.get());
    context.reset();
}

OnIdleCallbackRegister& OnIdleCallbackRegister::instance() {
    static OnIdleCallbackRegister reg;
    return reg;
}

OnIdleCallbackRegister* OnIdleCallbackRegister::alive() { return gRegisterGone ? nullptr : &instance(); }

OnIdleCallbackRegister::~OnIdleCallbackRegister() {
    // The handler is this module's code: it must not outlive the module in the host.
    if (m_registered) tsedRemoveOnIdleWinMsg(&OnIdleCallbackRegister::onIdle);
    m_registered = false;
    m_callbacks.clear();
    gRegisterGone = true;
}

void OnIdleCallbackRegister::add(IKelNativeClientContext* context, std::function<void()> callback) {
    m_callbacks.push_back(std::make_shared<Callback>(Callback{context, std::move(callback)}));
    if (!m_callbacks.empty() && !m_registered) {
        tsedRegisterOnIdleWinMsg(&OnIdleCallbackRegister::onIdle);
        m_registered = true;
    }
}

void OnIdleCallbackRegister::removeAll(IKelNativeClientContext* context) {
    std::erase_if(m_callbacks, [&](const auto& c) { return c->context == context; });
    if (m_callbacks.empty() && m_registered) {
        tsedRemoveOnIdleWinMsg(&OnIdleCallbackRegister::onIdle);
        m_registered = false;
    }
}

void OnIdleCallbackRegister::onIdle() {
    OnIdleCallbackRegister* reg = alive();
    if (!reg) return;
    // Over a copy that keeps each callback alive while it runs, even when it removes itself.
    const std::vector<std::shared_ptr<Callback>> pass = reg->m_callbacks;
    for (const std::shared_ptr<Callback>& c : pass) {
        if (gRegisterGone) return;
        if (std::find(reg->m_callbacks.begin(), reg->m_callbacks.end(), c) == reg->m_callbacks.end()) continue;
        c->run();
    }
}

void TsKelPollingStrategy_OnIdle::start(IKelNativeClientContext* context) {
    OnIdleCallbackRegister* reg = OnIdleCallbackRegister::alive();
    if (!reg) return;
    reg->add(context, [context] { context->poll(context); });
}

void TsKelPollingStrategy_OnIdle::stop(IKelNativeClientContext* context) {
    // At module exit the register may be gone before the context: then there is nothing to stop.
    if (OnIdleCallbackRegister* reg = OnIdleCallbackRegister::alive()) reg->removeAll(context);
}
