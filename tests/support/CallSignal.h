#pragma once
// Ordering a test's threads without sleeping: a session that says when a call of one method has reached it,
// and a bounded wait for a condition the test can observe.
#include "AppServerIntf.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

// Fires once, when the first call of its method begins on a session that carries it.
class TCallSignal {
public:
    explicit TCallSignal(QString method)
        : m_method(std::move(method)), m_begun(m_promise.get_future().share()) {}
    void Seen(const QString& method) {
        if (method == m_method && !m_fired.exchange(true)) m_promise.set_value();
    }
    // Waits up to ms for the call to begin; false when it did not.
    bool Wait(int ms) const {
        return m_begun.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    }

private:
    QString m_method;
    std::promise<void> m_promise;
    std::shared_future<void> m_begun;
    std::atomic<bool> m_fired{false};
};

// A session that reports each call to its signal just before handing it on.
class TSignallingSession : public IAppServer {
public:
    TSignallingSession(std::unique_ptr<IAppServer> inner, std::shared_ptr<TCallSignal> signal)
        : m_inner(std::move(inner)), m_signal(std::move(signal)) {}
    Variant Invoke(const QString& method, TVariantArray& args) override {
        m_signal->Seen(method);
        return m_inner->Invoke(method, args);
    }
    Variant InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) override {
        m_signal->Seen(method);
        return m_inner->InvokeInto(method, args, rows);
    }
    void Interrupt() override { m_inner->Interrupt(); }
    bool Authenticated() const override { return m_inner->Authenticated(); }

private:
    std::unique_ptr<IAppServer> m_inner;
    std::shared_ptr<TCallSignal> m_signal;
};

// Checks the condition every few milliseconds for up to ms; true as soon as it holds.
inline bool WaitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() >= ms) return condition();
        QThread::msleep(5);
    }
    return true;
}
