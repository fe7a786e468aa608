/*
 * Turns Qt's application state, the events of one watched window and the system's network
 * information into signals. Both lifecycle sources meet in report, which drops a state equal to
 * the last one. The connectivity half has no such filter: a change of reachability or of medium
 * makes reportNow read both afresh, so the same kind can be emitted twice in a row.
 */
#include "services/platform/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QWidget>

namespace tervanis {

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive:
            report(AppLifecycleState::resumed);
            break;
        case Qt::ApplicationInactive:
            // Focus moving to another program; a window out of sight stays hidden.
            if (m_state != AppLifecycleState::hidden) {
                report(AppLifecycleState::inactive);
            }
            break;
        case Qt::ApplicationHidden:
            report(AppLifecycleState::hidden);
            break;
        case Qt::ApplicationSuspended:
            report(AppLifecycleState::paused);
            break;
        }
    });
}

// Moves the event filter from the old window to the new one; null just stops watching. m_window is
// a QPointer, so a window deleted meanwhile reads as null and is not touched.
void AppLifecycle::watchWindow(QWidget *window)
{
    if (m_window == window) {
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

bool AppLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Hide:
            report(AppLifecycleState::hidden);
            break;
        case QEvent::Show:
            // A window can be shown in its minimised state, which does not bring it into the
            // user's sight.
            if (!m_window->isMinimized()) {
                report(AppLifecycleState::resumed);
            }
            break;
        case QEvent::WindowStateChange:
            // Other changes, such as maximising, count as resumed too; report swallows them when
            // that is already the state.
            report(m_window->isMinimized() ? AppLifecycleState::hidden : AppLifecycleState::resumed);
            break;
        default:
            break;
        }
    }
    // The filter observes without consuming: the window still handles its events itself.
    return QObject::eventFilter(watched, event);
}

void AppLifecycle::report(AppLifecycleState state)
{
    if (state == m_state) {
        return;
    }
    // Stored before the signal, so a slot that asks state() gets the new value.
    m_state = state;
    emit stateChanged(state);
}

ConnectivityMonitor::ConnectivityMonitor(QObject *parent, Start start)
    : QObject(parent)
{
    if (start == Start::now) {
        this->start();
    }
}

void ConnectivityMonitor::start()
{
    if (m_started) {
        return;
    }
    // Set before the backend is tried, so after a failed load isStarted() is true and a later call
    // does not try again.
    m_started = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    // Changes are what gets reported; the state found at start is not emitted here.
    connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivityMonitor::reportNow);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivityMonitor::reportNow);
}

void ConnectivityMonitor::reportNow()
{
    QNetworkInformation *info = QNetworkInformation::instance();
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return;
    case QNetworkInformation::Reachability::Disconnected:
        emit changed({QStringLiteral("none")});
        return;
    case QNetworkInformation::Reachability::Local:
    // A link that reaches no further than the local network still counts as connected, and its
    // medium is reported.
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        emit changed({QStringLiteral("ethernet")});
        return;
    case QNetworkInformation::TransportMedium::WiFi:
        emit changed({QStringLiteral("wifi")});
        return;
    case QNetworkInformation::TransportMedium::Cellular:
        emit changed({QStringLiteral("mobile")});
        return;
    case QNetworkInformation::TransportMedium::Bluetooth:
        emit changed({QStringLiteral("bluetooth")});
        return;
    case QNetworkInformation::TransportMedium::Unknown:
        emit changed({QStringLiteral("other")});
        return;
    }
}

} // namespace tervanis
