#include "support/sip/native_call_fixture.h"
#include "support/sip/peer_process.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/tone_analysis.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <thread>

using namespace tervanis::test;

namespace {

constexpr int kOurTone = 440;
constexpr int kFarTone = 1000;
constexpr int kBytesPerSecond = 8000 * 2;

bool runIp(const QStringList &arguments, QString *error = nullptr)
{
    QProcess ip;
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start(QStringLiteral("ip"), arguments);
    const bool ok = ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    if (!ok && error) {
        *error = QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(ip.readAll()));
    }
    return ok;
}

// The client's side of the network: a namespace of its own joined to ours by a veth pair on a private /24. Only
// the two ends of that pair carry traffic. Removed again when this goes away, also after a failed test.
class ClientNetwork
{
public:
    ~ClientNetwork() { remove(); }

    bool create(QString *error)
    {
        removeStale();
        const qint64 pid = QCoreApplication::applicationPid();
        m_name = QStringLiteral("tvn-roam-%1").arg(pid);
        m_hostEnd = QStringLiteral("tvr%1h").arg(pid % 1000000);
        m_clientEnd = QStringLiteral("tvr%1c").arg(pid % 1000000);
        m_prefix = QStringLiteral("10.200.%1.").arg(100 + pid % 100);
        if (!runIp({QStringLiteral("netns"), QStringLiteral("add"), m_name}, error)) {
            return false;
        }
        m_created = true;
        const QString ns = m_name;
        return runIp({QStringLiteral("link"), QStringLiteral("add"), m_hostEnd, QStringLiteral("type"),
                         QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), m_clientEnd,
                         QStringLiteral("netns"), ns},
                   error)
            && runIp({QStringLiteral("addr"), QStringLiteral("add"), hostAddress() + QStringLiteral("/24"),
                         QStringLiteral("dev"), m_hostEnd},
                error)
            && runIp({QStringLiteral("link"), QStringLiteral("set"), m_hostEnd, QStringLiteral("up")}, error)
            && runIp({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                         QStringLiteral("up")},
                error)
            && runIp({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"),
                         clientAddress(2) + QStringLiteral("/24"), QStringLiteral("dev"), m_clientEnd},
                error)
            && runIp({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), m_clientEnd,
                         QStringLiteral("up")},
                error);
    }

    // Takes the client's address away and gives it a new one, as a change of network does. (In this order: the
    // kernel drops the secondary addresses of a subnet together with its primary one.)
    bool moveClient(int fromHost, int toHost, QString *error)
    {
        return runIp({QStringLiteral("-n"), m_name, QStringLiteral("addr"), QStringLiteral("del"),
                         clientAddress(fromHost) + QStringLiteral("/24"), QStringLiteral("dev"), m_clientEnd},
                   error)
            && runIp({QStringLiteral("-n"), m_name, QStringLiteral("addr"), QStringLiteral("add"),
                         clientAddress(toHost) + QStringLiteral("/24"), QStringLiteral("dev"), m_clientEnd},
                error);
    }

    void remove()
    {
        if (!m_created) {
            return;
        }
        m_created = false;
        (void)runIp({QStringLiteral("netns"), QStringLiteral("del"), m_name}); // takes the pair with it
        (void)runIp({QStringLiteral("link"), QStringLiteral("del"), m_hostEnd});
    }

    // Runs fn on a thread that lives in the client's namespace: threads it starts (the library's SIP thread) stay
    // there.
    bool runInside(const std::function<void()> &fn)
    {
        const int fd = ::open(("/run/netns/" + m_name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        bool entered = false;
        std::thread([&] {
            entered = setns(fd, CLONE_NEWNET) == 0;
            if (entered) {
                fn();
            }
        }).join();
        ::close(fd);
        return entered;
    }

    QString hostAddress() const { return m_prefix + QLatin1Char('1'); }
    QString clientAddress(int host) const { return m_prefix + QString::number(host); }

private:
    // Namespaces left by runs that were killed before they could clean up.
    static void removeStale()
    {
        QProcess list;
        list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        if (!list.waitForFinished(5000)) {
            return;
        }
        for (const QString &line : QString::fromLocal8Bit(list.readAll()).split(QLatin1Char('\n'))) {
            const QString name = line.section(QLatin1Char(' '), 0, 0);
            if (!name.startsWith(QStringLiteral("tvn-roam-"))) {
                continue;
            }
            const qint64 pid = name.mid(9).toLongLong();
            if (pid > 0 && ::kill(pid_t(pid), 0) != 0) {
                (void)runIp({QStringLiteral("netns"), QStringLiteral("del"), name});
            }
        }
    }

    QString m_name;
    QString m_hostEnd;
    QString m_clientEnd;
    QString m_prefix;
    bool m_created = false;
};

} // namespace

// A client whose address changes under it (new Wi-Fi, VPN, DHCP renewal): the library notices, registers again
// from the new address and places calls from it, with media bound there.
class TestNativeRoamingCalls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
            QSKIP("needs root and iproute2 to make a network namespace");
        }
        QString error;
        if (!m_network.create(&error)) {
            m_network.remove();
            QSKIP(qPrintable(QStringLiteral("cannot make a network namespace here (no CAP_NET_ADMIN?): ") + error));
        }
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (m_lib) {
            m_lib->shutdown();
        }
        m_network.remove();
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            if (m_bob) {
                qWarning().noquote() << "baresip log:\n" << m_bob->log().right(6000);
            }
            if (m_bed) {
                qWarning().noquote() << "kamailio log:\n" << m_bed->kamailio().log().right(6000);
            }
        }
        if (m_lib) {
            m_lib->shutdown();
        }
        m_bob.reset();
        m_bed.reset();
    }

    void reregistersFromTheNewAddressAndCallsFromThere()
    {
        m_bed = std::make_unique<SipTestbed>();
        const quint16 ports = findFreePorts(2);
        KamailioOptions &options = m_bed->options();
        options.udpPort = ports;
        options.tlsPort = ports + 1;
        options.extraGlobals = QStringLiteral("listen=tls:%1:%2\n").arg(m_network.hostAddress()).arg(ports + 1);
        m_bed->addCertificateName(QStringLiteral("IP:") + m_network.hostAddress());
        m_bed->setFarEndAddress(m_network.hostAddress());
        QString error;
        QVERIFY2(m_bed->startRegistrar(&error), qPrintable(error));
        m_bob = m_bed->startFarEnd(QStringLiteral("bob"), kFarTone, true, &error);
        QVERIFY2(m_bob, qPrintable(error));

        const QString heard = m_bed->path() + QStringLiteral("/heard.raw");
        qputenv("PJW_CA_FILE", m_bed->caFile().toUtf8());
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:") + QByteArray::number(kOurTone));
        qputenv("PJW_AUDIO_SINK", "file:" + heard.toUtf8());
        m_lib->shutdown();
        QCOMPARE(m_lib->startWithEvents(), 0); // hands over our post function, then starts here...
        m_lib->shutdown();
        int32_t started = -1;
        QVERIFY(m_network.runInside([&] { started = m_lib->init(); })); // ...and again inside the namespace
        QCOMPARE(started, 0);
        m_lib->clearEvents();

        const QString domain = QStringLiteral("%1:%2").arg(m_network.hostAddress()).arg(ports + 1);
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), domain);
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), 2, 15000);

        const int first = m_lib->call(QStringLiteral("bob"));
        QVERIFY(first >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, first, kConfirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        QVERIFY(m_bob->log().contains(m_network.clientAddress(2)));
        // A moment of conversation first (the far end names its recordings by the second a call starts).
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() >= 3 * kBytesPerSecond / 2, 10000);

        m_lib->clearEvents();
        QVERIFY2(m_network.moveClient(2, 3, &error), qPrintable(error));
        // The call on the old address cannot carry audio any more: it ends rather than linger silent.
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, first, kDisconnected), 10000);
        // Registered again well within the first retry interval.
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(1, -1, 1), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), 2, 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 10000));

        const qint64 before = QFileInfo(heard).size();
        const QStringList earlierRecordings = m_bob->recordings(QStringLiteral("dec"));
        const int second = m_lib->call(QStringLiteral("bob"));
        QVERIFY(second >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, second, kConfirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000, 2));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() - before >= 3 * kBytesPerSecond, 15000);
        QCOMPARE(m_lib->hangup(second), 0);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, 2));

        // The new call's signalling and media came from the new address, and audio went both ways.
        const QString bobLog = m_bob->log();
        QVERIFY2(bobLog.contains(m_network.clientAddress(3)), "the far end never saw the new address");
        const QVector<qint16> samples = readRawSamples(heard).mid(int(before / 2));
        QVERIFY2(toneShare(sliceSeconds(samples, 1.0, 2.5), kFarTone) > 0.5, "far end not heard after the move");
        QVector<qint16> bobHeard;
        const bool recorded = QTest::qWaitFor(
            [&] {
                for (const QString &recording : m_bob->recordings(QStringLiteral("dec"))) {
                    if (!earlierRecordings.contains(recording)) {
                        bobHeard = readWavSamples(recording);
                    }
                }
                return !bobHeard.isEmpty();
            },
            10000);
        QVERIFY2(recorded, qPrintable(m_bob->recordings(QStringLiteral("dec")).join(QLatin1Char(' '))));
        QVERIFY2(toneShare(sliceSeconds(bobHeard, 1.0, 2.0), kOurTone) > 0.5, "we were not heard after the move");
    }

private:
    ClientNetwork m_network;
    PjwLibrary *m_lib = nullptr;
    std::unique_ptr<SipTestbed> m_bed;
    std::unique_ptr<BaresipPeer> m_bob;
};

QTEST_GUILESS_MAIN(TestNativeRoamingCalls)
#include "tst_native_roaming_calls.moc"
