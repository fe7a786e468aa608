#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tervanis::testsupport {

// Accepts TCP connections on 127.0.0.1 and never says a word: a TLS client waits for the handshake forever,
// which is how a connect time-out is produced on loopback.
class SilentServer : public QTcpServer
{
public:
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    int acceptedCount() const { return m_accepted; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        ++m_accepted;
    }

private:
    int m_accepted = 0;
};

// A port on 127.0.0.1 that nobody listens on, for refused connections.
inline quint16 closedLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tervanis::testsupport
