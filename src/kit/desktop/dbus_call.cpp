/*
 * Sends one D-Bus message and suspends the caller until its reply, answering locally when the bus
 * is not connected.
 */
#include "kit/desktop/dbus_call.h"

#include <QCoroSignal>
#include <QDBusPendingCallWatcher>

namespace kit {

QCoro::Task<QDBusMessage> callDBus(QDBusConnection bus, QDBusMessage message, int timeoutMs)
{
    if (!bus.isConnected()) {
        co_return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("not connected to the bus"));
    }
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, timeoutMs));
    // A call that has already finished is read at once, without suspending.
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

} // namespace kit
