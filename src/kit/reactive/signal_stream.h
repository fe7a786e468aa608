#pragma once

#include "kit/reactive/provider_container.h"

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace kit {

// The values a one-argument signal carries, for a stream provider:
//     SignalStream<T> values(ref, sender, &Sender::changed);
//     while (std::optional<T> value = co_await values.next()) { co_yield *value; }
// next() gives nothing once the provider's computation is dropped or the sender is gone, so the stream ends. A
// plain signal listener would wait for good instead, and the stream's frame would keep the sender it holds.
// Values arrive as queued calls, in order, like any listener's.
template<typename T>
class SignalStream
{
    struct State
    {
        std::deque<T> values;
        std::coroutine_handle<> waiting;
        QMetaObject::Connection valueConnection;
        QMetaObject::Connection destroyedConnection;
        bool ended = false;
    };

public:
    template<typename Sender, typename Signal>
    SignalStream(Ref &ref, Sender *sender, Signal signal)
        : m_state(std::make_shared<State>())
    {
        const std::weak_ptr<State> weak = m_state;
        if (!ref.isAlive() || !sender) {
            m_state->ended = true;
            return;
        }
        m_state->valueConnection = QObject::connect(
            sender, signal, sender,
            [weak](const T &value) {
                const auto state = weak.lock();
                if (!state || state->ended) {
                    return;
                }
                state->values.push_back(value);
                if (const auto waiting = std::exchange(state->waiting, {})) {
                    waiting.resume();
                }
            },
            Qt::QueuedConnection);
        m_state->destroyedConnection = QObject::connect(sender, &QObject::destroyed, [weak] { end(weak); });
        ref.onDispose([weak] { end(weak); });
    }

    ~SignalStream()
    {
        QObject::disconnect(m_state->valueConnection);
        QObject::disconnect(m_state->destroyedConnection);
    }

    SignalStream(const SignalStream &) = delete;
    SignalStream &operator=(const SignalStream &) = delete;

    struct NextAwaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->ended || !state->values.empty(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
        std::optional<T> await_resume()
        {
            if (state->ended || state->values.empty()) {
                return std::nullopt;
            }
            std::optional<T> value(std::move(state->values.front()));
            state->values.pop_front();
            return value;
        }
    };

    NextAwaiter next() { return NextAwaiter {m_state}; }

private:
    // Resumed from the event loop, as a dropped sleep is: the end can come from inside the container's disposal.
    static void end(const std::weak_ptr<State> &weak)
    {
        const auto state = weak.lock();
        if (!state || state->ended) {
            return;
        }
        state->ended = true;
        QObject::disconnect(state->valueConnection);
        QObject::disconnect(state->destroyedConnection);
        if (const auto waiting = std::exchange(state->waiting, {})) {
            QTimer::singleShot(0, [state, waiting] { waiting.resume(); });
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace kit
