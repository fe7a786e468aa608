#include "services/telephony/audio/unawaited.h"

#include "services/observability/crash_reporter.h"

namespace tervanis {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString source)
{
    try {
        co_await std::move(task);
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
}

} // namespace

void unawaited(QCoro::Task<> task, QString source)
{
    // The frame frees itself when it ends; dropping the handle does not cancel it.
    guarded(std::move(task), std::move(source));
}

} // namespace tervanis
