#include "support/demo_agent_desktop_test.h"

namespace tervanis::testsupport {

DemoAgentDesktopTest::DemoAgentDesktopTest() = default;

DemoAgentDesktopTest::~DemoAgentDesktopTest() = default;

QString DemoAgentDesktopTest::openDesktop()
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

bool DemoAgentDesktopTest::closeDesktop()
{
    m_agent.close();
    return m_line.stop();
}

} // namespace tervanis::testsupport
