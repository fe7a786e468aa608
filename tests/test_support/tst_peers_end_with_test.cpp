// The peers a test starts (the demo stack: stand-in, PBX and parties; a registrar and far ends on a call) end
// when the test process ends, however it ends: a test process started here starts them, is killed, and its
// peers' processes and ports must go too.

#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"
#include "support/sip/sip_testbed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace tervanis;

namespace {

constexpr auto kPeersChildVariable = "TERVANIS_PEERS_CHILD";

// --- The test process that is killed ---

// Prints the ports its peers hold, the folders it leaves (being killed, it removes nothing) and "ready", then waits
// to be killed.
int holdPeers(const QString &what)
{
    const rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore); // SIGABRT would leave a core file otherwise
    QList<quint16> ports;
    QStringList folders;
    QProcess stack;
    QTemporaryDir dir;
    std::unique_ptr<test::SipTestbed> bed;
    std::unique_ptr<test::BaresipPeer> bob;
    std::unique_ptr<test::BaresipPeer> carol;
    if (what == u"demo") {
        const quint16 port = test::findFreePorts(1);
        const quint16 sipPorts = test::findFreePorts(4);
        QString output;
        if (!testsupport::startDemoStack(stack,
                testsupport::demoStackEnvironment(sipPorts, dir.filePath(QStringLiteral("demo-sip"))), port,
                testsupport::PlatformStandIn::defaultTlsDirectory(), output)) {
            std::fprintf(stderr, "the demo stack did not come up:\n%s\n", qPrintable(output));
            return 1;
        }
        ports = {port, sipPorts, quint16(sipPorts + 1), quint16(sipPorts + 2), quint16(sipPorts + 3)};
        folders = {dir.path()};
    } else {
        // A registrar and two far ends on a call: the case that kept a party busy after its test aborted.
        bed = std::make_unique<test::SipTestbed>();
        QString error;
        if (!bed->startRegistrar(&error) || !(bob = bed->startFarEnd(QStringLiteral("bob"), 440, true, &error))
            || !(carol = bed->startFarEnd(QStringLiteral("carol"), 600, false, &error))) {
            std::fprintf(stderr, "the SIP peers did not come up: %s\n", qPrintable(error));
            return 1;
        }
        carol->command(QStringLiteral("dial"), bed->udpUri(QStringLiteral("bob")));
        if (!bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 20000)) {
            std::fprintf(stderr, "the call did not come up\n");
            return 1;
        }
        ports = {bed->kamailio().udpPort(), bed->kamailio().tlsPort()};
        folders = {dir.path(), bed->path()};
    }
    std::printf("ports");
    for (const quint16 port : std::as_const(ports)) {
        std::printf(" %u", unsigned(port));
    }
    std::printf("\nfolders %s\nready\n", qPrintable(folders.join(QLatin1Char(' '))));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// --- The test ---

struct PeerProcessId
{
    qint64 pid = 0;
    QByteArray startTime; // tells the process from a later one given the same id
};

// The fields of /proc/<pid>/stat after the command (which may hold spaces): state, ppid, ..., starttime.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// Every process below root, root left out.
QList<PeerProcessId> descendantsOf(qint64 root)
{
    QList<qint64> tree {root};
    QList<PeerProcessId> found;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            const QList<QByteArray> fields = numeric ? statFields(pid) : QList<QByteArray>();
            if (fields.size() > 19 && !tree.contains(pid) && tree.contains(fields.at(1).toLongLong())) {
                tree.append(pid);
                found.append({pid, fields.at(19)});
                grew = true;
            }
        }
    }
    return found;
}

// Gone, or a zombie nobody has reaped yet (an orphan waits for whoever adopted it).
bool isGone(const PeerProcessId &process)
{
    const QList<QByteArray> fields = statFields(process.pid);
    return fields.size() <= 19 || fields.at(19) != process.startTime || fields.at(0) == "Z";
}

bool isPortFree(quint16 port)
{
    QUdpSocket udp;
    QTcpServer tcp;
    return udp.bind(QHostAddress::LocalHost, port) && tcp.listen(QHostAddress::LocalHost, port);
}

// Those of processes still running, by id and name.
QString stillRunning(const QList<PeerProcessId> &processes)
{
    QStringList lines;
    for (const PeerProcessId &process : processes) {
        if (isGone(process)) {
            continue;
        }
        QFile command(QStringLiteral("/proc/%1/comm").arg(process.pid));
        const QByteArray name = command.open(QIODevice::ReadOnly) ? command.readAll().trimmed() : QByteArray();
        lines << QStringLiteral("%1 %2").arg(process.pid).arg(QString::fromLocal8Bit(name));
    }
    return lines.join(QStringLiteral(", "));
}

} // namespace

class TestPeersEndWithTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QStringList missing = testsupport::DemoSipStack::missingPrograms();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        }
    }

    void peersEndWithTheirTestProcess_data()
    {
        QTest::addColumn<QString>("peers");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("fewestProcesses");
        // The stand-in, kamailio (with workers) and four parties; kamailio and two parties on a call.
        QTest::newRow("demo stack, killed") << "demo" << SIGKILL << 7;
        QTest::newRow("demo stack, aborted") << "demo" << SIGABRT << 7;
        QTest::newRow("call, killed") << "call" << SIGKILL << 4;
        QTest::newRow("call, aborted") << "call" << SIGABRT << 4;
    }

    void peersEndWithTheirTestProcess()
    {
        QFETCH(QString, peers);
        QFETCH(int, signal);
        QFETCH(int, fewestProcesses);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPeersChildVariable), peers);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testsupport::endWithThisProcess(child); // should this test fail half-way
        child.start(QCoreApplication::applicationFilePath(), QStringList {});
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += child.readAllStandardOutput();
                return said.contains("ready\n") || child.state() == QProcess::NotRunning;
            },
            120000));
        QVERIFY2(said.contains("ready\n"), said.constData());
        QList<quint16> ports;
        for (const QByteArray &port : said.mid(said.indexOf("ports ") + 6).split('\n').first().split(' ')) {
            ports.append(quint16(port.toUInt()));
        }
        QVERIFY(!ports.contains(0));
        for (const quint16 port : std::as_const(ports)) {
            QVERIFY2(!isPortFree(port), qPrintable(QStringLiteral("port %1 is not held").arg(port)));
        }
        const QList<PeerProcessId> started = descendantsOf(child.processId());
        QVERIFY2(started.size() >= fewestProcesses, qPrintable(stillRunning(started)));

        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QTRY_VERIFY2_WITH_TIMEOUT(std::all_of(started.cbegin(), started.cend(), isGone),
            qPrintable(QStringLiteral("still running: ") + stillRunning(started)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(ports.cbegin(), ports.cend(), isPortFree), 10000);
        for (const QByteArray &folder : said.mid(said.indexOf("folders ") + 8).split('\n').first().split(' ')) {
            const QString path = QString::fromLocal8Bit(folder);
            if (path.startsWith(QDir::tempPath() + QLatin1Char('/'))) { // never anything else
                QDir(path).removeRecursively();
            }
        }
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kPeersChildVariable)) {
        QCoreApplication app(argc, argv);
        return holdPeers(qEnvironmentVariable(kPeersChildVariable));
    }
    QCoreApplication app(argc, argv);
    TestPeersEndWithTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_peers_end_with_test.moc"
