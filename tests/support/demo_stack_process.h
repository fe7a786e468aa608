#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <memory>

class QProcess;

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

} // namespace tervanis::testsupport
