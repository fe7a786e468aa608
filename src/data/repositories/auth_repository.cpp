/*
 * Carries out the sign-in exchanges: each method sends one request, insists on a JSON object in
 * reply and hands it to the authwire parsers. A login may end in a session or in another outcome
 * of AuthResult, which the caller gets as it is; verifyTwoFactor then trades the pending token and
 * a code for the session. Both check that a session really holds an access token before returning
 * it.
 */
#include "auth_repository.h"

#include "core/network/api_client.h"
#include "data/models/auth_dtos.h"
#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

QJsonObject expectObject(const QJsonValue &body)
{
    if (!body.isObject()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("Respuesta no es un objeto JSON"));
    }
    return body.toObject();
}

// A "session" without an access token would sign the user in to a client that can do nothing.
Session requireToken(Session session)
{
    if (session.tokens.accessToken.isEmpty()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("Respuesta de inicio de sesión sin token"));
    }
    return session;
}

} // namespace

ApiAuthRepository::ApiAuthRepository() : m_client(std::make_unique<kit::HttpClient>(apiClientOptions())) { }

// Defined here because the header only forward-declares kit::HttpClient, and unique_ptr needs the
// complete type to delete it.
ApiAuthRepository::~ApiAuthRepository() = default;

QCoro::Task<AuthResult> ApiAuthRepository::login(QString email, QString password)
{
    QJsonObject request;
    request.insert(QStringLiteral("email"), email);
    request.insert(QStringLiteral("password"), password);
    const QJsonValue body = co_await api::post(*m_client, QStringLiteral("/auth/login"), request);
    AuthResult result = authwire::parseAuthResult(expectObject(body));
    // get_if gives null for any outcome other than AuthSuccess, so the token check applies to
    // finished sign-ins only.
    if (auto *success = std::get_if<AuthSuccess>(&result)) {
        success->session = requireToken(std::move(success->session));
    }
    co_return result;
}

QCoro::Task<Session> ApiAuthRepository::verifyTwoFactor(QString pendingToken, QString code, bool isBackupCode)
{
    QJsonObject request;
    request.insert(QStringLiteral("pending_token"), pendingToken);
    request.insert(QStringLiteral("code"), code);
    request.insert(QStringLiteral("is_backup_code"), isBackupCode);
    const QJsonValue body = co_await api::post(*m_client, QStringLiteral("/auth/verify-2fa"), request);
    AuthResult result = authwire::parseAuthResult(expectObject(body));
    auto *success = std::get_if<AuthSuccess>(&result);
    // At this step nothing but a session is acceptable; every other outcome that login would pass
    // on is a failure here.
    if (!success) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("Respuesta 2FA inesperada"));
    }
    co_return requireToken(std::move(success->session));
}

QCoro::Task<Tokens> ApiAuthRepository::refresh(QString refreshToken, std::stop_token stop)
{
    // The request is built by hand because its cancel token is needed before it is sent.
    kit::HttpRequest request("POST", QStringLiteral("/auth/refresh"));
    request.setJson(QJsonObject {{QStringLiteral("refresh_token"), refreshToken}});
    // Copies the token before the request is moved away below. If stop was already requested, the
    // callback runs right here, before sending; otherwise it stays registered until the coroutine
    // ends.
    const std::stop_callback closeOnStop(stop, [cancel = request.cancelToken]() mutable { cancel.cancel(); });
    const QJsonValue body = co_await api::send(*m_client, std::move(request));
    co_return authwire::parseRefresh(expectObject(body));
}

QCoro::Task<> ApiAuthRepository::forgotPassword(QString email)
{
    QJsonObject request;
    request.insert(QStringLiteral("email"), email);
    co_await api::post(*m_client, QStringLiteral("/auth/forgot-password"), request);
}

QCoro::Task<SsoCheck> ApiAuthRepository::ssoCheck(QString domain)
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/sso/check/") + api::seg(domain));
    co_return authwire::parseSsoCheck(expectObject(body));
}

} // namespace tervanis
