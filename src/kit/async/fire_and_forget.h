#pragma once

#include <QCoroTask>

#include <exception>

namespace kit {

// Starts a task nobody awaits. An error escaping it goes to the handler set below instead of being lost with the
// task (none set: a warning).
void fireAndForget(QCoro::Task<> task);

using DetachedTaskErrorHandler = void (*)(std::exception_ptr error);
void setDetachedTaskErrorHandler(DetachedTaskErrorHandler handler);

} // namespace kit
