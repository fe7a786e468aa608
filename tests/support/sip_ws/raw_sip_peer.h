#pragma once

#include "kit/sip_ws/sip_message.h"

#include <QList>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace tervanis::test {

// A secure WebSocket server on 127.0.0.1 speaking "sip" that a test drives by hand: it keeps what the user agent
// sends and writes whatever frames the test gives it.
class RawSipPeer : public QObject
{
    Q_OBJECT
public:
    RawSipPeer();
    ~RawSipPeer() override;

    bool listen(QString *error);
    QString url() const;
    QString caFile() const;
    // Waits for the user agent to connect; false after timeoutMs.
    bool waitForClient(int timeoutMs);
    void send(const QByteArray &frame);
    // As a binary frame, byte for byte (a text frame must be valid UTF-8).
    void sendBinary(const QByteArray &frame);

    QList<kit::sip::SipMessage> received;
    // The first received response to the request with that Call-ID and status, if any.
    std::optional<kit::sip::SipMessage> response(const QString &callId, int status) const;

private:
    const QTemporaryDir *m_dir = nullptr; // shared by the peers of the program
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<QWebSocket> m_client;
};

} // namespace tervanis::test
