#pragma once

#include "support/sip/peer_process.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace tervanis::test {

// One SIPp run over UDP on 127.0.0.1 with a scenario from tests/support/sip/scenarios/ (placeholders "@NAME@"
// filled from substitutions). It plays one call and exits: 0 when the scenario passed.
class SippPeer
{
public:
    static QString scenarioPath(const QString &name);

    // remote empty = wait for the call (server side); else "127.0.0.1:<port>" to call.
    bool start(const QString &workDir, const QString &scenario, quint16 port, const QString &remote = QString(),
        const QMap<QString, QString> &substitutions = {}, QString *error = nullptr);
    int waitForExit(int timeoutMs) { return m_process.waitForExit(timeoutMs); }
    // Waits until the scenario's SIP port is bound; false at once when the program has ended instead, so the test
    // can show why (log()). A busy machine can take seconds to start it.
    bool waitUntilListening(quint16 port, int timeoutMs = 20000);
    void stop() { m_process.stop(); }
    // More command-line options for the next start (e.g. "-rtp_echo": the far end says back what it hears).
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // Messages SIPp sent and received, and what it printed (log actions included).
    QString messages() const;
    QString log() const;

private:
    PeerProcess m_process;
    QString m_dir;
    QStringList m_extraArguments;
};

} // namespace tervanis::test
