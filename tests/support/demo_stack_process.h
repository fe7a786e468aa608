#pragma once

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <memory>

namespace tervanis::testsupport {

// The environment scripts/demo-stack.sh runs with in a test: no generated data set or activity, and the demo PBX
// on four free ports in a row from sipPorts with its files under folder; no PBX at all when sipPorts is 0.
QProcessEnvironment demoStackEnvironment(quint16 sipPorts, const QString &folder);

// Starts scripts/demo-stack.sh, as scripts/run.sh does, with the stand-in on port and the CA of tlsDir, and waits
// until the stand-in is ready. What it printed is added to output; false when it stopped or never came up. The
// stand-in, its PBX and parties end with this process, however it ends.
bool startDemoStack(
    QProcess &stack, const QProcessEnvironment &environment, quint16 port, const QString &tlsDir, QString &output);

// The demo as scripts/run.sh starts it (stand-in and PBX, the PBX's files under folder) on free ports, for a test
// that runs the real program against it; everything it started ends with the test.
class DemoStackOnFreePorts
{
public:
    DemoStackOnFreePorts();
    ~DemoStackOnFreePorts();

    // False when it did not come up; output() then says why.
    bool start(const QString &folder);
    void stop();
    QString output();

    quint16 port() const { return m_port; } // the stand-in's
    quint16 sipPorts() const { return m_sipPorts; } // UDP, TLS, WSS and control, in a row
    QString tlsDirectory() const;

private:
    std::unique_ptr<QProcess> m_stack;
    QString m_output;
    quint16 m_port = 0;
    quint16 m_sipPorts = 0;
};

// The size of a top-level window on the X server, as xdotool reads it; invalid when it cannot.
QSize programWindowSize(qulonglong window);

// Where the email field of the program's sign-in page lies in a window of this size: the same page, laid out by this
// process with the program's fonts; null when it did not come up.
QPoint signInEmailFieldIn(const QSize &size);

// The demo supervisor's window as the README opens it beside the agent's: scripts/demo-supervisor.sh, a second program
// under the supervisor's profile, signed in through its window with the pointer and keyboard.
class DemoSupervisorProgram
{
public:
    ~DemoSupervisorProgram();

    // environment: the program's (demoProgramEnvironment() and any audio settings of the test) for the stand-in on
    // standInPort; an error text, empty once the supervisor's extension is registered at the PBX on sipUdpPort.
    QString open(const QProcessEnvironment &environment, quint16 standInPort, quint16 sipUdpPort);
    void close();
    qulonglong window() const { return m_window; }
    qint64 pid() const { return m_program.processId(); }
    // Puts the window in front with the keyboard on it; false when the window manager did not.
    bool bringToFront() const;
    QString output();

private:
    QProcess m_program;
    QString m_output;
    qulonglong m_window = 0;
};

} // namespace tervanis::testsupport
