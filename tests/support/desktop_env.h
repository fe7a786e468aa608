#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

class QProcess;

namespace desktoptest {

namespace detail {
template<typename T>
QCoro::Task<T> catching(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return T {};
}

inline QCoro::Task<> catching(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// QCoro::waitFor that rethrows the task's exception (QCoro 0.8's own waitFor never returns when the task throws).
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::catching(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        T result = QCoro::waitFor(detail::catching(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
        return result;
    }
}

struct SessionOptions
{
    bool xvfb = false; // start an Xvfb of our own and run with QT_QPA_PLATFORM=xcb
    bool bareBus = false; // a session bus that activates no services (no Secret Service, no a11y)
};

// Runs this test binary again inside its own dbus-run-session, with HOME and the XDG folders in a fresh
// temporary folder set before the bus starts (services it activates inherit them). Call first thing in main().
// Returns -1 inside the re-run (go on with the tests); otherwise the re-run's exit code.
int runInPrivateSession(int argc, char **argv, const SessionOptions &options);

// The temporary folder of the private session (empty outside one).
QString sessionRoot();

// Starts openbox, when it is installed, as the window manager of the session's X server and waits until it has
// claimed the screen; false without one. Call before the application connects, so that it sees what is supported.
bool startWindowManager(QProcess &windowManager);

// Helper processes started by a test inside the private session; all are stopped when it is destroyed.
class DesktopEnv
{
public:
    DesktopEnv();
    ~DesktopEnv();
    DesktopEnv(const DesktopEnv &) = delete;
    DesktopEnv &operator=(const DesktopEnv &) = delete;

    // python3-dbusmock with the given arguments, waiting until busName is owned.
    QProcess *startDbusMock(const QStringList &arguments, const QString &busName, bool systemBus = false);
    // A private system bus (no services); sets DBUS_SYSTEM_BUS_ADDRESS. Call before anything uses the system bus.
    bool startSystemBus();
    // gnome-keyring's secrets component, unlocked, owning org.freedesktop.secrets.
    bool startKeyring(const QString &password = QStringLiteral("test-password"));
    // gnome-keyring's secrets component as a fresh account without a login password has it: not unlocked and
    // without the default ("login") collection.
    bool startKeyringWithoutLogin();
    QProcess *startTrayer();

    // gdbus call on the session (or system) bus; returns stdout, or a null string when gdbus failed.
    static QString gdbusCall(const QStringList &arguments, bool systemBus = false);
    static bool waitForBusName(const QString &busName, bool systemBus = false);
    static int run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    // Types or presses with xdotool on the display in DISPLAY; true when it did.
    static bool xdotool(const QStringList &arguments) { return run(QStringLiteral("xdotool"), arguments) == 0; }

private:
    QProcess *startOwned(const QString &program, const QStringList &arguments);

    QList<QProcess *> m_processes;
    QList<qint64> m_daemonPids;
};

} // namespace desktoptest
