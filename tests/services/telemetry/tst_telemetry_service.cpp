#include <QTest>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/telemetry/telemetry_service.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QRegularExpression>
#include <QTcpServer>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::waitForTask;

namespace {
const QString kKey = QStringLiteral("tervanis.device_id");
// Lower case only, a 4 as the version digit and 8, 9, a or b as the variant digit. Anchored at
// both ends, so an id in braces, as QUuid writes by default, does not match.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Gives a task without a result the value true, so that waitForTask can tell an ended task from
// one that timed out. An exception passes through co_await unchanged.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The error a task without a result ended with, or null.
std::exception_ptr errorOf(QCoro::Task<> task)
{
    // A thrown error is returned as it is, and a value means the task ended. Neither means the
    // wait gave up; that becomes an error too, so a hang fails the callers that expect null.
    const auto outcome = waitForTask(finished(std::move(task)));
    return outcome.error ? outcome.error : (outcome.value ? nullptr : std::make_exception_ptr(std::runtime_error("timeout")));
}
} // namespace

// Check-ins through the shared client against the stand-in, with an in-memory secure store.
class TestTelemetryService : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<kit::ProviderContainer> m_container;
    // The object init hands to setAppSecureStore, so a test can seed, read or break the store the
    // service works on.
    std::shared_ptr<kit::MemorySecureStore> m_store;

    // Read on demand, so a test can set its token, store entry or settings before the service is
    // first asked for.
    TelemetryService &service() { return *m_container->read(telemetryServiceProvider); }

    QList<QJsonObject> checkins() const
    {
        QList<QJsonObject> out;
        for (const StandInRequest &r : m_standIn->requests()) {
            if (r.path == QStringLiteral("/api/v1/telemetry/checkin")) {
                out.append(r.json().toObject());
            }
        }
        return out;
    }

    // QVERIFY returns only from this helper: a failure is recorded, but the calling test goes on
    // to its next line.
    void reportSession() { QVERIFY(!errorOf(service().reportSession())); }

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        m_standIn->on("POST", "/api/v1/telemetry/checkin").json(QJsonObject{{"ok", true}});
        // Changes only the address and the extra CA file; the other settings stay as they were.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
        m_container = std::make_unique<kit::ProviderContainer>();
    }
    void cleanup()
    {
        m_container->dispose();
        m_container.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void installThenHeartbeat()
    {
        m_container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-1")));
        reportSession();
        reportSession();

        const QList<QJsonObject> sent = checkins();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].value("event").toString(), QStringLiteral("install"));
        QCOMPARE(sent[1].value("event").toString(), QStringLiteral("heartbeat"));
        const QString id = sent[0].value("device_id").toString();
        QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
        // The second report must find the id the first one stored; a newly drawn id would make one
        // device look like two.
        QCOMPARE(sent[1].value("device_id").toString(), id);
        QCOMPARE(m_store->entries().value(kKey), id);

        const QJsonObject body = sent[1];
        // The six are event, device_id, os, os_version, app_version and hostname; a field added to
        // the body fails here.
        QCOMPARE(body.keys().size(), 6);
        QCOMPARE(body.value("os").toString(), QStringLiteral("linux"));
        QVERIFY(!body.value("os_version").toString().isEmpty());
        QVERIFY(!body.value("app_version").toString().isEmpty());
        // May be empty, unlike the two versions above, but must be present: a missing key reads as
        // undefined, which is no string.
        QVERIFY(body.value("hostname").isString());
        for (const QString &key : body.keys()) {
            QVERIFY2(body.value(key).isString(), qPrintable(key));
        }
        // Through the shared client: the bearer token of the moment.
        QCOMPARE(m_standIn->lastRequest().header("Authorization"), QByteArray("Bearer tok-1"));
    }

    void storedId_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedEvent");
        QTest::addColumn<QString>("expectedId"); // empty: a new version-4 id
        // A stored id need not be a UUID to be kept.
        QTest::newRow("kept as stored") << "abc-123" << "heartbeat" << "abc-123";
        QTest::newRow("surrounding spaces trimmed") << "  abc-123 \n" << "heartbeat" << "abc-123";
        QTest::newRow("only spaces replaced") << "   " << "install" << "";
        QTest::newRow("empty replaced") << "" << "install" << "";
    }
    void storedId()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expectedEvent);
        QFETCH(QString, expectedId);
        // Seeds the empty row as well, so that row tests an entry that is present but empty, not a
        // missing one.
        m_store->setEntry(kKey, stored);

        reportSession();

        const QList<QJsonObject> sent = checkins();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("event").toString(), expectedEvent);
        const QString id = sent[0].value("device_id").toString();
        if (expectedId.isEmpty()) {
            QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
            // The replacement must also be written back, or the next check-in would be an install
            // again.
            QCOMPARE(m_store->entries().value(kKey), id);
        } else {
            QCOMPARE(id, expectedId);
        }
    }

    void updateDismissedHasEightKeys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("both versions") << "1.0.50" << "1.0.51";
        // An unknown version must still be sent as an empty string. The key count catches its
        // absence, since a missing key also reads as empty text.
        QTest::newRow("running version unknown") << "" << "1.0.51";
    }
    void updateDismissedHasEightKeys()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QVERIFY(!errorOf(service().reportUpdateDismissed(from, to)));

        const QList<QJsonObject> sent = checkins();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].keys().size(), 8);
        QCOMPARE(sent[0].value("event").toString(), QStringLiteral("update_dismissed"));
        QCOMPARE(sent[0].value("from_version").toString(), from);
        QCOMPARE(sent[0].value("to_version").toString(), to);
    }

    void generatedIdsAreVersion4()
    {
        // A fresh store each time: every check-in is an install with a newly drawn id.
        for (int i = 0; i < 10; ++i) {
            // The container stays the same, so an id remembered outside the store would show up as
            // a heartbeat or a repeated id.
            setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
            reportSession();
        }
        QSet<QString> seen;
        for (const QJsonObject &body : checkins()) {
            QCOMPARE(body.value("event").toString(), QStringLiteral("install"));
            const QString id = body.value("device_id").toString();
            QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 10);
    }

    void failuresAreSilent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expectedRequests");
        // Two reports are made below, one request each; a repeated POST would raise the count.
        QTest::newRow("backend answers 503") << "status" << 2;
        // Qt's HTTP layer itself resends a request whose connection closed before any answer; not counted.
        QTest::newRow("connection dropped") << "drop" << -1;
        QTest::newRow("backend unreachable") << "closed" << 0;
    }
    void failuresAreSilent()
    {
        QFETCH(QString, how);
        QFETCH(int, expectedRequests);
        if (how == "status") {
            m_standIn->on("POST", "/api/v1/telemetry/checkin").status(503).json(QJsonObject{});
        } else if (how == "drop") {
            m_standIn->on("POST", "/api/v1/telemetry/checkin").drop();
        } else {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            AppEnv::Settings settings = AppEnv::settings();
            settings.apiBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port);
            AppEnv::overrideSettings(settings);
        }

        QVERIFY(!errorOf(service().reportSession()));
        QVERIFY(!errorOf(service().reportUpdateDismissed(QString(), QStringLiteral("2"))));
        // A POST is never repeated by our retries.
        if (expectedRequests >= 0) {
            QCOMPARE(checkins().size(), expectedRequests);
        }
    }

    void unwritableIdSendsNothing()
    {
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        QVERIFY(!errorOf(service().reportSession()));
        QVERIFY(checkins().isEmpty());
        // The function underneath does pass the store's failure on; it is the service's report
        // that keeps it from the caller.
        QVERIFY(waitForTask(loadOrCreateDeviceId()).errorAs<kit::SecureStoreFailure>());

        // The next check-in creates an id and counts as an install again.
        m_store->setFailure(std::nullopt);
        reportSession();
        QCOMPARE(checkins().size(), 1);
        QCOMPARE(checkins()[0].value("event").toString(), QStringLiteral("install"));
    }
};

// Supplies main with the application object that sockets and the event loop need. The moc include
// after it is required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTelemetryService)
#include "tst_telemetry_service.moc"
