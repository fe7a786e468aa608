#pragma once

#include <QList>
#include <QTcpServer>

#include <unistd.h>

namespace tervanis::testsupport {

// Accepts TCP connections on 127.0.0.1 and never reads or writes: a TLS client waits for the handshake
// forever (a connect time-out on loopback), and an upload stops once the kernel buffers are full.
class SilentServer : public QTcpServer
{
public:
    ~SilentServer() override
    {
        for (const qintptr descriptor : std::as_const(m_descriptors)) {
            ::close(int(descriptor));
        }
    }

    bool start() { return listen(QHostAddress::LocalHost, 0); }
    int acceptedCount() const { return int(m_descriptors.size()); }

protected:
    // The bare descriptor is kept: a QTcpSocket would drain the kernel buffer into memory.
    void incomingConnection(qintptr descriptor) override { m_descriptors.append(descriptor); }

private:
    QList<qintptr> m_descriptors;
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
