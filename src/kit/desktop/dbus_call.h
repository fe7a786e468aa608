#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>

namespace kit {

// An asynchronous D-Bus call; a missing bus or a time-out comes back as an error reply, never as an exception.
QCoro::Task<QDBusMessage> callDBus(QDBusConnection bus, QDBusMessage message, int timeoutMs = 10000);

} // namespace kit
