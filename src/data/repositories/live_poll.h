#pragma once

// A live list: fetch at once, then again a period after each fetch ends, so polls never overlap or queue up.
// Once a value has been shown, failed polls are skipped and the last value stays. A failure before any value
// is shown as the stream's error; the stream is then rebuilt after one period, so a later success still
// arrives.

#include "kit/reactive/reactive.h"

#include <QTimer>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tervanis {

namespace detail {
inline void rebuildAfter(kit::Ref &ref, std::chrono::milliseconds period)
{
    QTimer::singleShot(period, [weak = std::weak_ptr<kit::Ref>(ref.shared_from_this())] {
        if (const auto alive = weak.lock(); alive && alive->isAlive()) {
            alive->invalidateSelf();
        }
    });
}
} // namespace detail

template<typename T>
QCoro::AsyncGenerator<T> livePoll(
    kit::Ref &ref, std::function<QCoro::Task<T>()> fetch, std::chrono::milliseconds period)
{
    bool delivered = false;
    for (;;) {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value = co_await fetch();
        } catch (...) {
            failure = std::current_exception();
        }
        if (value) {
            delivered = true;
            T next = std::move(*value);
            co_yield next;
        } else if (!delivered) {
            detail::rebuildAfter(ref, period);
            std::rethrow_exception(failure);
        }
        co_await ref.sleep(period);
    }
}

} // namespace tervanis
