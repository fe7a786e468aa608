#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "app/bootstrap.h"
#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/messaging_providers.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/container_settle.h"
#include "support/demo_client.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <memory>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

// What a loader ended with, and whether it ever showed the expired-session failure.
struct Outcome
{
    bool data = false;
    bool expired = false;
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
            } catch (...) { }
        }
        outcome->data = !next.isLoading() && !next.hasError() && next.hasValue();
    });
}

} // namespace

// A token the platform no longer takes, while the token refresh fails for a moment: the session is renewed, and
// what was refused for want of it loads again; only a real sign-out ends it as an expired session.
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
        QTest::newRow("refresh refused: signed out") << 1 << true;
    }

    void refusedRequestsLoadOnceRenewed()
    {
        QFETCH(int, unavailable);
        QFETCH(bool, refreshRefused);

        PlatformStandIn standIn;
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        PlatformDemo::install(standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        settings.errorReportUrl.clear();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());

        testsupport::IdlePlatformService platform;
        std::vector<kit::Override> overrides = startupOverrides(&platform, StartupPreferences {});
        overrides.push_back(telephonyEngineProvider.overrideWithValue(
            std::shared_ptr<TelephonyEngine>(std::make_shared<testsupport::FakeTelephonyEngine>())));
        AuthHooks hooks;
        hooks.timerScale = 0.01; // the 5, 15 and 45 s waits between refreshes take milliseconds
        overrides.push_back(authHooksProvider.overrideWithValue(hooks));
        auto container = std::make_unique<kit::ProviderContainer>(std::move(overrides));

        const auto signedIn = waitForTask(testsupport::completes(
            container->notifier(authControllerProvider)
                .login(QStringLiteral("agente@demo.tervanis.test"), QStringLiteral("Demo-1234"), false)));
        QVERIFY(!signedIn.error);
        const QByteArray refused = "Bearer " + container->read(accessTokenProvider).value_or(QString()).toUtf8();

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

        const auto users = std::make_shared<Outcome>();
        const auto rooms = std::make_shared<Outcome>();
        const auto mail = std::make_shared<Outcome>();
        const auto conversations = std::make_shared<Outcome>();
        std::vector<kit::Subscription> kept;
        kept.push_back(follow(*container, tenantUsersProvider, users));
        kept.push_back(follow(*container, internalRoomsProvider, rooms));
        kept.push_back(follow(*container, emailInboxProvider, mail));
        kept.push_back(follow(*container, conversationsProvider, conversations));

        if (refreshRefused) {
            QTRY_VERIFY(container->read(authControllerProvider).is<Unauthenticated>());
            QCOMPARE(standIn.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), unavailable + 1);
            kept.clear();
        } else {
            for (const auto &outcome : {users, rooms, mail, conversations}) {
                QTRY_VERIFY(outcome->data);
                QVERIFY(!outcome->expired);
            }
            QVERIFY(container->read(authControllerProvider).is<Authenticated>());
            QCOMPARE(standIn.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), unavailable + 1);
            // Each list was refused once with the old token and loaded with the renewed one.
            for (const QString &path : paths) {
                const QList<StandInRequest> sent = standIn.requestsTo(path);
                QVERIFY2(sent.size() >= 2, qPrintable(path));
                QCOMPARE(sent.first().header("Authorization"), refused);
                QVERIFY(sent.last().header("Authorization") != refused);
            }
            kept.clear();
        }
        testsupport::disposeAndSettle(container);
        AppEnv::resetSettings();
    }
};

QTEST_MAIN(TestSessionRenewal)
#include "tst_session_renewal.moc"
