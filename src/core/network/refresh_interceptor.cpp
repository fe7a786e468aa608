#include "refresh_interceptor.h"

#include "core/network/resend.h"

#include "kit/http/http_client.h"

namespace tervanis {

RefreshInterceptor::RefreshInterceptor(kit::HttpClient *client, Session session)
    : m_client(client), m_session(std::move(session))
{ }

QCoro::Task<kit::HttpStep> RefreshInterceptor::onError(kit::HttpError error)
{
    const QString retriedKey = QString::fromLatin1(kRetriedKey);
    // The sign-in exchanges themselves are never refreshed: that would wait on itself.
    if (error.statusCode() != 401 || error.request().path.startsWith(QLatin1String("/auth/"))
        || error.request().extra.value(retriedKey).toBool() || !m_session.isAuthenticated()) {
        co_return kit::HttpStep::next(std::move(error));
    }

    // Refused for a token that a refresh has replaced since it was sent: the new one is tried without refreshing
    // again, so a burst of refusals costs one refresh however late its answers come.
    const QByteArray sentWith = error.request().header("Authorization");
    const auto refused = [&sentWith](const std::optional<QString> &token) {
        return !token || sentWith == "Bearer " + token->toUtf8();
    };
    if (refused(m_session.accessToken())) {
        co_await m_session.refreshTokens();
    }
    // A refresh that failed for a passing reason keeps the refused token: sending it again would only be refused
    // once more and shown as an expired session. The request waits for the renewal the refresh timer brings.
    while (m_session.tokenChanged && m_session.isAuthenticated() && refused(m_session.accessToken())) {
        co_await m_session.tokenChanged();
    }
    const std::optional<QString> token = m_session.accessToken();
    if (!token || !m_session.isAuthenticated()) {
        co_return kit::HttpStep::next(std::move(error)); // the refresh ended in a logout
    }

    kit::HttpRequest again = error.request();
    again.setHeader("Authorization", "Bearer " + token->toUtf8());
    again.extra.insert(retriedKey, true);
    kit::HttpStep step = co_await resendThrough(*m_client, std::move(again));
    co_return step;
}

} // namespace tervanis
