/*
 * Brings up the program's main window on a demo line and takes it down again. The line must be
 * started before open(), because the views use its wiring and the sign-in goes through it. open()
 * stops at the first step that fails and returns its text with the window still there, so close()
 * ends a failed case too.
 */
#include "support/demo_agent_window.h"

#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "features/shell/app_shell.h"
#include "support/demo_agent_line.h"
#include "support/demo_sip.h"

#include <QStandardPaths>

namespace tervanis::testsupport {

DemoAgentWindow::DemoAgentWindow(DemoAgentLine &line) : m_line(line) { }

// Defined here because the header only forward-declares MainWindow, and unique_ptr needs the full
// type to delete it.
DemoAgentWindow::~DemoAgentWindow() = default;

QString DemoAgentWindow::open()
{
    m_window = std::make_unique<MainWindow>();
    m_window->setRootView(new TervanisApp);
    m_window->setGeometry(40, 30, 1280, 800);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        return QStringLiteral("the window is not shown");
    }
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get())) {
        return QStringLiteral("the window does not become active");
    }
    if (const QString failed = m_line.signIn(); !failed.isEmpty()) {
        return failed;
    }
    // The shell may appear some time after signIn() returns. overlay() is null without a shell, so
    // testing it first keeps shell()-> from a null pointer.
    if (!QTest::qWaitFor([this] { return overlay() && shell()->isVisible(); }, 20000)) {
        return QStringLiteral("the shell is not shown after the sign-in");
    }
    return {};
}

void DemoAgentWindow::close()
{
    // Calls end while the agent is still signed in; the window goes last, but before the line's
    // stop() ends the wiring.
    m_line.endCalls();
    m_line.signOut();
    m_window.reset();
}

QWidget *DemoAgentWindow::window() const
{
    return m_window.get();
}

AppShell *DemoAgentWindow::shell() const
{
    return m_window ? m_window->findChild<AppShell *>() : nullptr;
}

IncomingCallOverlay *DemoAgentWindow::overlay() const
{
    AppShell *found = shell();
    return found ? found->incomingOverlay() : nullptr;
}

QStringList DemoAgentWindow::missingPrograms(const QStringList &more)
{
    QStringList missing = DemoSipStack::missingPrograms();
    for (const QString &program : QStringList {QStringLiteral("xdotool"), QStringLiteral("pulseaudio")} + more) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            missing.append(program);
        }
    }
    return missing;
}

QString DemoAgentWindow::notInstalled(const QStringList &more)
{
    const QStringList missing = missingPrograms(more);
    return missing.isEmpty() ? QString() : QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
}

} // namespace tervanis::testsupport
