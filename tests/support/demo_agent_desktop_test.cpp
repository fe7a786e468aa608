/*
 * Brings up what a desktop test needs in order, each part relying on the ones before it, and
 * reports the first that fails. Missing programs and the test's own reason skip the test, while a
 * part that does not start fails it.
 */
#include "support/demo_agent_desktop_test.h"

#include <QTest>

namespace tervanis::testsupport {

DemoAgentDesktopTest::DemoAgentDesktopTest() = default;

DemoAgentDesktopTest::~DemoAgentDesktopTest() = default;

// Skipping or failing here only records the result, so the test function must return when this
// gives false.
bool DemoAgentDesktopTest::openDesktopOrSkip(const QString &unavailable)
{
    if (const QString missing = DemoAgentWindow::notInstalled(); !missing.isEmpty()) {
        QTest::qSkip(qPrintable(missing), __FILE__, __LINE__);
        return false;
    }
    if (!unavailable.isEmpty()) {
        QTest::qSkip(qPrintable(unavailable), __FILE__, __LINE__);
        return false;
    }
    const QString failed = openedDesktopOrError();
    return QTest::qVerify(failed.isEmpty(), "openedDesktopOrError().isEmpty()", qPrintable(failed), __FILE__, __LINE__);
}

QString DemoAgentDesktopTest::openedDesktopOrError()
{
    if (!m_home.isValid()) {
        return QStringLiteral("no home folder: ") + m_home.errorString();
    }
    if (!m_pulse.start(
            {QStringLiteral("load-module module-null-sink sink_name=desk"), QStringLiteral("set-default-sink desk")})) {
        const QString error = m_pulse.errorString();
        return error.isEmpty() ? QStringLiteral("the sound server did not start") : error;
    }
    if (const QString failed = m_line.start(); !failed.isEmpty()) {
        return failed;
    }
    return m_agent.open();
}

// The window goes first, because it works on the line that is stopped next.
bool DemoAgentDesktopTest::closeDesktop()
{
    m_agent.close();
    return m_line.stop();
}

} // namespace tervanis::testsupport
