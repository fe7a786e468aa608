// A meeting on a network that lets no UDP from the user through to the media server: in a network namespace of
// the test's own (loopback only), packet rules drop the client's UDP, and the room still carries the pictures and
// the data packets, through a TURN server (coturn) over UDP, TCP or TLS, or over ICE-TCP straight to the server.
// With no way left, the room reports that no media path was found.

#include "kit/sfu/sfu_room.h"
#include "support/desktop_env.h"
#include "support/loopback_sfu.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <unistd.h>

using desktoptest::awaitTask;
using kit::sfu::Participant;
using kit::sfu::SfuMediaSettings;
using kit::sfu::SfuRoom;
using kit::sfu::TrackPublication;
using kit::sfu::TrackSource;
using tervanis::testsupport::LoopbackSfu;

namespace {

// Set by main(): whether the process runs in a network of its own, or why not.
bool relayNetworkIsolated = false;
QString relayIsolationProblem;

const QString kClientAddress = QStringLiteral("127.0.0.2");
const QString kRelayUser = QStringLiteral("relay");
const QString kRelaySecret = QStringLiteral("relay-secret");

int runRelayTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        return -1;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// What a blocking network drops: the client's UDP, except (unless all of it is dropped) to and from the relay's
// port. On loopback every packet passes the output hook once, whichever way it goes.
bool dropClientUdp(bool exceptToTheRelay)
{
    const QString except
        = exceptToTheRelay ? QStringLiteral(" udp dport != 3478") : QStringLiteral(" meta l4proto udp");
    const QString exceptBack
        = exceptToTheRelay ? QStringLiteral(" udp sport != 3478") : QStringLiteral(" meta l4proto udp");
    const QString rules = QStringLiteral("flush ruleset\n"
                                         "table inet blocking {\n"
                                         "  chain out {\n"
                                         "    type filter hook output priority 0; policy accept;\n"
                                         "    ip saddr %1%2 drop\n"
                                         "    ip daddr %1%3 drop\n"
                                         "  }\n"
                                         "}\n")
                              .arg(kClientAddress, except, exceptBack);
    return runRelayTool(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")}, rules.toUtf8()) == 0;
}

std::shared_ptr<kit::sfu::VideoTrack> relayedCamera(const SfuRoom &room, const QString &identity)
{
    for (const Participant &participant : room.remoteParticipants()) {
        if (participant.identity != identity) {
            continue;
        }
        for (const TrackPublication &publication : participant.trackPublications) {
            if (publication.source == TrackSource::camera && publication.subscribed && publication.track) {
                return publication.track;
            }
        }
    }
    return nullptr;
}

} // namespace

class TestSfuRelay : public QObject
{
    Q_OBJECT

    QProcess m_turn;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (!relayNetworkIsolated) {
            QSKIP(qPrintable(relayIsolationProblem));
        }
        for (const QString &tool : {QStringLiteral("turnserver"), QStringLiteral("nft")}) {
            if (QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")})
                    .isEmpty()) {
                QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/packages.txt)")));
            }
        }
        QVERIFY(m_dir.isValid());
        const QString tls = tervanis::testsupport::PlatformStandIn::defaultTlsDirectory();
        m_turn.setProcessChannelMode(QProcess::MergedChannels);
        tervanis::testsupport::endWithThisProcess(m_turn);
        m_turn.start(QStringLiteral("turnserver"),
            {QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"), QStringLiteral("--relay-ip=127.0.0.1"),
                QStringLiteral("--listening-port=3478"), QStringLiteral("--tls-listening-port=5349"),
                QStringLiteral("--cert=") + tls + QStringLiteral("/server.pem"),
                QStringLiteral("--pkey=") + tls + QStringLiteral("/server.key"), QStringLiteral("--lt-cred-mech"),
                QStringLiteral("--user=") + kRelayUser + QLatin1Char(':') + kRelaySecret,
                QStringLiteral("--realm=tervanis.test"), QStringLiteral("--allow-loopback-peers"),
                QStringLiteral("--no-cli"), QStringLiteral("--no-dtls"), QStringLiteral("--log-file=stdout"),
                QStringLiteral("--simple-log"), QStringLiteral("--min-port=49160"), QStringLiteral("--max-port=49260"),
                QStringLiteral("--userdb=") + m_dir.filePath(QStringLiteral("turn.db")),
                QStringLiteral("--pidfile=") + m_dir.filePath(QStringLiteral("turn.pid"))});
        QVERIFY(m_turn.waitForStarted(5000));
        const bool listening = QTest::qWaitFor(
            [] {
                QTcpSocket probe;
                probe.connectToHost(QStringLiteral("127.0.0.1"), 5349);
                return probe.waitForConnected(200);
            },
            15000);
        QVERIFY2(listening, m_turn.readAll().constData());
    }

    void cleanupTestCase()
    {
        if (m_turn.state() != QProcess::NotRunning) {
            m_turn.terminate();
            m_turn.waitForFinished(5000);
        }
        runRelayTool(QStringLiteral("nft"), {QStringLiteral("flush"), QStringLiteral("ruleset")});
    }

    void mediaFindsAWay_data()
    {
        QTest::addColumn<QStringList>("iceServers"); // the join answer's
        QTest::addColumn<bool>("relayUdpPasses"); // the network lets UDP to the relay's port through
        QTest::addColumn<bool>("serverTakesTcp"); // the media server offers TCP candidates
        QTest::addColumn<bool>("reachable");
        const QStringList all {QStringLiteral("turn:127.0.0.1:3478?transport=udp"),
            QStringLiteral("turn:127.0.0.1:3478?transport=tcp"), QStringLiteral("turns:127.0.0.1:5349?transport=tcp")};
        QTest::newRow("TURN over UDP") << QStringList {all.at(0)} << true << false << true;
        QTest::newRow("TURN over TCP") << QStringList {all.at(1)} << false << false << true;
        QTest::newRow("TURN over TLS") << QStringList {all.at(2)} << false << false << true;
        QTest::newRow("every relay of the answer, UDP blocked") << all << false << false << true;
        QTest::newRow("ICE over TCP to the server") << QStringList() << false << true << true;
        QTest::newRow("no way left") << QStringList() << false << false << false;
    }
    void mediaFindsAWay()
    {
        QFETCH(QStringList, iceServers);
        QFETCH(bool, relayUdpPasses);
        QFETCH(bool, serverTakesTcp);
        QFETCH(bool, reachable);
        QVERIFY(dropClientUdp(relayUdpPasses));

        LoopbackSfu sfu;
        sfu.setIceTcp(serverTakesTcp);
        if (!iceServers.isEmpty()) {
            sfu.setIceServers({{iceServers, kRelayUser, kRelaySecret}});
        }
        QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
        sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent-1"), QStringLiteral("Ana"));
        sfu.addAccount(QStringLiteral("token-peer"), QStringLiteral("peer-1"), QStringLiteral("Pablo"));
        sfu.addSyntheticParticipant(QStringLiteral("laura"), QStringLiteral("Laura Méndez"), 660);

        SfuMediaSettings blocked;
        blocked.iceAddresses = {kClientAddress};
        blocked.audioOutput = QStringLiteral("fakesink sync=false async=false");
        blocked.mediaPathTimeoutMs = 20000;
        SfuRoom agent({}, blocked);
        awaitTask(agent.connect(sfu.url(), QStringLiteral("token-agent")));
        if (!reachable) {
            QSignalSpy changed(&agent, &SfuRoom::changed);
            QTRY_VERIFY_WITH_TIMEOUT(agent.mediaUnreachable(), 40000);
            QVERIFY(relayedCamera(agent, QStringLiteral("laura")) == nullptr);
            awaitTask(agent.disconnect());
            return;
        }
        // Pictures arrive, and chat goes both ways with someone on an open network.
        QTRY_VERIFY_WITH_TIMEOUT(relayedCamera(agent, QStringLiteral("laura")), 40000);
        const auto picture = relayedCamera(agent, QStringLiteral("laura"));
        QSignalSpy frames(picture.get(), &kit::sfu::VideoTrack::frameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5, 40000);
        QVERIFY(!agent.mediaUnreachable());

        SfuMediaSettings open;
        open.iceAddresses = {QStringLiteral("127.0.0.1")};
        open.audioOutput = QStringLiteral("fakesink sync=false async=false");
        SfuRoom peer({}, open);
        awaitTask(peer.connect(sfu.url(), QStringLiteral("token-peer")));
        // The peer's own connections are up once it receives the server's participant.
        QTRY_VERIFY_WITH_TIMEOUT(relayedCamera(peer, QStringLiteral("laura")), 40000);
        QSignalSpy toAgent(&agent, &SfuRoom::dataReceived);
        QSignalSpy toPeer(&peer, &SfuRoom::dataReceived);
        awaitTask(peer.publishData("hola"));
        QTRY_COMPARE_WITH_TIMEOUT(toAgent.size(), 1, 20000);
        // The server hands a packet on only once the receiver's channel is open, which may come a little after
        // its media: the agent says it again until the peer has it.
        for (int attempt = 0; attempt < 10 && toPeer.isEmpty(); ++attempt) {
            awaitTask(agent.publishData("hola, Pablo"));
            toPeer.wait(2000);
        }
        QVERIFY(!toPeer.isEmpty());
        QCOMPARE(toPeer.at(0).at(0).toByteArray(), QByteArray("hola, Pablo"));
        awaitTask(peer.disconnect());
        awaitTask(agent.disconnect());
    }
};

int main(int argc, char **argv)
{
    // A network of the test's own, made before any thread exists so that every socket of the process is in it.
    if (geteuid() != 0) {
        relayIsolationProblem = QStringLiteral("a network namespace of the test's own needs root");
    } else if (unshare(CLONE_NEWNET) != 0) {
        relayIsolationProblem = QStringLiteral("no network namespace could be made");
    } else {
        relayNetworkIsolated = std::system("ip link set lo up") == 0;
        relayIsolationProblem = QStringLiteral("the namespace's loopback did not come up");
    }
    QGuiApplication app(argc, argv);
    TestSfuRelay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sfu_relay.moc"
