/*
 * Sends notifications to the desktop's server over D-Bus and falls back to the tray's balloon.
 * show() first asks capabilities(), whose answer shapes the message, and records the id the server
 * returns. m_ids then decides which of the server's signals are passed on and which ids close()
 * acts on. Tray messages get ids from a separate counter and are not entered in m_ids.
 */
#include "kit/desktop/freedesktop_notifications.h"

#include "kit/desktop/dbus_call.h"
#include "kit/desktop/tray.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace kit {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QString appName, Tray *fallbackTray, QObject *parent)
    : Notifications(parent), m_appName(std::move(appName)), m_tray(fallbackTray)
{
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Connected by signature string: the slot's parameters must match the D-Bus signal's
        // arguments, and a mismatch shows up only at run time.
        bus.connect(
            service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
            SLOT(onNotificationClosed(uint, uint)));
        // A different server may offer different capabilities.
        auto *watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // Dropping the cached list makes the next show() ask the new server.
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_capabilities.reset(); });
    }
    if (m_tray) {
        // The balloon click carries no id, so it is credited to the latest tray message; 0 means
        // there has been none.
        connect(m_tray, &Tray::messageClicked, this, [this] {
            if (m_lastTrayId != 0) {
                emit actionInvoked(m_lastTrayId, QStringLiteral("default"));
            }
        });
    }
}

// Works in a single pass, so the ampersands it adds are not escaped again: a<b & c becomes a&lt;b
// &amp; c.
QString FreedesktopNotifications::escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QCoro::Task<QStringList> FreedesktopNotifications::capabilities()
{
    // co_return of an lvalue moves from it in QCoro 0.8, hence the explicit copies.
    if (m_capabilities) {
        co_return QStringList(*m_capabilities);
    }
    const QDBusMessage reply = co_await callDBus(QDBusConnection::sessionBus(),
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities")));
    // A failure is not cached, so a server that starts later is found by the next call.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return QStringList {};
    }
    m_capabilities = reply.arguments().constFirst().toStringList();
    co_return QStringList(*m_capabilities);
}

QCoro::Task<uint> FreedesktopNotifications::show(Notification notification)
{
    const QStringList caps = co_await capabilities();
    // An empty list covers both a failed query and a server that reports nothing; either way the
    // tray takes over.
    if (caps.isEmpty()) {
        co_return showOnTray(notification);
    }

    QStringList actions;
    if (caps.contains(QLatin1String("actions"))) {
        for (const NotificationAction &action : std::as_const(notification.actions)) {
            // The protocol wants one flat list in which keys and labels alternate: key1, label1,
            // key2, label2.
            actions << action.key << action.label;
        }
    }
    QVariantMap hints;
    // The urgency hint has to be a D-Bus byte, which Qt produces from uchar; an int would be sent
    // with a different type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notification.urgency)));
    if (!notification.imagePath.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), notification.imagePath);
    }
    if (!notification.desktopEntry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), notification.desktopEntry);
    }
    if (!notification.category.isEmpty()) {
        hints.insert(QStringLiteral("category"), notification.category);
    }
    // Bodies carry outside text (caller names, message previews); a markup server must show it literally.
    const QString body
        = caps.contains(QLatin1String("body-markup")) ? escapeMarkup(notification.body) : notification.body;

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The order and types of these arguments form the signature of Notify, hence the explicit
    // 32-bit timeout at the end.
    call << m_appName << notification.replacesId << notification.appIcon << notification.title << body << actions
         << hints << qint32(notification.timeoutMs);
    const QDBusMessage reply = co_await callDBus(QDBusConnection::sessionBus(), call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qInfo("notification not shown: %s", qPrintable(reply.errorMessage()));
        co_return showOnTray(notification);
    }
    const uint id = reply.arguments().constFirst().toUInt();
    // Remembered so that later signals about this id are recognized as ours.
    if (id != 0) {
        m_ids.insert(id);
    }
    co_return id;
}

QCoro::Task<> FreedesktopNotifications::close(uint id)
{
    // Ids that are unknown, already closed or from the tray end here without a D-Bus call.
    if (!m_ids.contains(id)) {
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << id;
    co_await callDBus(QDBusConnection::sessionBus(), call);
}

uint FreedesktopNotifications::showOnTray(const Notification &notification)
{
    // m_tray is a QPointer and turns null when the tray is destroyed. The 0 returned here means
    // that nothing was shown.
    if (!m_tray || !m_tray->isAvailable()) {
        return 0;
    }
    m_tray->showMessage(notification.title, notification.body, notification.timeoutMs);
    // The first message gets 0x80000000, the next 0x80000001; a click is matched to the newest.
    m_lastTrayId = m_nextTrayId++;
    return m_lastTrayId;
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    // The server's signals can concern other applications' notifications, so foreign ids are
    // ignored.
    if (m_ids.contains(id)) {
        emit actionInvoked(id, actionKey);
    }
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    // Removing the id before emitting means a repeated signal for it is ignored, and a slot that
    // calls close() with it does nothing.
    if (m_ids.remove(id)) {
        emit closed(id, reason);
    }
}

} // namespace kit
