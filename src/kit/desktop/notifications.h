#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kit {

struct NotificationAction
{
    QString key; // "default" is the click on the notification itself
    QString label;
};

enum class NotificationUrgency { low = 0, normal = 1, critical = 2 };

struct Notification
{
    QString title;
    QString body; // plain text; never interpreted as markup
    QString appIcon; // icon name or absolute file path
    QString imagePath; // an image shown with the text (absolute path)
    QString desktopEntry; // the .desktop file name without suffix, so the server can group and style
    QString category; // e.g. "call.incoming", "im.received"
    QList<NotificationAction> actions;
    NotificationUrgency urgency = NotificationUrgency::normal;
    uint replacesId = 0;
    int timeoutMs = -1; // -1: the server's default; 0: stays until dismissed
};

// Desktop notifications ("toasts") with action buttons.
class Notifications : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The notification's id, or 0 when it could not be shown. Never throws.
    virtual QCoro::Task<uint> show(Notification notification) = 0;
    // Withdraws a notification shown by show(). Never throws.
    virtual QCoro::Task<> close(uint id) = 0;
    // The server's capabilities ("actions", "body-markup", ...); empty without a server. Never throws.
    virtual QCoro::Task<QStringList> capabilities() = 0;

signals:
    // Only for notifications this object showed.
    void actionInvoked(uint id, const QString &actionKey);
    // reason: 1 expired, 2 dismissed by the user, 3 closed by a call to close(), 4 undefined.
    void closed(uint id, uint reason);
};

} // namespace kit
