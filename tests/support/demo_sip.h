#pragma once

#include <QJsonArray>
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

// The parties as the demo directory lists them (extension records of the platform).
QJsonArray demoPbxDirectory();
// Adds the parties at the end of the small demo's directory, for a stand-in that runs the PBX.
void installDemoPbxDirectory(PlatformStandIn &standIn);

// The PBX of the local demo: kamailio on 127.0.0.1 (UDP 5060, TLS 5061, WSS 8443 "/ws") with the demo agent's
// extension, and baresip parties that answer with a tone, echo what they hear, or are busy. A line protocol on
// a control port lets scripts make a party call the agent ("call 2001").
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

    static const QList<DemoSipPeer> &peers();
    static QString agentExtension();
    static QString agentPassword();
    static int toneHz() { return 440; }
    // The programs the stack needs that are not installed, empty when all are.
    static QStringList missingPrograms();

    explicit DemoSipStack(QObject *parent = nullptr);
    ~DemoSipStack() override;

    bool start(const Options &options, QString *error);
    void stop();
    // Makes the party with the given extension call the agent; an error text, empty on success.
    QString callAgent(const QString &extension);
    // Process ids of kamailio and the parties, for checks that nothing is left behind.
    QList<qint64> pids() const;

private:
    void onControlConnection();
    void rejectIncomingCalls();

    Options m_options;
    std::unique_ptr<test::KamailioPeer> m_kamailio;
    QList<std::shared_ptr<test::BaresipPeer>> m_parties; // in the order of peers()
    QTcpServer *m_control = nullptr;
    QTimer *m_busyWatch = nullptr;
    int m_rejected = 0;
};

} // namespace tervanis::testsupport
