#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace tervanis {

// Where the application stands with the user: in front (resumed), in front without input (inactive), out of
// sight (hidden: minimised or gone to the tray), suspended by the system (paused), or without a window (detached).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The lifecycle of the main window: hiding or minimising it is hidden, showing or restoring it resumed, and the
// application's focus gives resumed or inactive. Each state is reported once, when it changes.
class AppLifecycle : public QObject
{
    Q_OBJECT
public:
    explicit AppLifecycle(QObject *parent = nullptr);

    // The window whose showing and hiding counts; may be set again once the view has its window.
    void watchWindow(QWidget *window);
    AppLifecycleState state() const { return m_state; }

signals:
    void stateChanged(tervanis::AppLifecycleState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(AppLifecycleState state);

    QPointer<QWidget> m_window;
    AppLifecycleState m_state = AppLifecycleState::resumed;
};

// The machine's network links as reports: a list of connection kinds ("ethernet", "wifi", "mobile", "bluetooth",
// "other"), or ["none"] when there is no link. Without a way to tell (no backend), nothing is ever reported.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
public:
    enum class Start { now, later };

    // later: nothing is reported before start(); the system's network backend (its plugins bring GLib's I/O
    // libraries with them) is then loaded only once something needs the reports.
    explicit ConnectivityMonitor(QObject *parent = nullptr, Start start = Start::now);

    // Loads the backend and reports from then on; once.
    void start();
    bool isStarted() const { return m_started; }

signals:
    void changed(const QStringList &kinds);

private:
    void reportNow();

    bool m_started = false;
};

} // namespace tervanis
