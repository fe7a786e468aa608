#pragma once

#include "domain/entities/active_call.h"
#include "kit/reactive/reactive.h"
#include "services/platform/app_lifecycle.h"
#include "services/platform/platform_service.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tervanis {

// Keeps telephony working across network loss, sleep and window changes, and joins the desktop to the call
// controller: re-registers on the offline→online and hidden→resumed edges while signed in, applies the saved
// devices once, passes tray, hotkey and link requests on, keeps the machine awake during a call, rings an inbound
// ringing call unless on "dnd", withdraws the toast of a line that stopped ringing, and shows presence in the
// tray. It shows exactly its child and lives as long as the root view.
class CallResilience : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    // lifecycle, connectivity: the main window's and the machine's unless given (tests drive their own).
    explicit CallResilience(QWidget *child, QWidget *parent = nullptr, AppLifecycle *lifecycle = nullptr,
        ConnectivityMonitor *connectivity = nullptr);
    ~CallResilience() override;

    // The machine's connectivity is watched from the first of: this call, or a sign-in. Start-up calls it once
    // the first page is on screen, so the network backend's libraries do not hold up the first frame.
    void startConnectivity();
    ConnectivityMonitor *connectivity() const { return m_connectivity; }

    QWidget *child() const { return m_child; }
    // Replaces the wrapped view (the old one is handed back to the caller's ownership: reparented to none).
    void setChild(QWidget *child);

    void onLifecycleChanged(AppLifecycleState state);
    void onConnectivityChanged(const QStringList &kinds);
    void onPlatformAction(PlatformAction action);
    void onDialRequest(const QString &number);

    bool wasOnline() const { return m_wasOnline; }
    bool wasBackgrounded() const { return m_wasBackgrounded; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void showEvent(QShowEvent *event) override;

private:
    void applySavedDevices();
    // Runs `then` now when the telephony engine exists, else on the loop turn after whoever first uses it.
    void afterEngineStarts(std::function<void()> then);
    void watchCurrentCall();
    void subscribePlatform();
    void onCurrentCall(const std::optional<ActiveCall> &call);
    void withdrawStaleToast();
    bool signedIn();
    // A call line exists already (the controller is made and holds a current call).
    bool lineStillUp();
    void reregister();

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_child;
    QPointer<AppLifecycle> m_lifecycle;
    QPointer<ConnectivityMonitor> m_connectivity;
    QMetaObject::Connection m_lifecycleConnection;
    QMetaObject::Connection m_connectivityConnection;
    QMetaObject::Connection m_dialConnection;
    QMetaObject::Connection m_actionConnection;
    bool m_wasOnline = true;
    bool m_wasBackgrounded = false;
};

} // namespace tervanis
