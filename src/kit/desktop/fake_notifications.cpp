/*
 * Plays a notification server in memory: show() hands out ids, and close() and dismiss() take them
 * off screen and emit closed with different reasons.
 */
#include "kit/desktop/fake_notifications.h"

namespace kit {

QCoro::Task<uint> FakeNotifications::show(Notification notification)
{
    if (!m_available) {
        co_return 0u;
    }
    uint id = notification.replacesId;
    // Only a notification still on screen is replaced under its id; a stale replacesId gets a
    // fresh one.
    if (id == 0 || !m_visible.contains(id)) {
        id = m_nextId++;
    }
    // Copied here first, because the next line moves from it.
    m_history.append(notification);
    m_visible.insert(id, std::move(notification));
    co_return id;
}

QCoro::Task<> FakeNotifications::close(uint id)
{
    if (m_visible.remove(id) > 0) {
        m_closedIds.append(id);
        emit closed(id, 3);
    }
    co_return;
}

QCoro::Task<QStringList> FakeNotifications::capabilities()
{
    co_return m_available ? QStringList(m_capabilities) : QStringList {};
}

bool FakeNotifications::invoke(uint id, const QString &actionKey)
{
    if (!m_visible.contains(id)) {
        return false;
    }
    emit actionInvoked(id, actionKey);
    return true;
}

bool FakeNotifications::dismiss(uint id)
{
    if (m_visible.remove(id) == 0) {
        return false;
    }
    emit closed(id, 2);
    return true;
}

} // namespace kit
