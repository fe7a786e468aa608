#pragma once

#include "kit/http/http_interceptor.h"

#include <QString>

#include <functional>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Last interceptor of the shared client: a signed-in request refused with 401 waits for the one token refresh
// in flight and is sent once more with the new token (at once when a refresh has already replaced the token it
// was sent with). When the refresh fails for a passing reason the request waits for the session's renewal, so
// only a real sign-out ends it as refused. A second 401 reaches the caller.
class RefreshInterceptor : public kit::HttpInterceptor
{
public:
    static constexpr auto kRetriedKey = "__retried__";

    struct Session
    {
        std::function<bool()> isAuthenticated;
        std::function<QCoro::Task<>()> refreshTokens; // single-flight, never throws
        std::function<std::optional<QString>()> accessToken;
        // Completes at the next change of the access token (renewed, or gone at sign-out); never throws.
        std::function<QCoro::Task<>()> tokenChanged;
    };

    RefreshInterceptor(kit::HttpClient *client, Session session);

    QCoro::Task<kit::HttpStep> onError(kit::HttpError error) override;

private:
    kit::HttpClient *m_client;
    Session m_session;
};

} // namespace tervanis
