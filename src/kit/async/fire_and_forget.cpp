#include "fire_and_forget.h"

#include <QDebug>

#include <atomic>

namespace kit {

namespace {

// Constant-initialised, so a handler set while static objects are made is never overwritten.
constinit std::atomic<DetachedTaskErrorHandler> fireAndForgetHandler = nullptr;

void fireAndForgetReport(std::exception_ptr error)
{
    if (const DetachedTaskErrorHandler handler = fireAndForgetHandler.load()) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning("detached task failed: %s", e.what());
    } catch (...) {
        qWarning("detached task failed");
    }
}

QCoro::Task<> fireAndForgetGuarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        fireAndForgetReport(std::current_exception());
    }
}

} // namespace

void fireAndForget(QCoro::Task<> task)
{
    // The coroutine frame frees itself when it ends; dropping the handle does not cancel it.
    fireAndForgetGuarded(std::move(task));
}

void setDetachedTaskErrorHandler(DetachedTaskErrorHandler handler)
{
    fireAndForgetHandler.store(handler);
}

} // namespace kit
