#pragma once

// A media server for tests on 127.0.0.1: the same WebSocket signalling as the real one, its own webrtcbin per
// participant and direction. It answers publishers, decodes each published track once and sends it, encoded
// again, to every other participant; it relays data packets with the sender set by the server. Of a camera sent
// in layers, each subscriber gets the layer it asks for (or the one that fits the size it draws), and the
// publisher hears which layers anyone receives. In a test:
//   LoopbackSfu sfu;
//   QVERIFY(sfu.listen());
//   sfu.addAccount("token-a", "agent-1", "Ana");
//   co_await room.connect(sfu.url(), "token-a");

#include <QList>
#include <QObject>
#include <QSize>
#include <QSslCertificate>
#include <QStringList>

#include <memory>
#include <utility>

namespace tervanis::testsupport {

class LoopbackSfu : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackSfu(QObject *parent = nullptr);
    ~LoopbackSfu() override;

    bool listen();
    // The same on TLS, with a certificate for 127.0.0.1 from that folder (server.pem, server.key); by default
    // the platform stand-in's shared one.
    bool listenSecure(const QString &tlsDirectory = {});
    QString url() const; // ws://127.0.0.1:<port>, or wss:// once listening securely
    // The authority a client must trust for listenSecure(), and the PEM file that holds it.
    QList<QSslCertificate> caCertificates() const;
    static QString caFile();
    QString errorString() const;

    // Who may join: any other token is refused.
    void addAccount(const QString &token, const QString &identity, const QString &name);
    // The local addresses its connections offer (127.0.0.1 only unless set). Set before anyone joins.
    void setIceAddresses(const QStringList &addresses);
    // 127.0.0.1 and every address of this machine's interfaces that another host could reach it on.
    static QStringList machineAddresses();
    // Whether its connections also gather TCP candidates (not unless set).
    void setIceTcp(bool enabled);
    // The ICE servers (STUN or TURN relays) its join answers hand to the clients.
    struct IceServer
    {
        QStringList urls;
        QString username;
        QString credential;
    };
    void setIceServers(const QList<IceServer> &servers);
    // The codec it sends pictures to subscribers in: "VP8" (the default), "VP9" or "H264".
    void setForwardVideoCodec(const QString &codec);
    // Seconds, as the join answer announces them.
    void setPingIntervals(int interval, int timeout);
    // A participant of the server's own that publishes a test tone (Hz) and a moving test picture.
    void addSyntheticParticipant(const QString &identity, const QString &name, int toneHz);
    // Ends a participant's session from the server side (the others see it leave).
    void removeParticipant(const QString &identity);

    QStringList participantIdentities() const;
    // Identity and name of everyone in the room, in the order they joined.
    QList<std::pair<QString, QString>> participantNames() const;
    // The layers of a participant's camera as they reach the server, highest first: a single stream has one,
    // without a rid. Flowing: a packet came within the last 600 ms.
    struct PublishedLayer
    {
        QString rid;
        quint32 ssrc = 0;
        QSize size; // of its decoded pictures
        qint64 packets = 0;
        bool flowing = false;
    };
    QList<PublishedLayer> publishedLayers(const QString &identity) const;
    int relayedPackets() const;
    int pingsAnswered() const;

Q_SIGNALS:
    void participantJoined(const QString &identity);
    void participantLeft(const QString &identity);
    void subscriberAnswered(const QString &participantSid); // internal

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tervanis::testsupport
