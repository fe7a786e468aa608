#include <QTest>
#include <QTimer>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/http_error_mapping.h"
#include "core/network/retry_interceptor.h"
#include "kit/http/http_client.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpServer>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRoute;
using tervanis::testsupport::waitForTask;

Q_DECLARE_METATYPE(tervanis::FailureKind)

enum class ClientGone { never, whileTheRetryWaits, whileTheAnswerIsAwaited };
Q_DECLARE_METATYPE(ClientGone)

namespace {

// Answers the first send with a 503 of its own, as the platform would; later sends go out.
class FirstAnswer503 : public kit::HttpInterceptor
{
public:
    QCoro::Task<kit::HttpStep> onRequest(kit::HttpRequest request) override
    {
        if (m_answered) {
            co_return kit::HttpStep::next(std::move(request));
        }
        m_answered = true;
        kit::HttpResponse response;
        response.statusCode = 503;
        response.request = request;
        co_return kit::HttpStep::reject(
            kit::HttpError(kit::HttpErrorType::badResponse, QStringLiteral("HTTP 503"), request, response), true);
    }

private:
    bool m_answered = false;
};

} // namespace

// The shared client as the application builds it, pointed at the stand-in.
class TestApiClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<kit::ProviderContainer> m_container;

    kit::HttpClient &client() { return *m_container->read(httpClientProvider); }

    std::optional<AppFailure> failureOf(QCoro::Task<kit::HttpResponse> task)
    {
        auto outcome = waitForTask(std::move(task));
        if (!outcome.error) {
            return std::nullopt;
        }
        return mapHttpError(outcome.error);
    }

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_container = std::make_unique<kit::ProviderContainer>();
    }
    void cleanup()
    {
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void baseOptionsAndBearer()
    {
        m_standIn->on("GET", "/api/v1/me").json(QJsonObject{{"ok", true}});

        QVERIFY(!waitForTask(client().get("/me")).error);
        QVERIFY(m_standIn->lastRequest().header("Authorization").isEmpty());
        QCOMPARE(m_standIn->lastRequest().header("Accept"), QByteArray("application/json"));

        m_container->set(accessTokenProvider, std::optional<QString>(QString()));
        QVERIFY(!waitForTask(client().get("/me")).error);
        QVERIFY(m_standIn->lastRequest().header("Authorization").isEmpty()); // empty token sends none

        m_container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-1")));
        QVERIFY(!waitForTask(client().get("/me")).error);
        QCOMPARE(m_standIn->lastRequest().header("Authorization"), QByteArray("Bearer tok-1"));

        // The client is never rebuilt; a new token applies to the next request.
        kit::HttpClient *before = &client();
        m_container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-2")));
        QCOMPARE(&client(), before);
        QVERIFY(!waitForTask(client().get("/me")).error);
        QCOMPARE(m_standIn->lastRequest().header("Authorization"), QByteArray("Bearer tok-2"));
    }

    void failureKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("400 unknown") << 400 << FailureKind::unknown;
        QTest::newRow("401 unauthorized") << 401 << FailureKind::unauthorized;
        QTest::newRow("403 forbidden") << 403 << FailureKind::forbidden;
        QTest::newRow("404 notFound") << 404 << FailureKind::notFound;
        QTest::newRow("422 unknown") << 422 << FailureKind::unknown;
        QTest::newRow("429 rateLimited") << 429 << FailureKind::rateLimited;
        QTest::newRow("500 server") << 500 << FailureKind::server;
        QTest::newRow("501 server") << 501 << FailureKind::server;
    }
    void failureKinds()
    {
        QFETCH(int, status);
        QFETCH(FailureKind, kind);
        m_standIn->on("POST", "/api/v1/thing").status(status).json(QJsonObject{{"error", "x"}});
        const auto failure = failureOf(client().post("/thing", QJsonObject{}));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), kind);
        QCOMPARE(failure->status(), std::optional<int>(status));
        QCOMPARE(m_standIn->requestCount(), 1); // none of these is retried
    }

    void nonHttpErrorsAreUnknown()
    {
        const AppFailure failure = mapHttpError(std::make_exception_ptr(std::runtime_error("boom")));
        QCOMPARE(failure.kind(), FailureKind::unknown);
        QVERIFY(!failure.message());
        QVERIFY(!failure.status());
    }

    void refusedConnectionIsNetworkAndCancelIsUnknown()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 freePort = probe.serverPort();
        probe.close();
        kit::HttpRequest refused("GET", QStringLiteral("https://127.0.0.1:%1/api/v1/x").arg(freePort));
        auto failure = failureOf(client().send(refused));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), FailureKind::network);
        QVERIFY(!failure->status());

        m_standIn->on("GET", "/api/v1/slow").delay(std::chrono::seconds(5)).json(QJsonObject{});
        kit::HttpRequest slow("GET", QStringLiteral("/slow"));
        QTimer::singleShot(100, [token = slow.cancelToken]() mutable { token.cancel(); });
        failure = failureOf(client().send(slow));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), FailureKind::unknown);
        QVERIFY(!failure->status());
    }

    void retries_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("markedRetryable");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expectedSends");
        QTest::newRow("GET 503 retried to the limit") << QByteArray("GET") << false << 503 << 4;
        QTest::newRow("DELETE 502 retried") << QByteArray("DELETE") << false << 502 << 4;
        QTest::newRow("PUT 504 retried") << QByteArray("PUT") << false << 504 << 4;
        QTest::newRow("GET 500 not retried") << QByteArray("GET") << false << 500 << 1;
        QTest::newRow("GET 501 not retried") << QByteArray("GET") << false << 501 << 1;
        QTest::newRow("GET 404 not retried") << QByteArray("GET") << false << 404 << 1;
        QTest::newRow("POST 503 not retried") << QByteArray("POST") << false << 503 << 1;
        QTest::newRow("PATCH 503 not retried") << QByteArray("PATCH") << false << 503 << 1;
        QTest::newRow("POST marked retryable") << QByteArray("POST") << true << 503 << 4;
    }
    void retries()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, markedRetryable);
        QFETCH(int, status);
        QFETCH(int, expectedSends);
        // A short base delay keeps the table quick; the real schedule is checked below.
        kit::HttpClient fast(apiClientOptions());
        fast.addInterceptor(std::make_shared<RetryInterceptor>(&fast, 3, std::chrono::milliseconds(5)));
        m_standIn->on(method, "/api/v1/flaky").status(status).json(QJsonObject{});
        kit::HttpRequest request(method, QStringLiteral("/flaky"));
        if (markedRetryable) {
            request.extra.insert(QStringLiteral("retryable"), true);
        }
        const auto outcome = waitForTask(fast.send(request));
        QVERIFY(outcome.error);
        QCOMPARE(m_standIn->requestCount(), expectedSends);
        QCOMPARE(mapHttpError(outcome.error).status(), std::optional<int>(status));
    }

    void connectionErrorIsRetriedForGetOnly()
    {
        kit::HttpClient fast(apiClientOptions());
        fast.addInterceptor(std::make_shared<RetryInterceptor>(&fast, 3, std::chrono::milliseconds(5)));
        m_standIn->on("GET", "/api/v1/drop").drop();
        m_standIn->on("POST", "/api/v1/drop").drop();
        auto outcome = waitForTask(fast.get("/drop"));
        QCOMPARE(mapHttpError(outcome.error).kind(), FailureKind::network);
        // Qt itself may resend an idempotent request once on a dropped connection, so count at least our four.
        QVERIFY(m_standIn->requestCount() >= 4);
        m_standIn->clearRequests();
        outcome = waitForTask(fast.post("/drop", QJsonObject{}));
        QCOMPARE(mapHttpError(outcome.error).kind(), FailureKind::network);
        QCOMPARE(m_standIn->requestCount(), 1);
    }

    void realScheduleThreeFailuresThenSuccess()
    {
        // 503 three times, then 200: the fourth send succeeds after about 0.4 + 0.8 + 1.6 s.
        m_standIn->on("GET", "/api/v1/recovering").json(QJsonObject{{"ok", true}});
        m_standIn->on("GET", "/api/v1/recovering").status(503).json(QJsonObject{}).times(3);
        m_container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("t")));
        QElapsedTimer timer;
        timer.start();
        const auto outcome = waitForTask(client().get("/recovering"));
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->json.toObject().value("ok").toBool(), true);
        const auto sent = m_standIn->requests();
        QCOMPARE(sent.size(), 4);
        // Only the lower bound is firm; a loaded machine may answer slower.
        QVERIFY2(elapsed >= 2800 && elapsed < 15000, qPrintable(QString::number(elapsed)));
        // Every re-send ran the whole chain again, bearer included.
        for (const auto &request : sent) {
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer t"));
        }
    }

    void aRetryWaitEndsWithItsRequestOrItsClient_data()
    {
        QTest::addColumn<bool>("clientGoes"); // otherwise the request is cancelled
        QTest::newRow("request cancelled") << false;
        QTest::newRow("client destroyed") << true;
    }
    void aRetryWaitEndsWithItsRequestOrItsClient()
    {
        // A back-off far longer than the wait below: the request ends in time only if its wait is cut short, so
        // nothing stays waiting for a request nobody reads, or for a client that is gone. Neither is sent again.
        QFETCH(bool, clientGoes);
        auto shared = std::make_shared<kit::HttpClient>(apiClientOptions());
        shared->addInterceptor(std::make_shared<FirstAnswer503>());
        shared->addInterceptor(
            std::make_shared<RetryInterceptor>(std::weak_ptr<kit::HttpClient>(shared), 3, std::chrono::minutes(10)));
        kit::HttpRequest request("GET", QStringLiteral("/late"));
        auto task = shared->send(request); // the 503 comes at once: the retry waits from here
        if (clientGoes) {
            shared.reset();
        } else {
            request.cancelToken.cancel();
        }
        const auto outcome = waitForTask(std::move(task), 10000);
        QVERIFY2(outcome.finished, "the retry still waits");
        const auto error = outcome.errorAs<kit::HttpError>();
        QVERIFY(error);
        // Through a client that is gone the first failure stands; a cancelled request ends as cancelled.
        QCOMPARE(error->type(), clientGoes ? kit::HttpErrorType::badResponse : kit::HttpErrorType::cancel);
        QCOMPARE(m_standIn->requestCount(), 0);
    }

    void retryAfterTheContainerIsGone_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<ClientGone>("clientGone");
        QTest::newRow("container disposed") << false << ClientGone::never;
        QTest::newRow("container destroyed") << true << ClientGone::never;
        QTest::newRow("container and client gone") << true << ClientGone::whileTheRetryWaits;
        QTest::newRow("client gone with the answer in flight") << true << ClientGone::whileTheAnswerIsAwaited;
    }
    void retryAfterTheContainerIsGone()
    {
        // At shutdown the container goes while a request waits for its retry or its answer. Whoever asked for it
        // went with the container: even while someone still holds the client the request is abandoned, neither
        // retried nor waited for, and ends as at a sign-out; once the client itself is gone the retry gives up with
        // the error it had. None may crash or wait forever.
        QFETCH(bool, destroyed);
        QFETCH(ClientGone, clientGone);
        m_standIn->on("GET", "/api/v1/late").json(QJsonObject{{"ok", true}});
        if (clientGone == ClientGone::whileTheAnswerIsAwaited) {
            // Longer than the wait below: a request left hanging cannot pass.
            m_standIn->on("GET", "/api/v1/late").delay(std::chrono::seconds(60)).json(QJsonObject{}).times(1);
        } else {
            m_standIn->on("GET", "/api/v1/late").status(503).json(QJsonObject{}).times(1);
        }
        m_container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("t")));
        std::shared_ptr<kit::HttpClient> shared = m_container->read(httpClientProvider);
        if (clientGone == ClientGone::whileTheRetryWaits) {
            // The first 503 comes from here rather than the network, so the retry is certainly waiting (at
            // least 400 ms, and no event is handled before the client goes) when the client is dropped.
            shared->addInterceptor(std::make_shared<FirstAnswer503>());
        }

        auto task = shared->get("/late");
        if (clientGone != ClientGone::whileTheRetryWaits) {
            QTRY_COMPARE(m_standIn->requestCount(), 1);
        }
        m_container->dispose();
        if (destroyed) {
            m_container.reset();
        }
        if (clientGone != ClientGone::never) {
            shared.reset();
        }
        const auto outcome = waitForTask(std::move(task));
        QVERIFY2(outcome.finished, "the request never ended");
        const auto sent = m_standIn->requests();
        switch (clientGone) {
        case ClientGone::never:
            QVERIFY(outcome.error);
            QCOMPARE(mapHttpError(outcome.error).status(), std::optional<int>(401));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer t"));
            break;
        case ClientGone::whileTheRetryWaits:
            QVERIFY(outcome.error);
            QCOMPARE(mapHttpError(outcome.error).kind(), FailureKind::server);
            QCOMPARE(sent.size(), 0);
            break;
        case ClientGone::whileTheAnswerIsAwaited: {
            QVERIFY(outcome.error);
            QCOMPARE(mapHttpError(outcome.error).status(), std::optional<int>(401)); // abandoned, not retried
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer t"));
            break;
        }
        }
        m_container = std::make_unique<kit::ProviderContainer>();
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
