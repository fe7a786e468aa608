#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "app/bootstrap.h"
#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "core/network/http_error_mapping.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/messaging_providers.h"
#include "data/repositories/auth_repository.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/container_settle.h"
#include "support/demo_client.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QElapsedTimer>

#include <algorithm>

#include <memory>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

// What a loader ended with, and whether it ever showed the expired-session failure or a failure of the platform's.
struct Outcome
{
    QString name;
    bool data = false;
    bool expired = false;
    bool platformFailed = false;
};

template<typename P>
kit::Subscription follow(kit::ProviderContainer &container, const P &provider, std::shared_ptr<Outcome> outcome)
{
    using V = typename P::ValueType;
    return container.listen(provider, [outcome](const V &, const V &next) {
        if (next.hasError()) {
            try {
                std::rethrow_exception(next.error());
            } catch (const AppFailure &failure) {
                outcome->expired = outcome->expired || failure.kind() == FailureKind::unauthorized;
                outcome->platformFailed = outcome->platformFailed || failure.kind() == FailureKind::server;
            } catch (...) { }
        }
        outcome->data = !next.isLoading() && !next.hasError() && next.hasValue();
    });
}

// The demo platform with the agent signed in, refresh waits scaled down.
struct RenewalBench
{
    std::unique_ptr<PlatformStandIn> standIn = std::make_unique<PlatformStandIn>();
    testsupport::IdlePlatformService platform;
    std::unique_ptr<kit::ProviderContainer> container;

    bool start(std::optional<std::chrono::milliseconds> waitLimit = std::nullopt, double timerScale = 0.01)
    {
        if (!standIn->start()) {
            return false;
        }
        PlatformDemo::install(*standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn->apiBaseUrl().toString();
        settings.extraCaFile = standIn->caFile();
        settings.errorReportUrl.clear();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());

        std::vector<kit::Override> overrides = startupOverrides(&platform, StartupPreferences {});
        overrides.push_back(telephonyEngineProvider.overrideWithValue(
            std::shared_ptr<TelephonyEngine>(std::make_shared<testsupport::FakeTelephonyEngine>())));
        AuthHooks hooks;
        hooks.timerScale = timerScale; // by default the 5, 15 and 45 s waits between refreshes take milliseconds
        hooks.renewalWaitLimit = waitLimit;
        overrides.push_back(authHooksProvider.overrideWithValue(hooks));
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));

        const auto signedIn = waitForTask(testsupport::completes(
            container->notifier(authControllerProvider)
                .login(QStringLiteral("agente@demo.tervanis.test"), QStringLiteral("Demo-1234"), false)));
        return !signedIn.error && container->read(authControllerProvider).is<Authenticated>();
    }

    Session session() const
    {
        const AuthState state = container->read(authControllerProvider);
        return *state.session();
    }

    // The container goes first, then the stand-in, whose closed connections end a refresh still out; the
    // repository that sent it is let go of once that has ended.
    void stop()
    {
        std::weak_ptr<AuthRepository> repository;
        if (container && container->contains(authRepositoryProvider)) {
            repository = container->read(authRepositoryProvider);
        }
        testsupport::disposeAndSettle(container);
        standIn.reset();
        QTRY_VERIFY_WITH_TIMEOUT(repository.expired(), 15000);
        testsupport::settleLoop();
        AppEnv::resetSettings();
    }
};

} // namespace

// A token the platform no longer takes, while the token refresh fails for a moment: what was refused for want of the
// renewal ends as the refresh did (the platform's trouble, with the retry its view offers), the session is renewed on
// the refresh's own schedule, and the retry then loads; only a real sign-out ends it as an expired session.
class TestSessionRenewal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedRequestsLoadOnceRenewed_data()
    {
        QTest::addColumn<int>("unavailable");
        QTest::addColumn<bool>("refreshRefused");
        QTest::newRow("refresh answers 503 three times, then renews") << 3 << false;
        QTest::newRow("refresh answers 503 once, then renews") << 1 << false;
        QTest::newRow("refresh refused: signed out") << 0 << true;
    }

    void refusedRequestsLoadOnceRenewed()
    {
        QFETCH(int, unavailable);
        QFETCH(bool, refreshRefused);

        RenewalBench bench;
        QVERIFY2(bench.start(), qPrintable(bench.standIn->errorString()));
        PlatformStandIn &standIn = *bench.standIn;
        kit::ProviderContainer &container = *bench.container;
        const QByteArray refused = "Bearer " + container.read(accessTokenProvider).value_or(QString()).toUtf8();

        // From now on the platform refuses the token it handed out; a renewed one is taken.
        const QStringList paths {QStringLiteral("/api/v1/users"), QStringLiteral("/api/v1/chat/rooms"),
            QStringLiteral("/api/v1/email/inbox"), QStringLiteral("/api/v1/contact-center/conversations/me/active")};
        for (const QString &path : paths) {
            standIn.on("GET", path).handler([refused](const StandInRequest &request) {
                if (request.header("Authorization") == refused) {
                    return StandInResponse::json(QJsonObject {{"message", "token expirado"}}, 401);
                }
                return StandInResponse::json(QJsonArray {});
            });
        }
        if (refreshRefused) {
            standIn.on("POST", "/api/v1/auth/refresh").json(QJsonObject {{"message", "Sesión expirada"}}).status(401);
        }
        standIn.on("POST", "/api/v1/auth/refresh").status(503).json(QJsonObject {}).times(unavailable);
        standIn.clearRequests();

        const auto users = std::make_shared<Outcome>(Outcome {QStringLiteral("tenant users")});
        const auto rooms = std::make_shared<Outcome>(Outcome {QStringLiteral("internal rooms")});
        const auto mail = std::make_shared<Outcome>(Outcome {QStringLiteral("e-mail inbox")});
        const auto conversations = std::make_shared<Outcome>(Outcome {QStringLiteral("conversations")});
        std::vector<kit::Subscription> kept;
        kept.push_back(follow(container, tenantUsersProvider, users));
        kept.push_back(follow(container, internalRoomsProvider, rooms));
        kept.push_back(follow(container, emailInboxProvider, mail));
        kept.push_back(follow(container, conversationsProvider, conversations));

        if (refreshRefused) {
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            QCOMPARE(standIn.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), unavailable + 1);
            // What waited for the renewal ends as an expired session. The colleagues' directory takes a refusal as
            // the cue for its fallbacks, which the ended session no longer sends: it ends empty.
            for (const auto &outcome : {rooms, mail, conversations}) {
                QTRY_VERIFY2(outcome->expired, qPrintable(outcome->name));
                QVERIFY2(!outcome->data, qPrintable(outcome->name));
            }
            QTRY_VERIFY(users->data);
            QVERIFY(container.read(tenantUsersProvider).value().isEmpty());
            QVERIFY(standIn.requestsTo(QStringLiteral("/api/v1/pbx/extensions")).isEmpty());
            for (const QString &path : paths) {
                for (const StandInRequest &request : standIn.requestsTo(path)) {
                    QCOMPARE(request.header("Authorization"), refused);
                }
            }
        } else {
            // Each ends as the refresh it waited for did; the refreshes asked meanwhile are the same shared one.
            for (const auto &outcome : {rooms, mail, conversations}) {
                QTRY_VERIFY2(outcome->platformFailed, qPrintable(outcome->name));
                QVERIFY2(!outcome->data, qPrintable(outcome->name));
            }
            QTRY_COMPARE(standIn.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), unavailable + 1);
            QTRY_VERIFY(container.read(accessTokenProvider).value_or(QString()).toUtf8() != refused.mid(7));
            // The retry each view offers loads it with the renewed token.
            for (const kit::ProviderBase *loader : std::initializer_list<const kit::ProviderBase *> {
                     &tenantUsersProvider, &internalRoomsProvider, &emailInboxProvider, &conversationsProvider}) {
                container.invalidate(*loader);
            }
            for (const auto &outcome : {users, rooms, mail, conversations}) {
                QTRY_VERIFY2(outcome->data, qPrintable(outcome->name));
                QVERIFY2(!outcome->expired, qPrintable(outcome->name));
            }
            QVERIFY(container.read(authControllerProvider).is<Authenticated>());
            QCOMPARE(standIn.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), unavailable + 1);
            // Each list was refused once with the old token and loaded with the renewed one.
            for (const QString &path : paths) {
                const QList<StandInRequest> sent = standIn.requestsTo(path);
                QVERIFY2(sent.size() >= 2, qPrintable(path));
                QCOMPARE(sent.first().header("Authorization"), refused);
                QVERIFY(sent.last().header("Authorization") != refused);
            }
        }
        kept.clear();
        bench.stop();
    }

    // Lists that failed while the session could not be renewed load again once it is, with no retry: one watched at
    // once, one nobody watches when it is next read, and a list that loaded is not asked again. Only a renewal of the
    // same user's session does this: a sign-in of another user or a sign-out asks nothing of the failed lists.
    void failedListsLoadOnceRenewed_data()
    {
        QTest::addColumn<QString>("then"); // what ends the outage
        QTest::newRow("renewed") << QStringLiteral("renewed");
        QTest::newRow("another user signs in") << QStringLiteral("another user");
        QTest::newRow("signed out") << QStringLiteral("signed out");
    }
    void failedListsLoadOnceRenewed()
    {
        QFETCH(QString, then);
        RenewalBench bench;
        QVERIFY2(bench.start(), qPrintable(bench.standIn->errorString()));
        PlatformStandIn &standIn = *bench.standIn;
        kit::ProviderContainer &container = *bench.container;
        const QString mailPath = QStringLiteral("/api/v1/email/inbox");
        const QString conversationsPath = QStringLiteral("/api/v1/contact-center/conversations/me/active");
        const QString roomsPath = QStringLiteral("/api/v1/chat/rooms");
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        const auto rooms = std::make_shared<Outcome>(Outcome {QStringLiteral("internal rooms")});
        std::vector<kit::Subscription> kept;
        kept.push_back(follow(container, internalRoomsProvider, rooms));
        QTRY_VERIFY(rooms->data);

        // The platform refuses the token it handed out, and cannot renew it for now.
        const QByteArray refused = "Bearer " + container.read(accessTokenProvider).value_or(QString()).toUtf8();
        for (const QString &path : {mailPath, conversationsPath}) {
            standIn.on("GET", path).handler([refused](const StandInRequest &request) {
                if (request.header("Authorization") == refused) {
                    return StandInResponse::json(QJsonObject {{"message", "token expirado"}}, 401);
                }
                return StandInResponse::json(QJsonArray {});
            });
        }
        standIn.on("POST", refreshPath).status(503).json(QJsonObject {}).times(100000);
        const auto mail = std::make_shared<Outcome>(Outcome {QStringLiteral("e-mail inbox")});
        kept.push_back(follow(container, emailInboxProvider, mail));
        QVERIFY(container.read(conversationsProvider).isLoading()); // read once, then nobody watches it
        QTRY_VERIFY(mail->platformFailed);
        QTRY_VERIFY(container.read(conversationsProvider).hasError());
        QVERIFY(!mail->data);
        const QString userBefore = bench.session().userId;
        const qsizetype roomsAsked = standIn.requestsTo(roomsPath).size();
        const qsizetype mailAsked = standIn.requestsTo(mailPath).size();
        const qsizetype conversationsAsked = standIn.requestsTo(conversationsPath).size();

        standIn.route("POST", refreshPath)->times(0);
        if (then == QLatin1String("renewed")) {
            // The session's next refresh renews it: the watched list loads with the new token.
            QTRY_VERIFY(container.read(accessTokenProvider).value_or(QString()).toUtf8() != refused.mid(7));
            QCOMPARE(bench.session().userId, userBefore);
            QTRY_VERIFY(mail->data);
            QCOMPARE(standIn.requestsTo(mailPath).size(), mailAsked + 1);
            QVERIFY(standIn.requestsTo(mailPath).constLast().header("Authorization") != refused);
            // Not watched: still nothing asked, until it is read.
            QCOMPARE(standIn.requestsTo(conversationsPath).size(), conversationsAsked);
            QVERIFY(container.read(conversationsProvider).isLoading());
            QTRY_VERIFY(container.read(conversationsProvider).hasValue() && !container.read(conversationsProvider).hasError());
            QCOMPARE(standIn.requestsTo(conversationsPath).size(), conversationsAsked + 1);
        } else {
            if (then == QLatin1String("another user")) {
                QVERIFY(!waitForTask(testsupport::completes(container.notifier(authControllerProvider)
                                                                 .login(QStringLiteral("supervisor@demo.tervanis.test"),
                                                                     QStringLiteral("Demo-1234"), false)))
                         .error);
                QVERIFY(bench.session().userId != userBefore);
            } else {
                QVERIFY(!waitForTask(testsupport::completes(container.notifier(authControllerProvider).logout())).error);
                QVERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            }
            // A request sent after it has been answered: reloads set off by the sign-in would have gone out first.
            // Once signed out the shared client sends nothing at all.
            const qsizetype refreshes = standIn.requestsTo(refreshPath).size();
            if (then == QLatin1String("another user")) {
                standIn.on("GET", QStringLiteral("/api/v1/renewal-probe")).json(QJsonObject {});
                QVERIFY(!waitForTask(container.read(httpClientProvider)->get(QStringLiteral("/renewal-probe"))).error);
            }
            testsupport::settleLoop();
            QCOMPARE(standIn.requestsTo(mailPath).size(), mailAsked);
            QCOMPARE(standIn.requestsTo(conversationsPath).size(), conversationsAsked);
            QVERIFY(container.read(emailInboxProvider).hasError());
            if (then == QLatin1String("signed out")) {
                QCOMPARE(standIn.requestsTo(refreshPath).size(), refreshes);
            }
        }
        // The list that had loaded is not asked again.
        QCOMPARE(standIn.requestsTo(roomsPath).size(), roomsAsked);
        kept.clear();
        bench.stop();
    }

    // A request refused for its token waits for the renewal, and every way that wait can end reaches its caller:
    // a renewal that hands back the same token, a refresh the platform cannot answer for now, the caller's
    // cancellation, a sign-out, and the time limit while the refresh gets no answer.
    void waitForTheRenewalEnds_data()
    {
        QTest::addColumn<QString>("refresh"); // "same token", "unavailable" or "no answer"
        QTest::addColumn<QString>("meanwhile"); // "", "cancel" or "sign out"
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("ends"); // "loaded", "server", "cancelled" or "unauthorized"
        QTest::newRow("refresh hands back the same token") << "same token" << "" << 600000 << "loaded";
        QTest::newRow("refresh answers 503: the platform's trouble") << "unavailable"
                                                                     << "" << 600000 << "server";
        QTest::newRow("cancelled while waiting") << "no answer" << "cancel" << 600000 << "cancelled";
        QTest::newRow("signed out while waiting") << "no answer" << "sign out" << 600000 << "unauthorized";
        QTest::newRow("refresh never answers: the time limit") << "no answer" << "" << 300 << "unauthorized";
    }

    void waitForTheRenewalEnds()
    {
        QFETCH(QString, refresh);
        QFETCH(QString, meanwhile);
        QFETCH(int, limitMs);
        QFETCH(QString, ends);

        RenewalBench bench;
        QVERIFY2(bench.start(std::chrono::milliseconds(limitMs)), qPrintable(bench.standIn->errorString()));
        PlatformStandIn &standIn = *bench.standIn;
        kit::ProviderContainer &container = *bench.container;
        const Session session = bench.session();
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        const QString probePath = QStringLiteral("/api/v1/renewal-probe");

        if (refresh == u"same token") {
            const QJsonObject tokens {{"access_token", session.tokens.accessToken},
                {"refresh_token", session.tokens.refreshToken},
                {"expires_at", session.tokens.expiresAt.toString(Qt::ISODate)}};
            standIn.on("POST", refreshPath).json(QJsonObject {{"tokens", tokens}});
        } else if (refresh == u"unavailable") {
            standIn.on("POST", refreshPath).json(QJsonObject {{"message", "mantenimiento"}}).status(503);
        } else {
            standIn.on("POST", refreshPath).json(QJsonObject {}).delay(std::chrono::minutes(10));
        }
        // Refused once, as for a token the platform took back for a moment; taken afterwards.
        standIn.on("GET", probePath).json(QJsonObject {{"ok", true}});
        standIn.on("GET", probePath).json(QJsonObject {{"message", "token expirado"}}).status(401).times(1);
        standIn.clearRequests();

        kit::HttpRequest probe("GET", QStringLiteral("/renewal-probe"));
        kit::HttpCancelToken cancel = probe.cancelToken;
        std::shared_ptr<kit::HttpClient> client = container.read(httpClientProvider);
        auto outcome = std::make_shared<testsupport::TaskOutcome<kit::HttpResponse>>();
        std::optional<QCoro::Task<>> running;
        running.emplace([](std::shared_ptr<kit::HttpClient> client, kit::HttpRequest request,
                           std::shared_ptr<testsupport::TaskOutcome<kit::HttpResponse>> outcome) -> QCoro::Task<> {
            try {
                outcome->value.emplace(co_await client->send(std::move(request)));
            } catch (...) {
                outcome->error = std::current_exception();
            }
            outcome->finished = true;
        }(client, std::move(probe), outcome));

        QTRY_COMPARE_WITH_TIMEOUT(standIn.requestsTo(refreshPath).size(), 1, 15000);
        if (meanwhile == u"cancel") {
            QVERIFY(!outcome->finished);
            cancel.cancel(QStringLiteral("la vista se cerró"));
        } else if (meanwhile == u"sign out") {
            QVERIFY(!outcome->finished);
            QVERIFY(!waitForTask(testsupport::completes(container.notifier(authControllerProvider).logout())).error);
        }
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 15000);

        const QList<StandInRequest> sent = standIn.requestsTo(probePath);
        if (ends == u"loaded") {
            QVERIFY(!outcome->error);
            QCOMPARE(outcome->value->json.toObject().value("ok"), QJsonValue(true));
            // Sent again once, with the token the renewal handed back.
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.last().header("Authorization"), "Bearer " + session.tokens.accessToken.toUtf8());
        } else {
            const std::optional<kit::HttpError> error = outcome->errorAs<kit::HttpError>();
            QVERIFY(error);
            if (ends == u"cancelled") {
                QCOMPARE(error->type(), kit::HttpErrorType::cancel);
                QCOMPARE(error->message(), QStringLiteral("la vista se cerró"));
            } else if (ends == u"server") {
                QCOMPARE(error->statusCode(), std::optional<int>(503));
                QCOMPARE(mapHttpError(outcome->error).kind(), FailureKind::server);
            } else {
                QCOMPARE(error->statusCode(), std::optional<int>(401));
                QCOMPARE(mapHttpError(outcome->error).kind(), FailureKind::unauthorized);
            }
            // Never sent again with the refused token.
            QCOMPARE(sent.size(), 1);
        }
        QCOMPARE(standIn.requestsTo(refreshPath).size(), 1);
        QCOMPARE(container.read(authControllerProvider).is<Authenticated>(), meanwhile != u"sign out");
        running.reset(); // with the client it held
        client.reset();
        bench.stop();
    }

    // The refresh fails on the network (a laptop woken before its network is up), then the platform answers: the
    // next refused request asks for the refresh at once instead of failing until the session's retry is due, and
    // loads; a storm of refusals then costs one refresh. The retry stays scheduled for the session's own renewal.
    void refusalsAskTheRefreshOnceThePlatformIsBack()
    {
        RenewalBench bench;
        // The session's own retries are stretched (5 s becomes 50 s), so only a refusal can renew it in this test.
        QVERIFY2(bench.start(std::nullopt, 10.0), qPrintable(bench.standIn->errorString()));
        PlatformStandIn &standIn = *bench.standIn;
        kit::ProviderContainer &container = *bench.container;
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        const QString probePath = QStringLiteral("/api/v1/renewal-probe");
        const QByteArray refused = "Bearer " + container.read(accessTokenProvider).value_or(QString()).toUtf8();
        standIn.on("GET", probePath).handler([refused](const StandInRequest &request) {
            if (request.header("Authorization") == refused) {
                return StandInResponse::json(QJsonObject {{"message", "token expirado"}}, 401);
            }
            return StandInResponse::json(QJsonObject {{"ok", true}});
        });
        // No refresh gets an answer until the platform is back: the connection ends under it.
        standIn.on("POST", refreshPath).drop().times(100000);
        standIn.clearRequests();
        std::shared_ptr<kit::HttpClient> client = container.read(httpClientProvider);

        const auto first = waitForTask(client->get(QStringLiteral("/renewal-probe")));
        QVERIFY(first.error);
        QCOMPARE(mapHttpError(first.error).kind(), FailureKind::network);
        const qsizetype failedRefreshes = standIn.requestsTo(refreshPath).size();
        QVERIFY(failedRefreshes >= 1);
        QCOMPARE(container.notifier(authControllerProvider).scheduledRefreshDelay(),
            std::optional<std::chrono::milliseconds>(std::chrono::seconds(5)));
        QVERIFY(container.read(authControllerProvider).is<Authenticated>());

        // The platform is back. Eight lists refused together: one refresh, all sent again with the new token.
        standIn.route("POST", refreshPath)->times(0);
        constexpr int storm = 8;
        std::vector<std::shared_ptr<testsupport::TaskOutcome<kit::HttpResponse>>> outcomes;
        std::vector<QCoro::Task<>> running;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < storm; ++i) {
            auto outcome = std::make_shared<testsupport::TaskOutcome<kit::HttpResponse>>();
            outcomes.push_back(outcome);
            running.push_back([](std::shared_ptr<kit::HttpClient> client,
                                  std::shared_ptr<testsupport::TaskOutcome<kit::HttpResponse>> outcome) -> QCoro::Task<> {
                try {
                    outcome->value.emplace(co_await client->get(QStringLiteral("/renewal-probe")));
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                outcome->finished = true;
            }(client, outcome));
        }
        for (const auto &outcome : outcomes) {
            QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 15000);
            QVERIFY(!outcome->error);
            QCOMPARE(outcome->value->json.toObject().value("ok"), QJsonValue(true));
        }
        // Far sooner than the session's retry (50 s here, 5 s in use): the refusals did not wait for it.
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(standIn.requestsTo(refreshPath).size(), failedRefreshes + 1);
        const QList<StandInRequest> sent = standIn.requestsTo(probePath);
        QCOMPARE(sent.size(), 1 + 2 * storm);
        QCOMPARE(std::count_if(sent.begin(), sent.end(),
                     [&](const StandInRequest &request) { return request.header("Authorization") != refused; }),
            qsizetype(storm));
        // Renewed: the next refresh is the one due before the new token expires, not the retry.
        const std::optional<std::chrono::milliseconds> next
            = container.notifier(authControllerProvider).scheduledRefreshDelay();
        QVERIFY(next && *next > std::chrono::seconds(5));
        running.clear();
        client.reset();
        bench.stop();
    }
};

QTEST_MAIN(TestSessionRenewal)
#include "tst_session_renewal.moc"
