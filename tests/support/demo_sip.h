#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTimer;

namespace tervanis::test {
class BaresipPeer;
class KamailioPeer;
} // namespace tervanis::test

namespace tervanis::testsupport {

// One answering party of the demo PBX, listed in the demo directory under its extension.
struct DemoSipPeer
{
    enum class Role { tone, echo, busy };
    QString extension;
    QString name;
    Role role;
};

class PlatformStandIn;
class DemoSipStack;

// The parties as the demo directory lists them (extension records of the platform).
QJsonArray demoPbxDirectory();
// Adds the parties at the end of the small demo's directory, for a stand-in that runs the PBX.
void installDemoPbxDirectory(PlatformStandIn &standIn);
// Everything a stand-in that runs the PBX answers from it: the parties in the directory, the calls it carried in
// the call history (with their recordings), recording requests, its live calls in the supervisor's list, and
// listen-in requests, which make the PBX ring the supervisor's extension.
void installDemoPbx(PlatformStandIn &standIn, DemoSipStack &sip);

// The PBX of the local demo: kamailio on 127.0.0.1 (UDP 5060, TLS 5061, WSS 8443 "/ws") with the demo agent's and
// the demo supervisor's extensions, and baresip parties that answer with a tone, echo what they hear, or are
// busy. A line protocol on a control port lets scripts make a party call the agent ("call 2001"). The stack
// follows the agent's calls through its parties; a listen-in request makes a listening party ring the
// supervisor's extension with the tone of the customer on the agent's live call.
class DemoSipStack : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString workDir; // configs, logs and recordings
        QString certFile; // the TLS server certificate and key kamailio serves (PEM)
        QString keyFile;
        quint16 udpPort = 5060;
        quint16 tlsPort = 5061;
        quint16 wssPort = 8443;
        quint16 controlPort = 5090;
    };

    // A call of the agent's extension with one of the parties, as the stack saw it.
    struct Call
    {
        QString id; // the party's call id
        QString party; // the party's extension
        QString partyName;
        bool agentCalled = false; // the agent dialled the party
        QDateTime startedAt;
        QDateTime answeredAt; // invalid until answered
        QDateTime recordingSince; // invalid unless being recorded
        qint64 recordedSeconds = 0;
    };

    static const QList<DemoSipPeer> &peers();
    static QString agentExtension();
    static QString agentPassword();
    // The demo supervisor's extension (fixtures/auth/login_supervisor.json) and the party that rings it.
    static QString supervisorExtension();
    static QString supervisorPassword();
    static QString listenerExtension();
    static QString listenerName();
    static int toneHz() { return 440; }
    // The programs the stack needs that are not installed, empty when all are.
    static QStringList missingPrograms();

    explicit DemoSipStack(QObject *parent = nullptr);
    ~DemoSipStack() override;

    bool start(const Options &options, QString *error);
    void stop();
    // Makes the party with the given extension call the agent and waits until the agent's phone rings; an error
    // text, empty on success.
    QString callAgent(const QString &extension);
    // The agent's answered calls that are still up.
    QList<Call> liveCalls() const;
    // Rings spyExtension from the listening party, which says what the customer on agentExtension's live call
    // says; an error text, empty once that phone rings. mode: "monitor", "whisper" or "barge".
    QString listenIn(const QString &spyExtension, const QString &agentExtension, const QString &mode);
    void stopListening();
    // Starts or stops recording the agent's live call; false when the agent has none.
    bool setRecording(bool on);
    // Process ids of kamailio and the parties, for checks that nothing is left behind.
    QList<qint64> pids() const;

Q_SIGNALS:
    // One of the agent's calls ended: its call record as the platform's history lists it, and the seconds
    // recorded (0: not recorded).
    void callEnded(const QJsonObject &cdr, qint64 recordedSeconds);

private:
    void onControlConnection();
    void watchParties();
    void rejectIncomingCalls();
    // The name of the echo party's audio bridge now; bridgeEchoAgain() joins its ends again under a new one.
    QString echoBridge() const;
    void bridgeEchoAgain();
    void followCalls(int party);
    bool waitForLiveCall();
    // Waits until the call just dialled by party rings the far end; an error text, empty when it rings.
    QString waitUntilRinging(test::BaresipPeer &party, qsizetype eventsBefore, const QString &target);

    Options m_options;
    std::unique_ptr<test::KamailioPeer> m_kamailio;
    QList<std::shared_ptr<test::BaresipPeer>> m_parties; // in the order of peers()
    std::shared_ptr<test::BaresipPeer> m_listener;
    QList<qsizetype> m_seenEvents; // per party
    QHash<QString, Call> m_calls; // by call id
    int m_ended = 0;
    QTcpServer *m_control = nullptr;
    QTimer *m_watch = nullptr;
    int m_rejected = 0;
    int m_echoBridges = 0;
    bool m_echoToBridge = false;
};

} // namespace tervanis::testsupport
