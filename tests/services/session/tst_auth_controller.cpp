#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/agent_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/session/session_store.h"
#include "services/telephony/connection_latency.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace tervanis;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

const QString kAgentEmail = QStringLiteral("agente@demo.tervanis.test");
const QString kTwoFactorEmail = QStringLiteral("dosfactores@demo.tervanis.test");
const QString kPassword = QStringLiteral("Demo-1234");
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");
const QString kStatusPath = QStringLiteral("/api/v1/contact-center/agents/me/status");

QByteArray base64Url(const QJsonObject &object)
{
    return QJsonDocument(object)
        .toJson(QJsonDocument::Compact)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

int s_tokenCounter = 0;

// A token shaped like the platform's: header, claims with permissions, and a unique tail.
QString jwt(const QJsonArray &permissions)
{
    return QString::fromLatin1(base64Url(QJsonObject {{"alg", "HS256"}}) + '.'
        + base64Url(QJsonObject {{"sub", "usr-demo-agent"}, {"permissions", permissions}}) + '.' + QByteArray("sig")
        + QByteArray::number(++s_tokenCounter));
}

QJsonObject tokensObject(qint64 expiresInSecs, const QJsonArray &permissions = {"jwt:perm"})
{
    return QJsonObject {{"access_token", jwt(permissions)},
        {"refresh_token", QStringLiteral("refresh-%1").arg(++s_tokenCounter)},
        {"expires_at", QDateTime::currentDateTimeUtc().addSecs(expiresInSecs).toString(Qt::ISODate)}};
}

enum class Extension { active, inactive, none };

QJsonObject loginAnswer(qint64 expiresInSecs = 86400, Extension extension = Extension::active)
{
    QJsonObject answer = PlatformStandIn::fixture(QStringLiteral("auth/login_agent.json")).toObject();
    answer.insert("tokens", tokensObject(expiresInSecs));
    QJsonObject ext = answer.value("phone_extension").toObject();
    switch (extension) {
    case Extension::active:
        break;
    case Extension::inactive:
        ext.insert("is_active", false);
        answer.insert("phone_extension", ext);
        break;
    case Extension::none:
        answer.remove("phone_extension");
        break;
    }
    return answer;
}

// waitForTask wants a value.
QCoro::Task<bool> completes(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

// The authentication controller against the stand-in over real HTTP, with an in-memory credential store and a
// fake SIP engine. Refresh waits run at a thousandth of their length.
class TestAuthController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<PlatformStandIn> m_standIn;
    std::shared_ptr<kit::MemorySecureStore> m_store;
    std::shared_ptr<FakeTelephonyEngine> m_engine;
    std::unique_ptr<kit::ProviderContainer> m_container;
    QStringList m_hookCalls;

    AuthController &controller() { return m_container->notifier(authControllerProvider); }
    AuthState state() { return m_container->read(authControllerProvider); }
    // A copy: the state read above is a temporary, and a pointer into it would dangle.
    std::optional<Session> currentSession()
    {
        const AuthState current = state();
        const Session *session = current.session();
        return session ? std::optional<Session>(*session) : std::nullopt;
    }
    std::optional<QString> token() { return m_container->read(accessTokenProvider); }
    int refreshCount() { return int(m_standIn->requestsTo(kRefreshPath).size()); }
    bool storedSession() { return m_store->entries().contains(QStringLiteral("tervanis.session")); }

    void startContainer()
    {
        AuthHooks hooks;
        hooks.timerScale = 0.001;
        hooks.identifyUser
            = [this](const std::optional<QString> &extension, const QString &tenant, const QString &user) {
                  m_hookCalls << QStringLiteral("identify %1 %2 %3").arg(extension.value_or("-"), tenant, user);
              };
        hooks.clearUser = [this] { m_hookCalls << QStringLiteral("clearUser"); };
        hooks.reportSession = [this] { m_hookCalls << QStringLiteral("reportSession"); };
        hooks.reapplyAudioLevels = [this] { m_hookCalls << QStringLiteral("reapply"); };
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(m_engine), authHooksProvider.overrideWithValue(hooks)});
        QVERIFY(state().is<AuthUnknown>()); // restoring happens later, so the first state is always unknown
        QTRY_VERIFY(!state().is<AuthUnknown>());
    }

    void signIn(bool remember = true)
    {
        const auto outcome = waitForTask(completes(controller().login(kAgentEmail, kPassword, remember)));
        QVERIFY(!outcome.error);
        QVERIFY(state().is<Authenticated>());
    }

    QString everythingWritten()
    {
        QString all = CrashReporter::readRecent(10 * 1024 * 1024);
        QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                all += QString::fromUtf8(file.readAll());
            }
        }
        return all;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_home->path().toUtf8());
        CrashReporter::resetForTests();
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        // Refreshes answer a day-long token, so no test meets a second one by accident.
        m_standIn->on("POST", "/api/v1/auth/refresh").handler([](const StandInRequest &) {
            return StandInResponse::json(QJsonObject {{"tokens", tokensObject(86400)}});
        });
        m_standIn->on("POST", "/api/v1/auth/login").handler([](const StandInRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.value("password").toString() != kPassword) {
                return StandInResponse::json(QJsonObject {{"message", "Credenciales inválidas"}}, 401);
            }
            if (body.value("email").toString() == kTwoFactorEmail) {
                return StandInResponse::json(QJsonObject {{"requires_2fa", true}, {"pending_token", "demo-pending-1"},
                    {"pending_token_expires_at", QDateTime::currentDateTimeUtc().addSecs(300).toString(Qt::ISODate)},
                    {"user_email", kTwoFactorEmail}});
            }
            return StandInResponse::json(loginAnswer());
        });
        m_standIn->on("POST", "/api/v1/auth/verify-2fa").handler([](const StandInRequest &request) {
            if (request.json().toObject().value("code").toString() != PlatformDemo::twoFactorCode()) {
                return StandInResponse::json(QJsonObject {{"message", "Código inválido"}}, 401);
            }
            return StandInResponse::json(loginAnswer());
        });
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
        m_engine = std::make_shared<FakeTelephonyEngine>();
        m_hookCalls.clear();
    }

    void cleanup()
    {
        std::weak_ptr<kit::HttpClient> client;
        if (m_container) {
            if (m_container->contains(httpClientProvider)) {
                client = m_container->read(httpClientProvider);
            }
            m_container->dispose();
            m_container.reset();
        }
        // A request still out (the status set at sign-in) ends when its client goes, on the next turn of the loop:
        // that turn is taken here, as later test functions may run none and the request would outlive the process.
        QTRY_VERIFY_WITH_TIMEOUT(client.expired(), 15000);
        QCoreApplication::sendPostedEvents();
        m_standIn.reset();
        setAppSecureStore(nullptr);
        AppEnv::resetSettings();
        CrashReporter::resetForTests();
        qunsetenv("APPDATA");
        m_home.reset();
    }

    void restoreAtStart_data()
    {
        QTest::addColumn<QString>("stored"); // "" = nothing stored
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("refreshedAtOnce");
        const auto record = [](qint64 expiresIn, bool withRefresh) {
            QJsonObject tokens {{"accessToken", jwt({"restored:perm", ""})},
                {"refreshToken", withRefresh ? QStringLiteral("refresh-stored") : QString()},
                {"expiresAt", QDateTime::currentDateTimeUtc().addSecs(expiresIn).toString(Qt::ISODate)}};
            QJsonObject json {{"userId", "usr-demo-agent"}, {"email", "agente@demo.tervanis.test"},
                {"permissions", QJsonArray {"stored:perm"}}, {"tokens", tokens},
                {"extension",
                    QJsonObject {{"id", "ext-1"}, {"extension", "1001"}, {"sipUsername", "1001"}, {"sipPassword", "pw"},
                        {"sipDomain", "127.0.0.1"}, {"isActive", true}}}};
            return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
        };
        QTest::newRow("nothing stored") << QString() << false << false;
        QTest::newRow("valid") << record(86400, true) << true << false;
        QTest::newRow("expiring within a minute") << record(30, true) << true << true;
        QTest::newRow("unreadable") << QStringLiteral("{not json") << false << false;
        QTest::newRow("no refresh token") << record(86400, false) << false << false;
    }
    void restoreAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, signedIn);
        QFETCH(bool, refreshedAtOnce);
        if (!stored.isEmpty()) {
            m_store->setEntry(QStringLiteral("tervanis.session"), stored);
        }
        startContainer();
        QCOMPARE(state().is<Authenticated>(), signedIn);
        QCOMPARE(state().is<Unauthenticated>(), !signedIn);
        if (!signedIn) {
            QCOMPARE(token(), std::nullopt);
            QCOMPARE(m_engine->registrations.size(), 0);
            return;
        }
        // Permissions come from the token's claim after a restore, empty entries dropped.
        QCOMPARE(currentSession()->permissions, QStringList {"restored:perm"});
        QCOMPARE(m_engine->registrations.size(), 1);
        QCOMPARE(m_container->read(currentExtensionProvider), std::optional<QString>("1001"));
        if (refreshedAtOnce) {
            QTRY_COMPARE(refreshCount(), 1);
            QCOMPARE(m_standIn->requestsTo(kRefreshPath).first().json().toObject().value("refresh_token").toString(),
                QStringLiteral("refresh-stored"));
            // A restored session is remembered: the refreshed tokens are stored again.
            QTRY_VERIFY(!m_store->entries().value("tervanis.session").contains("refresh-stored"));
        } else {
            QCOMPARE(controller().scheduledRefreshDelay().has_value(), true);
            QVERIFY(*controller().scheduledRefreshDelay() > std::chrono::hours(23));
            QCOMPARE(refreshCount(), 0);
        }
    }

    void loginWithoutSecondFactor()
    {
        startContainer();
        signIn(true);
        const Session session = *currentSession();
        QCOMPARE(session.userId, QStringLiteral("usr-demo-agent"));
        // Permissions come from the login answer at sign-in, not from the token.
        QVERIFY(session.permissions.contains("chat:use"));
        QCOMPARE(token(), std::optional<QString>(session.tokens.accessToken));
        QCOMPARE(m_container->read(sessionProvider)->userId, session.userId);
        QCOMPARE(m_container->read(sessionUserKeyProvider), std::optional<QString>("usr-demo-agent"));
        QCOMPARE(m_container->read(currentExtensionProvider), std::optional<QString>("1001"));
        QCOMPARE(m_container->read(currentExtensionIdProvider), std::optional<QString>("ext-demo-1001"));
        QCOMPARE(m_hookCalls, (QStringList {"identify 1001 ten-demo usr-demo-agent", "reapply", "reportSession"}));

        QCOMPARE(m_engine->registrations.size(), 1);
        const SipCredentials credentials = m_engine->registrations.first();
        QCOMPARE(credentials.user, QStringLiteral("1001"));
        QCOMPARE(credentials.password, QStringLiteral("demo-sip-1001"));
        QCOMPARE(credentials.domain, QStringLiteral("127.0.0.1"));
        QCOMPARE(credentials.displayName, std::optional<QString>("Ana Demo"));
        QCOMPARE(credentials.wssUrl, AppEnv::sipWssUrl("127.0.0.1"));

        QCOMPARE(m_container->read(agentStatusProvider), QStringLiteral("available"));
        QTRY_COMPARE(m_standIn->requestsTo(kStatusPath).size(), 1);
        QCOMPARE(m_standIn->requestsTo(kStatusPath).first().json().toObject().value("status").toString(),
            QStringLiteral("available"));
        QTRY_COMPARE(m_container->read(sessionPersistedProvider), std::optional<bool>(true));
        QVERIFY(storedSession());
        QCOMPARE(m_store->entries().value("tervanis.email"), kAgentEmail);
        QVERIFY(CrashReporter::readRecent().contains("login (recordar sesión: true)"));
    }

    void loginFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QJsonValue>("answer"); // undefined: the demo's own answer
        QTest::addColumn<int>("kind");
        QTest::newRow("wrong password") << QStringLiteral("nope") << QJsonValue() << int(FailureKind::unauthorized);
        QTest::newRow("empty answer") << kPassword << QJsonValue(QJsonObject {}) << int(FailureKind::unknown);
        QTest::newRow("answer without token")
            << kPassword << QJsonValue(QJsonObject {{"user", QJsonObject {{"id", "u"}}}}) << int(FailureKind::unknown);
        QTest::newRow("answer not an object") << kPassword << QJsonValue(QJsonArray {1}) << int(FailureKind::unknown);
    }
    void loginFailures()
    {
        QFETCH(QString, password);
        QFETCH(QJsonValue, answer);
        QFETCH(int, kind);
        if (!answer.isNull()) {
            m_standIn->on("POST", "/api/v1/auth/login").json(answer);
        }
        startContainer();
        const auto outcome = waitForTask(completes(controller().login(kAgentEmail, password, true)));
        const auto failure = outcome.errorAs<AppFailure>();
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QVERIFY(state().is<Unauthenticated>());
        QCOMPARE(token(), std::nullopt);
        QCOMPARE(m_engine->registrations.size(), 0);
        // The e-mail of every attempt is remembered, successful or not.
        QTRY_COMPARE(m_store->entries().value("tervanis.email"), kAgentEmail);
    }

    void secondFactor_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("code") << PlatformDemo::twoFactorCode() << false << false << true;
        QTest::newRow("backup code") << PlatformDemo::twoFactorCode() << true << false << true;
        QTest::newRow("wrong code") << QStringLiteral("000000") << false << false << false;
        QTest::newRow("expired pending code") << PlatformDemo::twoFactorCode() << false << true << false;
    }
    void secondFactor()
    {
        QFETCH(QString, code);
        QFETCH(bool, backup);
        QFETCH(bool, expired);
        QFETCH(bool, signedIn);
        if (expired) {
            m_standIn->on("POST", "/api/v1/auth/verify-2fa")
                .json(QJsonObject {{"message", "Código expirado"}})
                .status(401);
        }
        startContainer();
        QVERIFY(!waitForTask(completes(controller().login(kTwoFactorEmail, kPassword, false))).error);
        const AuthState afterLogin = state();
        const auto *pending = afterLogin.as<TwoFactorPending>();
        QVERIFY(pending);
        QCOMPARE(pending->pendingToken, QStringLiteral("demo-pending-1"));
        QCOMPARE(pending->email, kTwoFactorEmail);
        QVERIFY(pending->expiresAt > QDateTime::currentDateTimeUtc());
        QCOMPARE(token(), std::nullopt);

        const auto outcome = waitForTask(completes(controller().verifyTwoFactor(code, backup)));
        const QJsonObject sent = m_standIn->requestsTo("/api/v1/auth/verify-2fa").last().json().toObject();
        QCOMPARE(sent.value("pending_token").toString(), QStringLiteral("demo-pending-1"));
        QCOMPARE(sent.value("is_backup_code").toBool(), backup);
        QCOMPARE(state().is<Authenticated>(), signedIn);
        if (!signedIn) {
            QCOMPARE(outcome.errorAs<AppFailure>()->kind(), FailureKind::unauthorized);
            QVERIFY(state().is<TwoFactorPending>()); // the user may try again
        }
        // "Remember" was off: nothing stored.
        QTest::qWait(0);
        QVERIFY(!storedSession());
    }

    void verifyWithoutPendingDoesNothing()
    {
        startContainer();
        QVERIFY(!waitForTask(completes(controller().verifyTwoFactor("123456", false))).error);
        QVERIFY(state().is<Unauthenticated>());
        QCOMPARE(m_standIn->requestsTo("/api/v1/auth/verify-2fa").size(), 0);
    }

    void extensionDecidesRegistration_data()
    {
        QTest::addColumn<int>("extension");
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<bool>("registered");
        QTest::newRow("active") << int(Extension::active) << std::optional<QString>("1001") << true;
        QTest::newRow("inactive") << int(Extension::inactive) << std::optional<QString>("1001") << false;
        QTest::newRow("none") << int(Extension::none) << std::optional<QString>() << false;
    }
    void extensionDecidesRegistration()
    {
        QFETCH(int, extension);
        QFETCH(std::optional<QString>, number);
        QFETCH(bool, registered);
        m_standIn->on("POST", "/api/v1/auth/login").json(loginAnswer(86400, Extension(extension)));
        startContainer();
        m_container->set(agentStatusProvider, QStringLiteral("offline"));
        signIn(false);
        QCOMPARE(m_container->read(currentExtensionProvider), number);
        QCOMPARE(m_engine->registrations.size(), registered ? 1 : 0);
        QCOMPARE(m_container->read(agentStatusProvider),
            registered ? QStringLiteral("available") : QStringLiteral("offline"));
        QCOMPARE(waitForTask(controller().reconnectSip()).value, std::optional<bool>(registered));
        QCOMPARE(m_engine->registrations.size(), registered ? 2 : 0);
        // Sent without waiting for it: allow it time to arrive, or to be wrongly sent.
        if (registered) {
            QTRY_COMPARE(m_standIn->requestsTo(kStatusPath).size(), 1);
        } else {
            QTest::qWait(200);
            QCOMPARE(m_standIn->requestsTo(kStatusPath).size(), 0);
        }
    }

    void refreshBeforeExpiry()
    {
        m_standIn->on("POST", "/api/v1/auth/login").json(loginAnswer(70)); // due in 10 s, run in 10 ms
        startContainer();
        signIn(true);
        const Session first = *currentSession();
        int sessionChanges = 0;
        int userKeyChanges = 0;
        auto sessionListen
            = m_container->listen(sessionProvider, [&](const auto &, const auto &) { ++sessionChanges; });
        auto keyListen
            = m_container->listen(sessionUserKeyProvider, [&](const auto &, const auto &) { ++userKeyChanges; });
        QTRY_COMPARE(refreshCount(), 1);
        QTRY_VERIFY(currentSession()->tokens.accessToken != first.tokens.accessToken);
        const Session renewed = *currentSession();
        QCOMPARE(token(), std::optional<QString>(renewed.tokens.accessToken));
        QCOMPARE(renewed.permissions, QStringList {"jwt:perm"}); // from the new token's claim
        QCOMPARE(sessionChanges, 1);
        QCOMPARE(userKeyChanges, 0);
        // The refresh went out on the auth client: no bearer token.
        QVERIFY(m_standIn->requestsTo(kRefreshPath).first().header("Authorization").isEmpty());
        // Remembered: the stored record now holds the new tokens. Nothing of the sign-in is repeated.
        QTRY_VERIFY(m_store->entries().value("tervanis.session").contains(renewed.tokens.refreshToken));
        QCOMPARE(m_engine->registrations.size(), 1);
        QCOMPARE(m_hookCalls.count("reportSession"), 1);
        QVERIFY(*controller().scheduledRefreshDelay() > std::chrono::hours(23));
    }

    void concurrentRefreshIsOne()
    {
        startContainer();
        signIn(false);
        m_standIn->on("POST", "/api/v1/auth/refresh")
            .handler([](const StandInRequest &) {
                return StandInResponse::json(QJsonObject {{"tokens", tokensObject(86400)}});
            })
            .delay(std::chrono::milliseconds(200));
        std::vector<QCoro::Task<>> runners;
        QString oldToken = *token();
        m_standIn->on("GET", "/api/v1/probe").handler([oldToken](const StandInRequest &request) {
            if (request.header("Authorization") == "Bearer " + oldToken.toUtf8()) {
                return StandInResponse::json(QJsonObject {{"message", "expired"}}, 401);
            }
            return StandInResponse::json(QJsonObject {{"ok", true}});
        });
        const auto client = m_container->read(httpClientProvider);
        int succeeded = 0;
        int failed = 0;
        auto one = [&]() -> QCoro::Task<> {
            try {
                co_await api::get(*client, QStringLiteral("/probe"));
                ++succeeded;
            } catch (...) {
                ++failed;
            }
        };
        for (int i = 0; i < 50; ++i) {
            runners.push_back(one());
        }
        QTRY_COMPARE(succeeded + failed, 50);
        QCOMPARE(succeeded, 50);
        QCOMPARE(refreshCount(), 1);
        QCOMPARE(m_standIn->requestsTo("/api/v1/probe").size(), 100); // each re-sent exactly once
    }

    // A refusal that arrives after a refresh has replaced the token it was sent with: it is resent with the new
    // token, and the finished refresh is not followed by another one.
    void lateRefusalOfAReplacedTokenRefreshesNoMore()
    {
        startContainer();
        signIn(false);
        const QString oldToken = *token();
        m_standIn->on("GET", "/api/v1/slow-probe")
            .handler([oldToken](const StandInRequest &request) {
                if (request.header("Authorization") == "Bearer " + oldToken.toUtf8()) {
                    return StandInResponse::json(QJsonObject {{"message", "expired"}}, 401);
                }
                return StandInResponse::json(QJsonObject {{"ok", true}});
            })
            .delay(std::chrono::milliseconds(1000));
        const auto client = m_container->read(httpClientProvider);
        QCoro::Task<QJsonValue> late = api::get(*client, QStringLiteral("/slow-probe"));
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn->requestsTo("/api/v1/slow-probe").size(), 1, 15000);
        QVERIFY(!waitForTask(completes(controller().refreshTokens())).error);
        QCOMPARE(refreshCount(), 1);
        QVERIFY(*token() != oldToken);

        const auto outcome = waitForTask(std::move(late));
        QVERIFY(!outcome.error);
        QCOMPARE(refreshCount(), 1);
        const auto sent = m_standIn->requestsTo("/api/v1/slow-probe");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().header("Authorization"), "Bearer " + token()->toUtf8());
    }

    void secondUnauthorizedReachesCaller()
    {
        startContainer();
        signIn(false);
        m_standIn->on("GET", "/api/v1/probe").json(QJsonObject {}).status(401);
        m_standIn->on("GET", "/api/v1/auth/probe").json(QJsonObject {}).status(401);
        const auto client = m_container->read(httpClientProvider);

        const auto outcome = waitForTask(api::get(*client, QStringLiteral("/probe")));
        QCOMPARE(outcome.errorAs<AppFailure>()->kind(), FailureKind::unauthorized);
        QCOMPARE(m_standIn->requestsTo("/api/v1/probe").size(), 2);
        QCOMPARE(refreshCount(), 1);

        // "/auth/" paths are never refreshed.
        QCOMPARE(waitForTask(api::get(*client, QStringLiteral("/auth/probe"))).errorAs<AppFailure>()->kind(),
            FailureKind::unauthorized);
        QCOMPARE(m_standIn->requestsTo("/api/v1/auth/probe").size(), 1);
        QCOMPARE(refreshCount(), 1);

        // Nor is anything once signed out.
        QVERIFY(!waitForTask(completes(controller().logout())).error);
        QCOMPARE(waitForTask(api::get(*client, QStringLiteral("/probe"))).errorAs<AppFailure>()->kind(),
            FailureKind::unauthorized);
        QCOMPARE(refreshCount(), 1);
    }

    void refreshRefusedSignsOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void refreshRefusedSignsOut()
    {
        QFETCH(int, status);
        startContainer();
        signIn(true);
        QTRY_VERIFY(storedSession());
        m_standIn->on("POST", "/api/v1/auth/refresh").json(QJsonObject {{"message", "Sesión expirada"}}).status(status);
        m_standIn->on("GET", "/api/v1/probe").json(QJsonObject {}).status(401);

        // The waiting request fails with its own first 401.
        const auto outcome = waitForTask(api::get(*m_container->read(httpClientProvider), QStringLiteral("/probe")));
        QCOMPARE(outcome.errorAs<AppFailure>()->kind(), FailureKind::unauthorized);
        QCOMPARE(m_standIn->requestsTo("/api/v1/probe").size(), 1);
        QTRY_VERIFY(state().is<Unauthenticated>());
        QCOMPARE(token(), std::nullopt);
        QCOMPARE(m_container->read(currentExtensionProvider), std::nullopt);
        QCOMPARE(m_container->read(currentExtensionIdProvider), std::optional<QString>("ext-demo-1001"));
        QVERIFY(!storedSession());
        QCOMPARE(m_engine->unregisterCount, 1);
        QCOMPARE(controller().scheduledRefreshDelay(), std::nullopt);
        QVERIFY(m_hookCalls.contains("clearUser"));
    }

    void transientRefreshRetriesOnSchedule()
    {
        m_standIn->on("POST", "/api/v1/auth/login").json(loginAnswer(60)); // due at once
        m_standIn->on("POST", "/api/v1/auth/refresh").json(QJsonObject {}).status(503).times(5);
        startContainer();
        signIn(true);
        const Session first = *currentSession();
        QTRY_VERIFY(storedSession());
        const QString storedRecord = m_store->entries().value("tervanis.session");

        QTRY_COMPARE_WITH_TIMEOUT(refreshCount(), 6, 10000); // five failures, then the default route answers
        QTRY_COMPARE(controller().refreshAttempts(), 0);
        QString log = CrashReporter::readRecent(1024 * 1024);
        qsizetype from = 0;
        for (const int seconds : {5, 15, 45, 90, 90}) {
            const QString line
                = QStringLiteral("refresh transitorio (server): reintento en %1s — la sesión guardada se conserva")
                      .arg(seconds);
            from = log.indexOf(line, from);
            QVERIFY2(from >= 0, qPrintable(line));
            from += line.size();
        }
        QVERIFY(currentSession()->tokens.accessToken != first.tokens.accessToken);

        // Meanwhile the session and the stored record were kept; a new failure series starts at 5 s again.
        m_standIn->on("POST", "/api/v1/auth/refresh").json(QJsonObject {}).status(503).times(1);
        waitForTask(completes(controller().refreshTokens()));
        QCOMPARE(controller().refreshAttempts(), 1);
        QCOMPARE(
            controller().scheduledRefreshDelay(), std::optional<std::chrono::milliseconds>(std::chrono::seconds(5)));
        QVERIFY(state().is<Authenticated>());
        Q_UNUSED(storedRecord);
    }

    void transientRefreshKeepsEverything()
    {
        startContainer();
        signIn(true);
        QTRY_VERIFY(storedSession());
        const QString record = m_store->entries().value("tervanis.session");
        const QString before = *token();
        m_standIn->on("POST", "/api/v1/auth/refresh").json(QJsonObject {}).status(503);
        waitForTask(completes(controller().refreshTokens()));
        QCOMPARE(controller().refreshAttempts(), 1);
        QCOMPARE(token(), std::optional<QString>(before));
        QVERIFY(state().is<Authenticated>());
        QCOMPARE(m_store->entries().value("tervanis.session"), record);
        QCOMPARE(
            controller().scheduledRefreshDelay(), std::optional<std::chrono::milliseconds>(std::chrono::seconds(5)));
    }

    void refreshWithoutExpiryDoesNotLoop()
    {
        startContainer();
        signIn(false);
        QJsonObject tokens = tokensObject(0);
        tokens.remove("expires_at");
        QElapsedTimer clock;
        clock.start();
        // Shared: refreshes go on until the container goes, after this function has returned.
        auto arrivals = std::make_shared<QList<qint64>>();
        m_standIn->on("POST", "/api/v1/auth/refresh").handler([clock, arrivals, tokens](const StandInRequest &) {
            arrivals->append(clock.elapsed());
            return StandInResponse::json(QJsonObject {{"tokens", tokens}});
        });
        waitForTask(completes(controller().refreshTokens()));
        QCOMPARE(currentSession()->tokens.accessToken, tokens.value("access_token").toString());
        QCOMPARE(
            controller().scheduledRefreshDelay(), std::optional<std::chrono::milliseconds>(std::chrono::seconds(60)));
        // 60 s scaled is 60 ms, counted from the first answer, which came after the first request: a loop would
        // send the next one at once. Only this lower bound is firm (a coarse timer may fire up to 5 % early).
        QTRY_VERIFY(arrivals->size() >= 2);
        const qint64 gap = arrivals->at(1) - arrivals->at(0);
        QVERIFY2(gap >= 57, qPrintable(QString::number(gap)));
    }

    void concurrentCallersShareOneRefresh()
    {
        startContainer();
        signIn(false);
        m_standIn->on("POST", "/api/v1/auth/refresh")
            .handler([](const StandInRequest &) { return StandInResponse::json(tokensObject(86400)); })
            .delay(std::chrono::milliseconds(100));
        int done = 0;
        auto one = [&]() -> QCoro::Task<> {
            co_await controller().refreshTokens();
            ++done;
        };
        std::vector<QCoro::Task<>> runners;
        for (int i = 0; i < 5; ++i) {
            runners.push_back(one());
        }
        QTRY_COMPARE(done, 5);
        QCOMPARE(refreshCount(), 1);
    }

    void logoutAlwaysCompletes_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("unregisterFails");
        QTest::newRow("all well") << false << false;
        QTest::newRow("store fails") << true << false;
        QTest::newRow("unregister fails") << false << true;
        QTest::newRow("both fail") << true << true;
    }
    void logoutAlwaysCompletes()
    {
        QFETCH(bool, storeFails);
        QFETCH(bool, unregisterFails);
        startContainer();
        signIn(true);
        QTRY_VERIFY(storedSession());
        if (storeFails) {
            m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        }
        m_engine->failUnregister = unregisterFails;
        const int requestsBefore = m_standIn->requestCount();

        QVERIFY(!waitForTask(completes(controller().logout())).error);
        QVERIFY(state().is<Unauthenticated>());
        QCOMPARE(token(), std::nullopt);
        QCOMPARE(m_container->read(currentExtensionProvider), std::nullopt);
        QCOMPARE(m_container->read(currentExtensionIdProvider), std::optional<QString>("ext-demo-1001"));
        QCOMPARE(m_container->read(sessionProvider), std::nullopt);
        QCOMPARE(m_engine->unregisterCount, 1);
        QCOMPARE(m_standIn->requestCount(), requestsBefore); // no REST call
        const QString log = CrashReporter::readRecent();
        QCOMPARE(log.contains("AuthController.logout(clearSession)"), storeFails);
        QCOMPARE(log.contains("AuthController.logout(unregister)"), unregisterFails);
        QVERIFY(log.contains("logout ← usuario"));
        m_store->setFailure(std::nullopt);
        QCOMPARE(storedSession(), storeFails);
    }

    // A refresh still out when the user signs out belongs to the session that ends: the sign-out closes it (the
    // platform sees the request end before its answer goes out) and the signed-out user gets no new token pair.
    void logoutClosesTheRefreshInFlight()
    {
        startContainer();
        signIn(true);
        QTRY_VERIFY(storedSession());
        const QString signedOutRefreshToken = currentSession()->tokens.refreshToken;
        // Held well inside the refresh client's own 15 s limit, so only the sign-out can close it early.
        m_standIn->on("POST", "/api/v1/auth/refresh")
            .handler([](const StandInRequest &) {
                return StandInResponse::json(QJsonObject {{"tokens", tokensObject(86400)}});
            })
            .delay(std::chrono::seconds(12));
        int refreshed = 0;
        auto refresh = [&]() -> QCoro::Task<> {
            co_await controller().refreshTokens();
            ++refreshed;
        };
        auto running = refresh();
        QTRY_COMPARE_WITH_TIMEOUT(refreshCount(), 1, 10000);
        QCOMPARE(m_standIn->requestsTo(kRefreshPath).first().json().toObject().value("refresh_token").toString(),
            signedOutRefreshToken);

        QVERIFY(!waitForTask(completes(controller().logout())).error);
        QVERIFY(state().is<Unauthenticated>());
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn->closedUnansweredTo(kRefreshPath).size(), 1, 8000);
        QVERIFY(m_standIn->answeredTo(kRefreshPath).isEmpty());
        QTRY_COMPARE(refreshed, 1); // its callers are released
        // Signed out for good: no token, nothing stored, no refresh scheduled, none sent again.
        QVERIFY(state().is<Unauthenticated>());
        QCOMPARE(token(), std::nullopt);
        QVERIFY(!storedSession());
        QVERIFY(!controller().scheduledRefreshDelay());
        QCOMPARE(refreshCount(), 1);
    }

    // The title bar's quality probe may still be shown while a sign-out runs (the shell goes only once it has
    // ended): from the moment the sign-out begins it asks the platform nothing more, and the next sign-in starts it
    // again.
    void noProbeOnceSignOutBegins()
    {
        const QString probePath = QStringLiteral("/api/v1/contact-center/agents/status-counts");
        startContainer();
        signIn(false);
        QVERIFY(!m_container->read(signingOutProvider));
        const kit::Subscription bars = m_container->listen(connectionLatencyProvider, [](const auto &, const auto &) {});
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn->requestsTo(probePath).size(), 1, 10000);

        bool signingOutWhenUnregistering = false;
        m_engine->onUnregister = [&] { signingOutWhenUnregistering = m_container->read(signingOutProvider); };
        QVERIFY(!waitForTask(completes(controller().logout())).error);
        QVERIFY(signingOutWhenUnregistering);
        QVERIFY(m_container->read(signingOutProvider));
        // Nothing can announce a request that is never sent: one probe period, and a second, goes by.
        QTest::qWait(int(std::chrono::milliseconds(connectionProbeInterval).count()) + 1000);
        QCOMPARE(m_standIn->requestsTo(probePath).size(), 1);

        signIn(false);
        QVERIFY(!m_container->read(signingOutProvider));
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn->requestsTo(probePath).size(), 2, 10000);
    }

    void noSecretInFilesOrLogs()
    {
        m_standIn->on("POST", "/api/v1/auth/login").json(loginAnswer(70));
        startContainer();
        signIn(true);
        const Session first = *currentSession();
        QTRY_COMPARE(refreshCount(), 1);
        QTRY_VERIFY(currentSession()->tokens.accessToken != first.tokens.accessToken);
        QTRY_COMPARE(m_container->read(sessionPersistedProvider), std::optional<bool>(true));
        // A failing store and an unreadable record leave log entries: still without the record.
        m_store->setEntry("tervanis.session", m_store->entries().value("tervanis.session").chopped(3));
        QVERIFY(!waitForTask(m_container->read(sessionStoreProvider)->loadSession()).value->has_value());
        const Session renewed = *currentSession();

        const QString written = everythingWritten();
        QVERIFY(written.contains("sesión guardada en el llavero")); // the log is there and was read
        for (const QString &secret : {first.tokens.accessToken, first.tokens.refreshToken, renewed.tokens.accessToken,
                 renewed.tokens.refreshToken, renewed.extension->sipPassword}) {
            QVERIFY2(!written.contains(secret), qPrintable(secret.left(12)));
        }
    }

    void permissionsFromJwt_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::optional<QStringList>>("expected");
        const auto part = [](const QByteArray &json) {
            return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QTest::newRow("list, empty dropped") << "h." + part(R"({"permissions":["a","","b"]})") + ".s"
                                             << std::optional<QStringList>(QStringList {"a", "b"});
        QTest::newRow("url-safe alphabet")
            << "h." + part(R"({"permissions":["??>>"]})") + ".s" << std::optional<QStringList>(QStringList {"??>>"});
        QTest::newRow("two parts") << "h." + part(R"({"permissions":["a"]})") << std::optional<QStringList>();
        QTest::newRow("not base64") << QStringLiteral("h.@@@.s") << std::optional<QStringList>();
        QTest::newRow("not an object") << "h." + part("[1]") + ".s" << std::optional<QStringList>();
        QTest::newRow("claim not a list")
            << "h." + part(R"({"permissions":"a"})") + ".s" << std::optional<QStringList>();
        QTest::newRow("no claim") << "h." + part(R"({"sub":"x"})") + ".s" << std::optional<QStringList>();
    }
    void permissionsFromJwt()
    {
        QFETCH(QString, token);
        QFETCH(std::optional<QStringList>, expected);
        QCOMPARE(AuthController::permissionsFromJwt(token), expected);
    }
};

QTEST_GUILESS_MAIN(TestAuthController)
#include "tst_auth_controller.moc"
