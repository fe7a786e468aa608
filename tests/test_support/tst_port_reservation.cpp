// The ports handed out to a test's peers: reserved against every other test process for as long as the holder
// runs, and without a descriptor per port, which a test starting many peers would run out of.

#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace tervanis;

namespace {

constexpr auto kHolderVariable = "TERVANIS_PORT_HOLDER";

// The other test process: reserves a block of four ports, prints its first port, and waits until its input closes.
int holdPorts()
{
    const quint16 first = test::findFreePorts(4);
    std::printf("%u\n", unsigned(first));
    std::fflush(stdout);
    char rest[64];
    while (std::fread(rest, 1, sizeof rest, stdin) > 0) {
    }
    return first != 0 ? 0 : 1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

class TestPortReservation : public QObject
{
    Q_OBJECT

private slots:
    void manyReservationsHoldNoDescriptorEach()
    {
        test::findFreePorts(1); // the registry is opened once, on first use
        const int before = openDescriptors();
        QSet<quint16> handedOut;
        for (int block = 0; block < 100; ++block) {
            const quint16 first = test::findFreePorts(4);
            QVERIFY(first != 0);
            for (int i = 0; i < 4; ++i) {
                QVERIFY2(!handedOut.contains(quint16(first + i)),
                    qPrintable(QStringLiteral("port %1 handed out twice").arg(first + i)));
                handedOut.insert(quint16(first + i));
            }
        }
        QCOMPARE(openDescriptors(), before);
    }

    void heldAgainstOtherProcessesUntilTheHolderEnds_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("holder ends") << false;
        QTest::newRow("holder killed") << true;
    }
    void heldAgainstOtherProcessesUntilTheHolderEnds()
    {
        QFETCH(bool, killed);
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kHolderVariable), QStringLiteral("1"));
        holder.setProcessEnvironment(environment);
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testsupport::endWithThisProcess(holder); // should this test fail half-way
        holder.start(QCoreApplication::applicationFilePath(), QStringList {});
        QVERIFY(holder.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() == QProcess::NotRunning, 10000);
        const auto first = quint16(holder.readLine().trimmed().toUInt());
        QVERIFY(first != 0);

        QVERIFY(!test::reservePorts(first, 4));
        QVERIFY(!test::reservePorts(quint16(first + 3), 1));
        QVERIFY(!test::reservePorts(quint16(first - 1), 2));
        // Still the holder's after those refusals.
        QVERIFY(!test::reservePorts(first, 1));

        if (killed) {
            ::kill(pid_t(holder.processId()), SIGKILL);
        } else {
            holder.closeWriteChannel();
        }
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit);
        QVERIFY(test::reservePorts(first, 4));
        // Now this process's own, and handed out no second time within it either.
        QVERIFY(!test::reservePorts(quint16(first + 1), 1));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kHolderVariable)) {
        return holdPorts();
    }
    TestPortReservation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_port_reservation.moc"
