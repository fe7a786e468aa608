#pragma once

// A media server for tests on 127.0.0.1: the same WebSocket signalling as the real one, its own webrtcbin per
// participant and direction. It answers publishers, decodes each published track once and sends it, encoded
// again, to every other participant; it relays data packets with the sender set by the server. In a test:
//   LoopbackSfu sfu;
//   QVERIFY(sfu.listen());
//   sfu.addAccount("token-a", "agent-1", "Ana");
//   co_await room.connect(sfu.url(), "token-a");

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>

#include <memory>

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
    // Seconds, as the join answer announces them.
    void setPingIntervals(int interval, int timeout);
    // A participant of the server's own that publishes a test tone (Hz) and a moving test picture.
    void addSyntheticParticipant(const QString &identity, const QString &name, int toneHz);
    // Ends a participant's session from the server side (the others see it leave).
    void removeParticipant(const QString &identity);

    QStringList participantIdentities() const;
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
