#pragma once

#include "kit/http/http_interceptor.h"

#include <QRandomGenerator>

#include <memory>

#include <chrono>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Repeats requests that are safe to repeat after a transient failure, with exponential back-off and jitter.
// Its bookkeeping travels in the request's extra map, so a re-sent request is itself retried while it may.
class RetryInterceptor : public kit::HttpInterceptor
{
public:
    static constexpr auto kAttemptKey = "__retry_attempt__";
    static constexpr auto kRetryableKey = "retryable";

    RetryInterceptor(kit::HttpClient *client, int maxRetries = 3,
                     std::chrono::milliseconds baseDelay = std::chrono::milliseconds(400));
    // For a shared client: a retry whose client is gone by the end of its wait passes the error on instead.
    RetryInterceptor(std::weak_ptr<kit::HttpClient> client, int maxRetries = 3,
                     std::chrono::milliseconds baseDelay = std::chrono::milliseconds(400));

    QCoro::Task<kit::HttpStep> onError(kit::HttpError error) override;

    static bool isIdempotent(const kit::HttpRequest &request);
    static bool isTransient(const kit::HttpError &error);

private:
    // The client to send through, or null when a shared one is gone; hold keeps a shared one alive meanwhile.
    kit::HttpClient *liveClient(std::shared_ptr<kit::HttpClient> &hold) const;

    kit::HttpClient *m_client;
    std::weak_ptr<kit::HttpClient> m_shared;
    bool m_isShared = false;
    int m_maxRetries;
    std::chrono::milliseconds m_baseDelay;
    QRandomGenerator m_random;
};

} // namespace tervanis
