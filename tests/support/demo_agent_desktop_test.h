#pragma once

#include "services/telephony/audio/pulse_test_daemon.h"
#include "support/demo_agent_desk.h"
#include "support/demo_agent_line.h"
#include "support/demo_agent_window.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace tervanis {
class IncomingCallOverlay;
} // namespace tervanis

namespace tervanis::testsupport {

// The base of a Qt Test class that works the agent's window on the demo desktop: a home folder, a sound server of its
// own whose default loudspeaker is a null sink, the demo line, the agent's window on it and the desk to click it.
class DemoAgentDesktopTest : public QObject
{
protected:
    DemoAgentDesktopTest();
    ~DemoAgentDesktopTest() override;

    // Starts the sound server, the line and the window, signed in: skips the test where a program it needs is missing
    // or, after that, for the test's own reason (unavailable, when not empty), and fails it where one of them does not
    // come up; true once all are up, else the test is to stop.
    bool openDesktopOrSkip(const QString &unavailable = {});
    // Closes the window and stops the line; false when the demo stack did not end.
    bool closeDesktop();

    kit::ProviderContainer &container() { return m_line.container(); }
    std::optional<ActiveCall> currentCall() { return m_line.currentCall(); }
    IncomingCallOverlay *overlay() const { return m_agent.overlay(); }

    QTemporaryDir m_home;
    audiotest::PulseTestDaemon m_pulse;
    DemoAgentLine m_line {m_home.path()};
    DemoAgentWindow m_agent {m_line};
    DemoAgentDesk m_desk {m_line, m_agent};

private:
    // The home folder, the sound server with a null sink as the default loudspeaker, the line and the window, up in
    // that order; an error text, empty once all are.
    QString openedDesktopOrError();
};

} // namespace tervanis::testsupport
