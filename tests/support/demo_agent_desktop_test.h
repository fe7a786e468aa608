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

    // Starts the sound server, the line and the window, signed in; an error text, empty once all are up.
    QString openDesktop();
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
};

} // namespace tervanis::testsupport
