#include <QTest>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "core/network/app_failure.h"
#include "data/models/auth_dtos.h"
#include "data/repositories/auth_repository.h"
#include "domain/entities/json_read.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {
// Text that is not valid JSON, or whose top level is not an object, yields an empty object. A typo
// in a literal below would therefore act like "{}" and not stop the test here.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Works only for answers that parse as a completed sign-in; std::get throws
// std::bad_variant_access if the parser chose the two-factor branch.
Session sessionOf(const QJsonObject &answer)
{
    return std::get<AuthSuccess>(authwire::parseAuthResult(answer)).session;
}
} // namespace

// The readers of the sign-in answers, and the exchanges against the stand-in on the repository's own client.
class TestAuthRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<ApiAuthRepository> m_repository;

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        // Starts from a copy of the current settings, so apart from the address and the CA file
        // they stay as they were.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        // Has to come after the override, as the address and CA file can reach this object only
        // through AppEnv.
        m_repository = std::make_unique<ApiAuthRepository>();
    }
    void cleanup()
    {
        // The client goes before the server it talks to, and the settings are restored once
        // neither is left.
        m_repository.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    // Only the JSON value true selects the two-factor branch. The text "true" and the number 1
    // both lead to a session, even in the last row, where there are no tokens at all.
    void twoFactorBranch_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("twoFactor");
        QTest::newRow("true") << QByteArray("{\"requires_2fa\":true,\"pending_token\":\"p\",\"user_email\":\"e\"}")
                              << true;
        QTest::newRow("string true") << QByteArray("{\"requires_2fa\":\"true\",\"tokens\":{\"access_token\":\"a\"}}")
                                     << false;
        QTest::newRow("number 1") << QByteArray("{\"requires_2fa\":1}") << false;
    }
    void twoFactorBranch()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, twoFactor);
        const AuthResult result = authwire::parseAuthResult(parse(json));
        QCOMPARE(std::holds_alternative<AuthTwoFactorRequired>(result), twoFactor);
    }

    void twoFactorWithoutToken()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // With neither a token nor an expiry in the answer, parsing still succeeds: the token is
        // empty and the expiry falls back to the current time.
        const auto pending
            = std::get<AuthTwoFactorRequired>(authwire::parseAuthResult(parse("{\"requires_2fa\":true}")));
        QCOMPARE(pending.pendingToken, QString());
        // The expected moment lies between the two clock readings taken around the parse, with one
        // second of slack at the lower end.
        QVERIFY(pending.expiresAt >= before.addSecs(-1) && pending.expiresAt <= QDateTime::currentDateTimeUtc());
        QCOMPARE(pending.expiresAt.timeSpec(), Qt::UTC);
    }

    void userFields_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("role");
        // A full_name that is present wins even when empty, so "Ana" is not used. The role falls
        // back to "user" when role_code is missing.
        QTest::newRow("full name empty, no fallback")
            << QByteArray("{\"full_name\":\"\",\"first_name\":\"Ana\"}") << QString() << "user";
        QTest::newRow("first name only") << QByteArray("{\"first_name\":\"Ana\",\"role_code\":\"agent\"}") << "Ana"
                                         << "agent";
        // The two parts are joined with one space; the row above shows that a missing last name
        // leaves no trailing space.
        QTest::newRow("both names") << QByteArray("{\"first_name\":\"Ana\",\"last_name\":\"Ruiz\"}") << "Ana Ruiz"
                                    << "user";
        QTest::newRow("nothing") << QByteArray("{}") << QString() << "user";
    }
    void userFields()
    {
        QFETCH(QByteArray, user);
        QFETCH(QString, fullName);
        QFETCH(QString, role);
        QJsonObject answer;
        answer.insert("user", QJsonDocument::fromJson(user).object());
        const Session session = sessionOf(answer);
        QCOMPARE(session.fullName, fullName);
        QCOMPARE(session.roleCode, role);
    }

    void listsChannelsAndExtension()
    {
        // The user's own phone_extension and a top-level one are both present, with ids "inner"
        // and "top", to show which is used.
        const Session session = sessionOf(parse(
            "{ \"user\": {\"permissions\": [\"a\", \"\", 3], \"channels\": [{\"code\": \"sms\"}, \"bare\", {\"code\": "
            "\"email\", \"name\": \"Correo\", \"color\": \"#80FF0000\", \"is_active\": false}], \"phone_extension\": "
            "{\"id\": \"inner\"}}, \"phone_extension\": {\"id\": \"top\", \"extension\": \"1001\", \"is_active\": "
            "\"true\"}, \"tenant\": {\"id\": \"t\", \"sip_domain\": \"sip.example\"}, \"tokens\": {\"access_token\": "
            "\"a\", \"refresh_token\": \"r\", \"expires_at\": \"2030-01-01T00:00:00+02:00\"}}"));
        // Empty entries are kept and the number 3 becomes the text "3".
        QCOMPARE(session.permissions, (QStringList {"a", "", "3"}));
        // Three entries go in and two come out, since the bare string is not an object and is
        // dropped.
        QCOMPARE(session.channels.size(), 2);
        // The first channel has only a code, so its name falls back to that code, its colour to
        // the default grey, and it counts as active.
        QCOMPARE(session.channels[0].name, QStringLiteral("sms"));
        QCOMPARE(session.channels[0].colorValue, 0xFF8A93A1u);
        QVERIFY(session.channels[0].isActive);
        QCOMPARE(session.channels[1].name, QStringLiteral("Correo"));
        QCOMPARE(session.channels[1].colorValue, 0x80FF0000u);
        QVERIFY(!session.channels[1].isActive);
        QCOMPARE(session.extension->id, QStringLiteral("top"));
        QVERIFY(!session.extension->isActive); // only the JSON value true
        QCOMPARE(session.tenant.sipDomain, QStringLiteral("sip.example"));
        // Expiry times are converted to UTC: midnight on 1 January 2030 at +02:00 is 22:00 on 31
        // December 2029.
        QCOMPARE(session.tokens.expiresAt, QDateTime(QDate(2029, 12, 31), QTime(22, 0), Qt::UTC));
        // A top-level extension that is not an object hides the inner one.
        QVERIFY(
            !sessionOf(parse("{\"phone_extension\":\"x\",\"user\":{\"phone_extension\":{\"id\":\"i\"}}}")).extension);
    }

    // Colours are packed as alpha, red, green, blue. Six digits get alpha FF in front, eight are
    // taken as they stand, and "#FFF" is read as the plain number 0xFFF. Empty text, a colour name
    // and a 0x prefix give the default 0xFF8A93A1.
    void colorFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("color");
        QTest::newRow("six digits opaque") << "#25D366" << 0xFF25D366u;
        QTest::newRow("eight digits keep alpha") << "#80FF0000" << 0x80FF0000u;
        QTest::newRow("three digits not expanded") << "#FFF" << 0xFFFu;
        QTest::newRow("empty") << "" << 0xFF8A93A1u;
        QTest::newRow("name") << "red" << 0xFF8A93A1u;
        QTest::newRow("0x prefix") << "0xFF0000" << 0xFF8A93A1u;
    }
    void colorFromHex()
    {
        QFETCH(QString, text);
        QFETCH(quint32, color);
        QCOMPARE(authwire::colorFromHex(text), color);
    }

    // A missing user or tokens key is tolerated in the tests around this one, but a key holding
    // the wrong type must throw and not fall back to defaults.
    void wrongTypesFail()
    {
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, authwire::parseAuthResult(parse("{\"user\":\"x\"}")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, authwire::parseRefresh(parse("{\"tokens\":[1]}")));
    }

    void refreshShapes()
    {
        // The tokens may sit at the top level or under "tokens"; both shapes must give the same
        // three values.
        const Tokens top = authwire::parseRefresh(
            parse("{\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_at\":\"2030-01-01T00:00:00Z\"}"));
        const Tokens nested = authwire::parseRefresh(parse(
            "{\"tokens\":{\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_at\":\"2030-01-01T00:00:00Z\"}}"));
        QCOMPARE(top.accessToken, nested.accessToken);
        QCOMPARE(top.refreshToken, nested.refreshToken);
        QCOMPARE(top.expiresAt, nested.expiresAt);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // An expiry that cannot be read as a date does not fail the parse; the result is a time no
        // earlier than now.
        QVERIFY(authwire::parseRefresh(parse("{\"expires_at\":\"soon\"}")).expiresAt >= before);
    }

    void exchanges()
    {
        m_standIn->on("POST", "/api/v1/auth/login").fixture("auth/login_agent.json");
        // Answers the verification with yet another request for a second factor, which
        // verifyTwoFactor must report as a failure and not pass on.
        m_standIn->on("POST", "/api/v1/auth/verify-2fa").json(QJsonObject {{"requires_2fa", true}});
        m_standIn->on("POST", "/api/v1/auth/refresh")
            .json(QJsonObject {{"tokens", QJsonObject {{"access_token", "n"}}}});
        m_standIn->on("POST", "/api/v1/auth/forgot-password").json(QJsonObject {});
        m_standIn->on("GET", "/api/v1/sso/check/:domain")
            .json(QJsonObject {{"sso_enabled", "yes"}, {"login_url", "u"}});

        // The fixture carries no tokens: a sign-in without an access token is refused.
        const auto login = waitForTask(m_repository->login("a@b.c", "pw"));
        QCOMPARE(login.errorAs<AppFailure>()->kind(), FailureKind::unknown);
        QCOMPARE(m_standIn->lastRequest().json().toObject(), (QJsonObject {{"email", "a@b.c"}, {"password", "pw"}}));

        const auto verify = waitForTask(m_repository->verifyTwoFactor("p", "123", true));
        QCOMPARE(*verify.errorAs<AppFailure>()->message(), QStringLiteral("Respuesta 2FA inesperada"));
        QCOMPARE(m_standIn->lastRequest().json().toObject(),
            (QJsonObject {{"pending_token", "p"}, {"code", "123"}, {"is_backup_code", true}}));

        // An answer with nothing but an access token is enough for a refresh. The old refresh
        // token goes in the body, and the request carries no Authorization header.
        QCOMPARE(waitForTask(m_repository->refresh("r1", {})).value->accessToken, QStringLiteral("n"));
        QCOMPARE(m_standIn->lastRequest().json().toObject(), (QJsonObject {{"refresh_token", "r1"}}));
        QVERIFY(m_standIn->lastRequest().header("Authorization").isEmpty());

        // The domain typed by the user is one escaped path segment.
        const auto sso = waitForTask(m_repository->ssoCheck("evil/../x?y"));
        QVERIFY(!sso.value->enabled); // only the JSON value true
        QCOMPARE(sso.value->loginUrl, QStringLiteral("u"));
        // Both slashes and the question mark are escaped, so neither "/../" nor "?y" can change
        // the path or start a query. The dots need no escaping.
        QCOMPARE(m_standIn->lastRequest().rawPath, QByteArray("/api/v1/sso/check/evil%2F..%2Fx%3Fy"));
    }

    // The kinds are stored as int, so the enum needs no metatype declaration for the data table.
    void failuresMapped_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::newRow("401") << 401 << int(FailureKind::unauthorized);
        QTest::newRow("503") << 503 << int(FailureKind::server);
    }
    void failuresMapped()
    {
        QFETCH(int, status);
        QFETCH(int, kind);
        m_standIn->on("POST", "/api/v1/auth/login").json(QJsonObject {{"message", "no"}}).status(status);
        const auto failure = waitForTask(m_repository->login("a@b.c", "pw")).errorAs<AppFailure>();
        QCOMPARE(int(failure->kind()), kind);
        QCOMPARE(failure->status(), std::optional<int>(status));
        // Holds for 503 as well as 401: one login call produces exactly one request.
        QCOMPARE(m_standIn->requestCount(), 1); // never retried
    }
};

QTEST_GUILESS_MAIN(TestAuthRepository)
#include "tst_auth_repository.moc"
