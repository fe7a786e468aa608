/*
 * Runs a TLS WebSocket server whose side of the SIP talk the test writes itself. listen() loads
 * the shared certificates and opens a port, waitForClient() takes one connection and from then on
 * collects its parsed messages in received, where response() searches. listen() has to succeed
 * first, as the other steps use the server and folder it sets up.
 */
#include "support/sip_ws/raw_sip_peer.h"

#include "support/sip_ws/test_certificates.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tervanis::test {

namespace {

// The certificates of every peer in one test program: made once, as each set costs three RSA keys.
const QTemporaryDir *certificates(QString *error)
{
    static QTemporaryDir dir;
    // Runs on the first call only. The text is kept because later callers pass their own error
    // pointer and must get the same reason.
    static const QString failure = makeTestCertificates(dir.path(), "localhost", error) ? QString() : *error;
    if (!failure.isEmpty()) {
        *error = failure;
        return nullptr;
    }
    return &dir;
}

} // namespace

RawSipPeer::RawSipPeer() = default;
RawSipPeer::~RawSipPeer() = default;

bool RawSipPeer::listen(QString *error)
{
    m_dir = certificates(error);
    if (!m_dir) {
        return false;
    }
    m_server = std::make_unique<QWebSocketServer>("raw", QWebSocketServer::SecureMode);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate::fromPath(m_dir->filePath("server.pem")).value(0));
    QFile key(m_dir->filePath("server-key.pem"));
    if (!key.open(QIODevice::ReadOnly)) {
        *error = "no key";
        return false;
    }
    ssl.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(ssl);
    m_server->setSupportedSubprotocols({"sip"});
    // Port 0 lets the system pick a free one, which url() reads back from the server.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        *error = m_server->errorString();
        return false;
    }
    return true;
}

QString RawSipPeer::url() const
{
    return QStringLiteral("wss://localhost:%1/ws").arg(m_server->serverPort());
}

QString RawSipPeer::caFile() const
{
    return m_dir->filePath("ca.pem");
}

bool RawSipPeer::waitForClient(int timeoutMs)
{
    // A client that connected earlier has already raised newConnection, so waiting for the signal
    // again would time out.
    if (!m_server->hasPendingConnections()) {
        QSignalSpy pending(m_server.get(), &QWebSocketServer::newConnection);
        if (!pending.wait(timeoutMs)) {
            return false;
        }
    }
    // Takes ownership of the socket and drops an earlier client. m_client is declared after
    // m_server, so it is destroyed before the server that is its parent.
    m_client.reset(m_server->nextPendingConnection());
    connect(m_client.get(), &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // Text that does not parse as SIP is dropped, and binary frames are not collected.
        if (const auto message = kit::sip::SipMessage::parse(text.toUtf8())) {
            received << *message;
        }
    });
    return true;
}

void RawSipPeer::send(const QByteArray &frame)
{
    if (m_client) {
        m_client->sendTextMessage(QString::fromUtf8(frame));
    }
}

void RawSipPeer::sendBinary(const QByteArray &frame)
{
    if (m_client) {
        m_client->sendBinaryMessage(frame);
    }
}

std::optional<kit::sip::SipMessage> RawSipPeer::response(const QString &callId, int status) const
{
    for (const auto &message : received) {
        // The status tells apart several answers under one Call-ID, such as a 401 followed by a
        // 200.
        if (!message.isRequest() && message.callId() == callId && message.status() == status) {
            return message;
        }
    }
    return std::nullopt;
}

} // namespace tervanis::test
