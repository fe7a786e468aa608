#include "fire_and_forget.h"

#include "services/observability/crash_reporter.h"

namespace tervanis {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("zone"), std::current_exception());
    }
}

} // namespace

void fireAndForget(QCoro::Task<> task)
{
    // The coroutine frame frees itself when it ends; dropping the handle does not cancel it.
    guarded(std::move(task));
}

} // namespace tervanis
