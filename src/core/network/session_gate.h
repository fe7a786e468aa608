#pragma once

#include "kit/http/http_interceptor.h"

namespace tervanis {

// First interceptor of the shared client: each request belongs to the session it was first sent in. When that
// session ends (its token goes at sign-out) the session's requests still out are abandoned, their retries and
// re-sends are refused, and nothing at all is sent until somebody signs in again. Their callers see a refusal
// (401): the session is over.
class SessionGate : public kit::HttpInterceptor
{
public:
    static constexpr auto kSessionKey = "__session__";

    QCoro::Task<kit::HttpStep> onRequest(kit::HttpRequest request) override;
    QCoro::Task<kit::HttpStep> onError(kit::HttpError error) override;

    // Follows the access token: going from a token to none ends the session, a token after none opens the next.
    void tokenChanged(bool hadToken, bool hasToken);
    // The container that made the client is gone, and with it whoever waits for the requests still out: those are
    // abandoned as at a sign-out, retries and re-sends included. A client still held elsewhere sends new ones.
    void abandonRequests();
    bool isOpen() const { return m_open; }

private:
    quint64 m_session = 1;
    kit::HttpCancelToken m_abandon;
    bool m_open = true;
};

} // namespace tervanis
