#include <algorithm>

#include <QTest>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "services/observability/crash_reporter.h"
#include "services/observability/error_reporter.h"
#include "support/platform_standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;

// Reports as the stand-in receives them, over real HTTPS.
class TestErrorReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<PlatformStandIn> m_standIn;

    void pointReportsAt(const QString &url)
    {
        AppEnv::Settings settings = AppEnv::settings();
        settings.errorReportUrl = url;
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
    }

    QJsonObject lastEvent() const { return m_standIn->lastRequest().json().toObject(); }

private slots:
    void init()
    {
        qputenv("APPDATA", m_home.path().toUtf8());
        CrashReporter::resetForTests();
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        m_standIn->on("POST", "/errors/report").json(QJsonObject{{"id", "ok"}});
        pointReportsAt(m_standIn->baseUrl().toString() + QStringLiteral("/errors/report"));
        sentryClearUser();
    }
    void cleanup()
    {
        CrashReporter::setForwarder({});
        sentryClearUser();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void recordedErrorIsReportedWithSourceAndOptions()
    {
        // initSentry runs the rest of start-up and makes itself the crash log's forwarder.
        QCOMPARE(initSentry([] { return 7; }), 7);
        CrashReporter::logError(QStringLiteral("AuthController"), QStringLiteral("boom"), QStringLiteral("#0 f()"));

        QTRY_COMPARE(m_standIn->requestCount(), 1);
        const StandInRequest request = m_standIn->lastRequest();
        QCOMPARE(request.header("Authorization"), QByteArray());
        const QJsonObject event = lastEvent();
        QCOMPARE(event.value("tags").toObject().value("source").toString(), QStringLiteral("AuthController"));
        QCOMPARE(event.value("release").toString(), AppEnv::settings().release);
        QCOMPARE(event.value("environment").toString(), QStringLiteral("production"));
        QVERIFY(!event.contains("user"));
        const QJsonObject exception = event.value("exception").toObject().value("values").toArray().at(0).toObject();
        QCOMPARE(exception.value("value").toString(), QStringLiteral("boom"));
        QCOMPARE(exception.value("stacktrace").toObject().value("raw").toString(), QStringLiteral("#0 f()"));
    }

    void userIdentity_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QJsonObject>("expectedData");
        QTest::newRow("extension and tenant") << "1001" << "t-9" << QJsonObject{{"ext", "1001"}, {"tenant", "t-9"}};
        QTest::newRow("no extension: tenant only") << QString() << "t-9" << QJsonObject{{"tenant", "t-9"}};
        QTest::newRow("empty extension: tenant only") << "" << "t-9" << QJsonObject{{"tenant", "t-9"}};
        QTest::newRow("neither") << "" << "" << QJsonObject{};
    }
    void userIdentity()
    {
        QFETCH(QString, ext);
        QFETCH(QString, tenant);
        QFETCH(QJsonObject, expectedData);

        sentryIdentify(ext, tenant, QStringLiteral("u-7"));
        sentryCapture(QStringLiteral("boom"), {}, QStringLiteral("zone"));
        QTRY_COMPARE(m_standIn->requestCount(), 1);
        const QJsonObject user = lastEvent().value("user").toObject();
        QCOMPARE(user.value("id").toString(), QStringLiteral("u-7"));
        QCOMPARE(user.value("data").toObject(), expectedData);

        // After logout reports carry no user.
        sentryClearUser();
        sentryCapture(QStringLiteral("boom"), {}, QStringLiteral("zone"));
        QTRY_COMPARE(m_standIn->requestCount(), 2);
        QVERIFY(!lastEvent().contains("user"));
    }

    void everyTextIsRedactedBeforeSending_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stack");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept");
        QTest::newRow("token in a URL of the error")
            << "GET https://h/x?a=1&token=s3cr3t&b=2 failed" << "" << "s3cr3t" << "?a=1&token=<redactado>&b=2";
        QTest::newRow("bearer header in the error")
            << "Authorization: Bearer eyJhbGc.iOi-J9_x+/abc== rejected" << "" << "eyJhbGc" << "Bearer <redactado>";
        QTest::newRow("refresh token in the stack")
            << "boom" << "#1 call(https://h/r?refresh_token=rt-42#frag)" << "rt-42" << "refresh_token=<redactado>#frag";
        QTest::newRow("user id carrying a secret") << "boom" << "" << "" << "";
    }
    void everyTextIsRedactedBeforeSending()
    {
        QFETCH(QString, error);
        QFETCH(QString, stack);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        if (secret.isEmpty()) {
            // Identity texts go through the same scrub as the error itself.
            sentryIdentify(QStringLiteral("?api_key=k-77"), QStringLiteral("Bearer tt-88"), QStringLiteral("u"));
            secret = QStringLiteral("k-77");
        }

        sentryCapture(error, stack, QStringLiteral("zone"));

        QTRY_COMPARE(m_standIn->requestCount(), 1);
        const QString body = QString::fromUtf8(m_standIn->lastRequest().body);
        QVERIFY2(!body.contains(secret), qPrintable(body));
        QVERIFY(!body.contains(QStringLiteral("tt-88")));
        if (!kept.isEmpty()) {
            QVERIFY2(body.contains(kept), qPrintable(body));
        }
    }

    void scrubReachesMessageBreadcrumbsAndRequestData()
    {
        const QJsonObject event{
            {"message", "open ?access_token=m1"},
            {"breadcrumbs", QJsonArray{QJsonObject{{"message", "GET /x?token=b1"}, {"level", 2}}}},
            {"request", QJsonObject{{"headers", QJsonObject{{"Authorization", "Bearer r1=="}}}}},
            {"count", 3},
        };
        const QJsonObject scrubbed = scrubErrorEvent(event);
        const QString text = QString::fromUtf8(QJsonDocument(scrubbed).toJson(QJsonDocument::Compact));
        for (const char *secret : {"m1", "b1", "r1"}) {
            QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        }
        QCOMPARE(scrubbed.value("count").toInt(), 3);
        QCOMPARE(scrubbed.value("breadcrumbs").toArray().at(0).toObject().value("level").toInt(), 2);
        QCOMPARE(scrubbed.value("message").toString(), QStringLiteral("open ?access_token=<redactado>"));
    }

    void failureToSendNeverSurfaces_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("endpoint answers 500") << "status";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("nothing listening") << "closed";
        QTest::newRow("no endpoint configured") << "empty";
    }
    void failureToSendNeverSurfaces()
    {
        QFETCH(QString, how);
        if (how == "status") {
            m_standIn->on("POST", "/errors/report").status(500).json(QJsonObject{});
        } else if (how == "drop") {
            m_standIn->on("POST", "/errors/report").drop();
        } else if (how == "closed") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            pointReportsAt(QStringLiteral("https://127.0.0.1:%1/errors/report").arg(port));
        } else {
            pointReportsAt(QString());
        }
        initSentry([] { return 0; });

        CrashReporter::logError(QStringLiteral("zone"), QStringLiteral("first"));
        CrashReporter::logError(QStringLiteral("zone"), QStringLiteral("second"));
        QTest::qWait(0);

        // Reporting goes on afterwards, and the crash log has both blocks.
        pointReportsAt(m_standIn->baseUrl().toString() + QStringLiteral("/errors/report"));
        m_standIn->clearRoutes();
        m_standIn->on("POST", "/errors/report").json(QJsonObject{});
        m_standIn->clearRequests();
        CrashReporter::logError(QStringLiteral("zone"), QStringLiteral("third"));
        // Any request: a retry of an earlier report may still reach the stand-in after this one.
        const auto thirdSent = [this] {
            const auto sent = m_standIn->requests();
            return std::any_of(sent.begin(), sent.end(), [](const auto &request) { return request.body.contains("third"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(thirdSent(), 15000);
        const QString log = CrashReporter::readRecent();
        QVERIFY(log.contains(QStringLiteral("(zone) first")));
        QVERIFY(log.contains(QStringLiteral("(zone) second")));
    }
};

QTEST_MAIN(TestErrorReporter)
#include "tst_error_reporter.moc"
