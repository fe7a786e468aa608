#include "support/platform_demo.h"

#include "support/platform_standin.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tervanis::testsupport {

namespace {

const QString kPassword = QStringLiteral("Demo-1234");
const QString kAgentEmail = QStringLiteral("agente@demo.tervanis.test");
const QString kSupervisorEmail = QStringLiteral("supervisor@demo.tervanis.test");
const QString kTwoFactorEmail = QStringLiteral("dosfactores@demo.tervanis.test");
const QString kTwoFactorCode = QStringLiteral("123456");
const QString kRefreshPrefix = QStringLiteral("demo-refresh-");
const QString kPendingPrefix = QStringLiteral("demo-pending-");

// Empty means not set: sessions then keep the sip_domain their fixture has.
QString &demoSipDomain()
{
    static QString domain;
    return domain;
}

QByteArray base64Url(const QJsonObject &object)
{
    return QJsonDocument(object)
        .toJson(QJsonDocument::Compact)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Unsigned look-alike of the platform's tokens: the client reads the claims but never verifies them.
QJsonObject freshTokens(const QJsonObject &user)
{
    // Both forms of the expiry come from one instant, an hour ahead: whole seconds in the exp
    // claim and ISO text in expires_at, so they agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expiry = now.addSecs(3600);
    const QJsonObject header {{"alg", "HS256"}, {"typ", "JWT"}};
    const QJsonObject claims {{"sub", user.value("id")}, {"email", user.value("email")},
        {"role", user.value("role_code")}, {"permissions", user.value("permissions")}, {"iat", now.toSecsSinceEpoch()},
        {"exp", expiry.toSecsSinceEpoch()}};
    // A random id fills the signature's place, so two tokens for one user differ even when issued
    // in the same second. Its 32 hex digits become 43 characters of base64 without padding.
    const QByteArray token = base64Url(header) + '.' + base64Url(claims) + '.'
        + QUuid::createUuid()
              .toByteArray(QUuid::Id128)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonObject {{"access_token", QString::fromLatin1(token)},
        {"refresh_token",
            kRefreshPrefix + user.value("id").toString() + QLatin1Char('-')
                + QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"expires_at", expiry.toString(Qt::ISODate)}};
}

QJsonObject sessionFor(const QString &email)
{
    QJsonObject session
        = PlatformStandIn::fixture(email == kSupervisorEmail ? QStringLiteral("auth/login_supervisor.json")
                                                             : QStringLiteral("auth/login_agent.json"))
              .toObject();
    // The claims are taken from the fixture's user, so the fixture has to be loaded before its
    // tokens are replaced.
    session.insert("tokens", freshTokens(session.value("user").toObject()));
    if (!demoSipDomain().isEmpty()) {
        // toObject() returns a copy, so each changed record has to be put back into the session.
        for (const char *part : {"tenant", "phone_extension"}) {
            QJsonObject record = session.value(QLatin1String(part)).toObject();
            record.insert("sip_domain", demoSipDomain());
            session.insert(QLatin1String(part), record);
        }
    }
    return session;
}

StandInResponse invalidCredentials()
{
    return StandInResponse::json(QJsonObject {{"message", "Credenciales inválidas"}}, 401);
}

} // namespace

QList<DemoAccount> PlatformDemo::accounts()
{
    return {{kAgentEmail, kPassword, QStringLiteral("agent")},
        {kSupervisorEmail, kPassword, QStringLiteral("supervisor")},
        {kTwoFactorEmail, kPassword, QStringLiteral("agent with a second factor, code ") + kTwoFactorCode}};
}

QString PlatformDemo::twoFactorCode()
{
    return kTwoFactorCode;
}

void PlatformDemo::setSipDomain(const QString &domain)
{
    demoSipDomain() = domain;
}

void PlatformDemo::installSignIn(PlatformStandIn &standIn)
{
    standIn.on("POST", "/api/v1/auth/login").handler([](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        // Spaces around the address and its case do not matter, but the password has to match
        // exactly.
        const QString email = body.value("email").toString().trimmed().toLower();
        if (body.value("password").toString() != kPassword
            || (email != kAgentEmail && email != kSupervisorEmail && email != kTwoFactorEmail)) {
            return invalidCredentials();
        }
        if (email == kTwoFactorEmail) {
            return StandInResponse::json(QJsonObject {{"requires_2fa", true},
                {"pending_token", kPendingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces)},
                {"pending_token_expires_at", QDateTime::currentDateTimeUtc().addSecs(300).toString(Qt::ISODate)},
                {"user_email", kTwoFactorEmail}});
        }
        return StandInResponse::json(sessionFor(email));
    });

    standIn.on("POST", "/api/v1/auth/verify-2fa").handler([](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        // The prefix and the code are the whole check. The session that follows is the agent's, so
        // this account signs in as the same user as the agent account.
        if (!body.value("pending_token").toString().startsWith(kPendingPrefix)
            || body.value("code").toString() != kTwoFactorCode) {
            return StandInResponse::json(QJsonObject {{"message", "Código inválido"}}, 401);
        }
        return StandInResponse::json(sessionFor(kAgentEmail));
    });

    standIn.on("POST", "/api/v1/auth/refresh").handler([](const StandInRequest &request) {
        const QString refreshToken = request.json().toObject().value("refresh_token").toString();
        if (!refreshToken.startsWith(kRefreshPrefix)) {
            return StandInResponse::json(QJsonObject {{"message", "Sesión expirada"}}, 401);
        }
        // The user id follows the prefix in the token, so "demo-refresh-usr-demo-supervisor-" and
        // a UUID gives the supervisor, and any other id gives the agent. The id in the supervisor
        // fixture has to keep this beginning.
        const bool supervisor = refreshToken.startsWith(kRefreshPrefix + QStringLiteral("usr-demo-supervisor"));
        const QJsonObject user = sessionFor(supervisor ? kSupervisorEmail : kAgentEmail).value("user").toObject();
        return StandInResponse::json(QJsonObject {{"tokens", freshTokens(user)}});
    });

    standIn.on("POST", "/api/v1/auth/forgot-password").json(QJsonObject {{"ok", true}});
    standIn.on("GET", "/api/v1/sso/check/:domain").json(QJsonObject {{"sso_enabled", false}, {"login_url", ""}});
    standIn.on("POST", "/api/v1/telemetry/checkin").json(QJsonObject {{"ok", true}});
    standIn.on("POST", "/error-reports").status(202).json(QJsonObject {});
}

void PlatformDemo::install(PlatformStandIn &standIn)
{
    installSignIn(standIn);
    installAgentDemo(standIn);
    installCallsDemo(standIn);
    installConversationsDemo(standIn);
    installWorkspaceDemo(standIn);
    installMailDemo(standIn);
    installDesktopDemo(standIn);
    installContactsDemo(standIn);
    installRecentsDemo(standIn);
    installPanelsDemo(standIn);
    installChromeDemo(standIn);
    installSupervisionDemo(standIn);
    installCrmopsDemo(standIn);
    installSmsDemo(standIn);
    installScreenShareDemo(standIn);
}

} // namespace tervanis::testsupport
