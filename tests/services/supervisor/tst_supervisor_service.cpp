#include <QTest>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "services/supervisor/supervisor_service.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonObject>
#include <QTcpServer>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

// Lets the enum be a column type in the QtTest data table; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(tervanis::SpyMode)

namespace {

QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

class TestSupervisorService : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<kit::ProviderContainer> m_container;

    // Copies the current settings and changes just the address and the extra CA file, so m_standIn
    // must already exist. The container is created after the override, so its providers are first
    // read with the new settings. A container already in use is to be disposed of by the caller
    // beforehand.
    void pointAt(const QString &apiBaseUrl)
    {
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = apiBaseUrl;
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_container = std::make_unique<kit::ProviderContainer>();
    }
    testsupport::TaskOutcome<bool> spy(SpyMode mode)
    {
        // Held in a local so that the service stays alive until the wait is over.
        const auto service = m_container->read(supervisorServiceProvider);
        return waitForTask(completed(service->spy(mode, QStringLiteral("2001"), QStringLiteral("1050"))));
    }

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        pointAt(m_standIn->apiBaseUrl().toString());
    }
    void cleanup()
    {
        // The container goes before the server its client talks to, and the settings are restored
        // last.
        m_container->dispose();
        m_container.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    // At most one flag is true: listening is expressed by both being false, not by a field of its
    // own.
    void requestBodyPerMode_data()
    {
        QTest::addColumn<SpyMode>("mode");
        QTest::addColumn<bool>("whisper");
        QTest::addColumn<bool>("barge");
        QTest::newRow("listen") << SpyMode::listen << false << false;
        QTest::newRow("whisper") << SpyMode::whisper << true << false;
        QTest::newRow("barge") << SpyMode::barge << false << true;
    }
    void requestBodyPerMode()
    {
        QFETCH(SpyMode, mode);
        QFETCH(bool, whisper);
        QFETCH(bool, barge);
        // The additional "ignored" field checks that unknown members in the reply do not make the
        // call fail.
        m_standIn->on("POST", "/api/v1/pbx/ami/spy").json(QJsonObject {{"ok", true}, {"ignored", "yes"}});
        // Set before spy() first reads the service, so the token is in place when the request is
        // built.
        m_container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-sup")));

        const auto outcome = spy(mode);
        QVERIFY(!outcome.error);
        QCOMPARE(m_standIn->requests().size(), 1);
        const auto request = m_standIn->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-sup"));
        const QJsonObject expected {
            {"spy_extension", "2001"}, {"target_extension", "1050"}, {"whisper", whisper}, {"barge", barge}};
        // Comparing the whole object makes an extra field fail as well as a missing one.
        QCOMPARE(request.json().toObject(), expected);
    }

    void forbiddenIsReportedOnce()
    {
        m_standIn->on("POST", "/api/v1/pbx/ami/spy").status(403).json(QJsonObject {{"message", "no"}});
        const auto outcome = spy(SpyMode::barge);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.errorAs<AppFailure>()->kind(), FailureKind::forbidden);
        QCOMPARE(m_standIn->requests().size(), 1);
    }

    // A repeated request would raise the count to 2. Only the type of the failure is checked here,
    // not its kind.
    void serverErrorIsNotRetried()
    {
        m_standIn->on("POST", "/api/v1/pbx/ami/spy").status(503).json(QJsonObject {});
        const auto outcome = spy(SpyMode::listen);
        QVERIFY(outcome.errorAs<AppFailure>());
        QCOMPARE(m_standIn->requests().size(), 1);
    }

    void refusedConnectionIsNetwork()
    {
        // Listening without a port number lets the system pick a free one. Once the probe is
        // closed nothing listens there, so the connection is refused at once instead of timing
        // out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 freePort = probe.serverPort();
        probe.close();
        // pointAt() replaces the container made by init(), so that one is disposed of first.
        m_container->dispose();
        pointAt(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(freePort));

        const auto outcome = spy(SpyMode::whisper);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.errorAs<AppFailure>()->kind(), FailureKind::network);
    }
};

QTEST_MAIN(TestSupervisorService)
#include "tst_supervisor_service.moc"
