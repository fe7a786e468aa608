#pragma once

#include <QProcessEnvironment>
#include <QString>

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

} // namespace tervanis::testsupport
