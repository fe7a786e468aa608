#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kit {
class Notifications;
}

namespace tervanis {

// Raises the desktop's notifications: the incoming-call toast with "Aceptar" and "Rechazar", the new-message
// toast and the one-time tray hint. Process-wide: start-up sets it up once with init(). No operation fails.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    static DesktopNotifier &instance();

    // window: the main window (focus test, brought to the front by a click). backend: the notification service;
    // none means the session's freedesktop notification server.
    QCoro::Task<> init(QWidget *window, kit::Notifications *backend = nullptr);

    // The toast of a ringing line. Its buttons act only while that line is still the one this toast was raised
    // for: a newer call's toast or callStoppedRinging() turns them into no-ops.
    QCoro::Task<> incomingCall(
        QString lineId, QString callerText, std::function<void()> onAccept, std::function<void()> onReject);
    // The line was answered, rejected or hung up elsewhere: its toast is withdrawn and its actions dropped.
    QCoro::Task<> callStoppedRinging(QString lineId);
    // The line whose toast is up (or being raised) with live buttons; none otherwise.
    std::optional<QString> ringingLine() const;
    QCoro::Task<> messageArrived(QString title, QString body);
    // "Tervanis sigue activo": shown the first time the window goes to the tray.
    QCoro::Task<> showInfo();

    // The toast image in the private temporary folder, written on first use; empty when it cannot be written.
    QString ensureLogo();

    // Test support: forget the window, the backend and the pending call.
    void reset();

private:
    struct PendingCall
    {
        uint toastId = 0; // 0 while the server has not answered yet
        quint64 serial = 0;
        QString lineId;
        std::function<void()> onAccept;
        std::function<void()> onReject;
    };

    DesktopNotifier() = default;
    bool windowHasFocus() const;
    void bringToFront();
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id);
    QCoro::Task<uint> show(const QString &title, const QString &body, const QString &category, bool withCallButtons);

    QPointer<QWidget> m_window;
    QPointer<kit::Notifications> m_backend;
    QString m_logoPath;
    std::optional<PendingCall> m_pending;
    quint64 m_serial = 0;
};

extern const kit::Provider<DesktopNotifier *> desktopNotifierProvider;

} // namespace tervanis
