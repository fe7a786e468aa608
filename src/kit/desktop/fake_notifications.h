#pragma once

#include "kit/desktop/notifications.h"

#include <QMap>

namespace kit {

// Test double: keeps the notifications on screen and lets a test press their buttons.
class FakeNotifications : public Notifications
{
    Q_OBJECT
public:
    using Notifications::Notifications;

    QCoro::Task<uint> show(Notification notification) override;
    QCoro::Task<> close(uint id) override;
    QCoro::Task<QStringList> capabilities() override;

    // Without a server nothing is shown and show() yields 0.
    void setAvailable(bool available) { m_available = available; }
    void setCapabilities(const QStringList &capabilities) { m_capabilities = capabilities; }

    // Notifications still on screen, by id.
    const QMap<uint, Notification> &visible() const { return m_visible; }
    // Every notification ever shown, in order.
    const QList<Notification> &history() const { return m_history; }
    QList<uint> closedIds() const { return m_closedIds; }

    // The user pressed a button (or the body, "default"); false when no such notification is on screen.
    bool invoke(uint id, const QString &actionKey);
    // The user dismissed it.
    bool dismiss(uint id);

private:
    bool m_available = true;
    QStringList m_capabilities {QStringLiteral("actions"), QStringLiteral("body")};
    QMap<uint, Notification> m_visible;
    QList<Notification> m_history;
    QList<uint> m_closedIds;
    uint m_nextId = 1;
};

} // namespace kit
