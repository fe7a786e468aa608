#pragma once

#include "support/sip/peer_process.h"
#include "support/socket_dir.h"

#include <QMap>
#include <QString>

namespace tervanis::test {

struct KamailioOptions
{
    QMap<QString, QString> users; // user name -> password (digest auth, no database)
    QString certFile; // TLS server certificate and key (PEM)
    QString keyFile;
    quint16 udpPort = 0; // 0 = pick free ports
    quint16 tlsPort = 0;
    QMap<QString, QString> staticRoutes; // user -> "sip:127.0.0.1:<port>" for peers that do not register
    // Hooks for more listeners (e.g. WSS on 8443 "/ws"): extraGlobals comes after the module parameters, so it
    // may hold listen=, loadmodule and modparam lines; extraRouteBlocks holds whole blocks such as
    // event_route[xhttp:request].
    QString extraGlobals;
    QString extraRequestRoute; // lines run first in request_route
    QString extraRouteBlocks;
};

// Adds a WSS listener on 127.0.0.1:port that answers only WebSocket upgrades of "/ws" (the TLS certificate is the
// registrar's).
void listenWebSocket(KamailioOptions &options, quint16 port);

// kamailio as registrar and proxy on 127.0.0.1: TLS for the client under test, UDP for far ends, locations in
// memory, contacts of TLS clients reached back over their own connection.
class KamailioPeer
{
public:
    bool start(const QString &workDir, const KamailioOptions &options, QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_process.isRunning(); }
    qint64 pid() const { return m_process.pid(); }
    quint16 udpPort() const { return m_options.udpPort; }
    quint16 tlsPort() const { return m_options.tlsPort; }
    QString log() const { return m_process.log(); }
    static QString config(const QString &controlSocket, const QString &tlsConfigFile, const KamailioOptions &options);

private:
    KamailioOptions m_options;
    testsupport::SocketDir m_control; // for its control socket
    PeerProcess m_process;
};

} // namespace tervanis::test
