#pragma once

#include <QCoroTask>

namespace tervanis {

// Starts a task nobody awaits. An error escaping it is recorded in the crash log under the source "zone"
// instead of being lost with the task.
void fireAndForget(QCoro::Task<> task);

} // namespace tervanis
