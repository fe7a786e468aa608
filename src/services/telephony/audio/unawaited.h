#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tervanis {

// Starts a task nobody waits for; an error escaping it is recorded in the crash log under source.
void unawaited(QCoro::Task<> task, QString source);

} // namespace tervanis
