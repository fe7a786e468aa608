#include "retry_interceptor.h"

#include "core/network/resend.h"

#include "kit/http/http_client.h"

#include <QCoroTimer>

namespace tervanis {

RetryInterceptor::RetryInterceptor(kit::HttpClient *client, int maxRetries, std::chrono::milliseconds baseDelay)
    : m_client(client)
    , m_maxRetries(maxRetries)
    , m_baseDelay(baseDelay)
    , m_random(QRandomGenerator::securelySeeded())
{
}

RetryInterceptor::RetryInterceptor(std::weak_ptr<kit::HttpClient> client, int maxRetries,
                                   std::chrono::milliseconds baseDelay)
    : RetryInterceptor(static_cast<kit::HttpClient *>(nullptr), maxRetries, baseDelay)
{
    m_shared = std::move(client);
    m_isShared = true;
}

bool RetryInterceptor::isIdempotent(const kit::HttpRequest &request)
{
    if (request.extra.value(QString::fromLatin1(kRetryableKey)) == QVariant(true)) {
        return true;
    }
    const QByteArray method = request.method.toUpper();
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PUT" || method == "DELETE";
}

bool RetryInterceptor::isTransient(const kit::HttpError &error)
{
    const std::optional<int> status = error.statusCode();
    if (status && (*status == 502 || *status == 503 || *status == 504)) {
        return true;
    }
    switch (error.type()) {
    case kit::HttpErrorType::connectTimeout:
    case kit::HttpErrorType::sendTimeout:
    case kit::HttpErrorType::receiveTimeout:
    case kit::HttpErrorType::connectionError:
        return true;
    case kit::HttpErrorType::badResponse:
    case kit::HttpErrorType::cancel:
    case kit::HttpErrorType::badCertificate:
    case kit::HttpErrorType::unknown:
        return false;
    }
    return false;
}

QCoro::Task<kit::HttpStep> RetryInterceptor::onError(kit::HttpError error)
{
    const QString attemptKey = QString::fromLatin1(kAttemptKey);
    const int attempt = error.request().extra.value(attemptKey, 0).toInt();
    if (!isIdempotent(error.request()) || !isTransient(error) || attempt >= m_maxRetries) {
        co_return kit::HttpStep::next(std::move(error));
    }

    const auto delay = m_baseDelay * (1 << attempt) + std::chrono::milliseconds(m_random.bounded(150));
    co_await QCoro::sleepFor(delay);

    // The client may have gone during the wait (at shutdown): then there is nothing to send through.
    const std::shared_ptr<kit::HttpClient> shared = m_shared.lock();
    kit::HttpClient *client = m_isShared ? shared.get() : m_client;
    if (!client) {
        co_return kit::HttpStep::next(std::move(error));
    }
    kit::HttpRequest again = error.request();
    again.extra.insert(attemptKey, attempt + 1);
    kit::HttpStep step = co_await resendThrough(*client, std::move(again));
    co_return step;
}

} // namespace tervanis
