#pragma once

#include "support/sip/peer_process.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace tervanis::test {

struct BaresipOptions
{
    QString user;
    QString password;
    QString displayName; // the name its calls carry in From; none when empty
    quint16 registrarUdpPort = 0; // kamailio's UDP port on 127.0.0.1
    int toneHz = 1000; // what this party "says"
    bool autoAnswer = true;
    QString mediaEncryption; // e.g. "srtp-mand": offer SDES-keyed SRTP only
    QString accountOptions; // more parameters of the account line (";medianat=ice")
    QString address = QStringLiteral("127.0.0.1"); // where its SIP and media live (its control port stays on loopback)
    // Config lines placed before the defaults, which they override (baresip takes a key's first line): e.g. the
    // audio devices and modules of a party with another role.
    QString extraConfig;
};

// baresip as a far-end user agent: registers over UDP, plays a sine tone, records what it sends and hears
// (sndfile: dump-*-enc.wav / dump-*-dec.wav), traces its SIP, and is driven over ctrl_tcp (netstring JSON).
class BaresipPeer : public QObject
{
    Q_OBJECT
public:
    ~BaresipPeer() override;

    // Starts and waits until the account is registered.
    bool start(const QString &workDir, const BaresipOptions &options, QString *error = nullptr);
    void stop();

    // Sends a command and waits for its response; the response object (empty on time-out).
    QJsonObject command(const QString &name, const QString &params = QString(), int timeoutMs = 5000);
    bool waitForEvent(const QString &type, int timeoutMs, int occurrences = 1);
    int eventCount(const QString &type) const;
    QList<QJsonObject> events() const { return m_events; }
    // Parameters of events of the given type, in order.
    QStringList eventParams(const QString &type) const;

    QString aor() const;
    QString recordingDir() const { return m_recordings; }
    // The newest recording of what this party heard ("dec") or sent ("enc"); empty when none.
    QString latestRecording(const QString &kind = QStringLiteral("dec")) const;
    QStringList recordings(const QString &kind = QStringLiteral("dec")) const;
    // Everything baresip printed, SIP trace included.
    QString log() const { return m_process.log(); }
    qint64 pid() const { return m_process.pid(); }

private:
    void onReadyRead();

    BaresipOptions m_options;
    PeerProcess m_process;
    QTcpSocket m_control;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
    QList<QJsonObject> m_responses;
    QString m_recordings;
    int m_token = 0;
};

} // namespace tervanis::test
