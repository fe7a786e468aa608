#pragma once

#include "core/network/app_failure.h"
#include "kit/http/http_interceptor.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Wakes the requests waiting for a token renewal: told at the end of every refresh, at sign-out and when the
// session's owner goes. A listener is called on every notice until it is removed.
class RenewalNotice
{
public:
    int listen(std::function<void()> callback);
    void unlisten(int id);
    void notify();

private:
    int m_nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
};

// Last interceptor of the shared client: a signed-in request refused with 401 waits for the one token refresh
// in flight and is sent once more with the renewed token (at once when a refresh has already replaced the token
// it was sent with). The wait ends when the session is renewed (with a new token or the same one); when the
// refresh fails for a passing reason, which reaches the caller as that failure (the platform's trouble, not an
// expired session); at sign-out and when the time limit passes, which reach the caller as the first refusal; and when the request is cancelled, which
// reaches it as a cancellation. A second 401 reaches the caller.
class RefreshInterceptor : public kit::HttpInterceptor
{
public:
    static constexpr auto kRetriedKey = "__retried__";

    struct Session
    {
        std::function<bool()> isAuthenticated;
        std::function<std::optional<QString>()> accessToken;
        // Starts a token refresh unless one is running; never throws. Its end comes through `notice`.
        std::function<void()> refresh;
        // How many refreshes have renewed the session so far, those that handed back the same token included.
        std::function<quint64()> renewals;
        // How many refreshes have failed for a passing reason so far, and the latest such failure while the session
        // still waits for its renewal (none once renewed).
        std::function<quint64()> failedRenewals;
        std::function<std::optional<AppFailure>()> renewalFailure;
        std::shared_ptr<RenewalNotice> notice;
        // The longest a refused request waits for the renewal.
        std::chrono::milliseconds waitLimit {std::chrono::seconds(60)};
    };

    RefreshInterceptor(kit::HttpClient *client, Session session);

    QCoro::Task<kit::HttpStep> onError(kit::HttpError error) override;

private:
    kit::HttpClient *m_client;
    Session m_session;
};

} // namespace tervanis
