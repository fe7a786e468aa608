#pragma once

#include "support/desktop_env.h"

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tervanis {
class AppShell;
class IncomingCallOverlay;
class MainWindow;
} // namespace tervanis

namespace tervanis::testsupport {

class DemoAgentLine;

// The agent's whole window on a demo line, on the test's X server: the program's main window with its root view,
// shown, active and signed in, with the shell and its incoming-call box up.
class DemoAgentWindow
{
public:
    explicit DemoAgentWindow(DemoAgentLine &line);
    ~DemoAgentWindow();

    // Shows the window and signs the agent in; an error text, empty once the shell is up.
    QString open();
    // Ends the calls, signs out and closes the window; the line stays for its stop().
    void close();

    QWidget *window() const;
    AppShell *shell() const;
    IncomingCallOverlay *overlay() const;

    // The programs such a test needs that are not installed: the demo's, xdotool and pulseaudio, and more.
    static QStringList missingPrograms(const QStringList &more = {});
    // The reason to skip such a test, "not installed: …", naming the missing programs; empty when none is missing.
    static QString notInstalled(const QStringList &more = {});

private:
    DemoAgentLine &m_line;
    std::unique_ptr<MainWindow> m_window;
};

// Runs the Qt Test class in a private session on an X server of its own, managed by openbox when it is installed.
template<typename Test>
int runOnDemoDesktop(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QProcess windowManager;
    const bool managed = desktoptest::startWindowManager(windowManager);
    int rc = 0;
    {
        QApplication app(argc, argv);
        if (!managed) {
            qWarning("openbox is not installed: the window runs without a window manager");
        }
        Test test;
        rc = QTest::qExec(&test, argc, argv);
    }
    windowManager.terminate();
    windowManager.waitForFinished(3000);
    return rc;
}

} // namespace tervanis::testsupport
