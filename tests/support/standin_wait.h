#pragma once

#include <QTest>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace tervanis::testsupport {

template<typename T>
struct TaskOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;

    // The thrown exception as E, or nothing when the task succeeded or threw something else.
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

namespace detail {
template<typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
} // namespace detail

// Runs the event loop until the task ends (success or exception), or the time limit passes.
template<typename T>
TaskOutcome<T> waitForTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    // Shared, so a task that outlives a failed wait still writes somewhere valid.
    auto outcome = std::make_shared<TaskOutcome<T>>();
    auto runner = detail::collect(std::move(task), outcome);
    (void)QTest::qWaitFor([&outcome] { return outcome->finished; }, timeoutMs);
    return *outcome;
}

} // namespace tervanis::testsupport
