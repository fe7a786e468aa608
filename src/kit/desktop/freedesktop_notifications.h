#pragma once

#include "kit/desktop/notifications.h"

#include <QPointer>
#include <QSet>

#include <optional>

namespace kit {

class Tray;

// org.freedesktop.Notifications on the session bus. Without a notification server the title and body go to the
// tray's balloon instead (no buttons there: a click on it counts as the "default" action).
class FreedesktopNotifications : public Notifications
{
    Q_OBJECT
public:
    // appName identifies the sender to the server. The tray is optional.
    explicit FreedesktopNotifications(QString appName, Tray *fallbackTray = nullptr, QObject *parent = nullptr);

    QCoro::Task<uint> show(Notification notification) override;
    QCoro::Task<> close(uint id) override;
    QCoro::Task<QStringList> capabilities() override;

    // Escapes text for a server that interprets the body as markup.
    static QString escapeMarkup(const QString &text);

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    uint showOnTray(const Notification &notification);

    QString m_appName;
    QPointer<Tray> m_tray;
    QSet<uint> m_ids;
    std::optional<QStringList> m_capabilities;
    uint m_lastTrayId = 0;
    uint m_nextTrayId = 0x80000000u; // out of the servers' range, so the two never collide
};

} // namespace kit
