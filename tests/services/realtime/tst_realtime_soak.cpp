#include <QTest>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_service.h"
#include "support/platform_standin.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

using tervanis::AppEnv;
using tervanis::CrashReporter;
using tervanis::RealtimeEvent;
using tervanis::RealtimeService;
using tervanis::testsupport::PlatformStandIn;
using State = RealtimeService::State;

#ifdef __SANITIZE_ADDRESS__
// This test bounds resident memory. AddressSanitizer holds freed memory back in a quarantine, which would count
// here as if the code kept it; without the quarantine the bound measures what it means under the sanitizer too.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

} // namespace

// The channel under churn: the server drops it again and again while events flow.
class TestRealtimeSoak : public QObject
{
    Q_OBJECT

private slots:
    void survivesRepeatedDropsWhileEventsFlow()
    {
        QTemporaryDir home;
        qputenv("APPDATA", home.path().toUtf8());
        CrashReporter::resetForTests();
        PlatformStandIn standIn;
        QVERIFY(standIn.start());
        AppEnv::Settings settings = AppEnv::settings();
        settings.webBaseUrl = standIn.baseUrl().toString();
        AppEnv::overrideSettings(settings);

        RealtimeService::Options options;
        options.caCertificates = standIn.caCertificates();
        options.delayScale = 0.005; // 2 s becomes 10 ms
        RealtimeService service([] { return QStringLiteral("soak"); }, [] {}, options);

        QList<int> received;
        auto subscription = service.events().listen(
            [&](const RealtimeEvent &event) { received << event.payload.value("seq").toInt(); });

        int sequence = 0;
        QTimer pusher;
        QObject::connect(&pusher, &QTimer::timeout, &standIn, [&] {
            standIn.pushJson(QJsonObject {{"type", "soak"}, {"payload", QJsonObject {{"seq", ++sequence}}}});
        });
        pusher.start(2);

        service.connect();
        QVERIFY(QTest::qWaitFor([&] { return service.state() == State::open; }, 10000));
        // Let the first connection's buffers settle before taking the baseline.
        QTRY_VERIFY(received.size() > 20);
        const int descriptorsBefore = openDescriptors();
        const qint64 memoryBefore = residentKiB();

        QRandomGenerator random(20261214);
        constexpr int kDrops = 200;
        for (int drop = 0; drop < kDrops; ++drop) {
            QVERIFY2(
                QTest::qWaitFor([&] { return service.state() == State::open && standIn.webSocketCount() == 1; }, 10000),
                qPrintable(QStringLiteral("not reconnected before drop %1").arg(drop)));
            bool dropped = false;
            QTimer::singleShot(int(random.bounded(25)), &standIn, [&] {
                standIn.dropWebSockets();
                dropped = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return dropped; }, 10000));
        }

        QVERIFY(
            QTest::qWaitFor([&] { return service.state() == State::open && standIn.webSocketCount() == 1; }, 10000));
        const int before = int(received.size());
        QTRY_VERIFY(received.size() > before + 20);
        pusher.stop();

        QCOMPARE(standIn.webSocketHandshakes().size(), kDrops + 1);
        // Events missed while disconnected are gone; none may arrive twice or out of order.
        for (qsizetype i = 1; i < received.size(); ++i) {
            QVERIFY2(received.at(i) > received.at(i - 1),
                qPrintable(QStringLiteral("%1 after %2").arg(received.at(i)).arg(received.at(i - 1))));
        }
        // Released sockets are gone once their deferred deletion ran.
        QTRY_VERIFY2(openDescriptors() <= descriptorsBefore + 2,
            qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(openDescriptors()).arg(descriptorsBefore)));
        const qint64 grown = residentKiB() - memoryBefore;
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
        QVERIFY2(CrashReporter::readRecent().isEmpty(), "lost connections are not logged");

        AppEnv::resetSettings();
    }
};

QTEST_GUILESS_MAIN(TestRealtimeSoak)
#include "tst_realtime_soak.moc"
