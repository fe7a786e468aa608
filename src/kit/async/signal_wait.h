/*
 * Suspends a coroutine until a signal, the object's destruction or a time-out occurs, whichever is
 * first. The three sources call one closure, which settles a shared state, drops the other sources
 * and queues the resumption. The state must be reachable from callbacks that can outlive the
 * awaiter, so it lives on the heap and they hold it weakly.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace kit {

// co_await waitForSignal(obj, &T::signal, timeout): true when the signal came, false on time-out or when obj was
// destroyed. Resumes exactly once and always from the event loop, however often the signal fires meanwhile.
template<typename T, typename Signal>
class SignalWait
{
public:
    SignalWait(T *object, Signal signal, std::chrono::milliseconds timeout)
        : m_object(object)
        , m_signal(signal)
        , m_timeout(timeout)
    {
    }

    bool await_ready() const noexcept { return m_object.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_shared = std::make_shared<Shared>();
        m_shared->handle = handle;
        // The timer inside Shared stores a copy of this closure, so a strong pointer here would
        // form a cycle and the state would never be freed.
        const std::weak_ptr<Shared> weak = m_shared;
        const auto fire = [weak](bool fired) {
            const auto shared = weak.lock();
            if (!shared || shared->done) {
                return;
            }
            shared->done = true;
            shared->fired = fired;
            QObject::disconnect(shared->signalConnection);
            QObject::disconnect(shared->destroyedConnection);
            shared->timer.stop();
            // Queued rather than resumed here, so the emitter or the object's destructor finishes
            // first. The closure holds the state until then.
            QTimer::singleShot(0, [shared] { shared->handle.resume(); });
        };
        m_shared->signalConnection
            = QObject::connect(m_object.data(), m_signal, m_object.data(), [fire](auto &&...) { fire(true); });
        m_shared->destroyedConnection
            = QObject::connect(m_object.data(), &QObject::destroyed, [fire] { fire(false); });
        // A negative time-out, such as the default -1, arms no timer; 0 still waits for a turn of
        // the loop.
        if (m_timeout.count() >= 0) {
            m_shared->timer.setSingleShot(true);
            QObject::connect(&m_shared->timer, &QTimer::timeout, [fire] { fire(false); });
            m_shared->timer.start(m_timeout);
        }
    }

    // No state exists when the object was already gone and the coroutine never suspended, which
    // counts as false.
    bool await_resume() const { return m_shared ? m_shared->fired : false; }

private:
    struct Shared
    {
        std::coroutine_handle<> handle;
        QMetaObject::Connection signalConnection;
        QMetaObject::Connection destroyedConnection;
        QTimer timer;
        bool done = false;
        bool fired = false;
    };

    QPointer<T> m_object;
    Signal m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Shared> m_shared;
};

template<typename T, typename Signal>
SignalWait<T, Signal> waitForSignal(T *object, Signal signal,
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    return SignalWait<T, Signal>(object, signal, timeout);
}

} // namespace kit
