#include "retry_interceptor.h"

#include "core/network/resend.h"

#include "kit/async/owned_sleep.h"
#include "kit/http/http_client.h"

#include <QPointer>

namespace tervanis {

namespace {

// The back-off before a retry, cut short when the request is cancelled or its client goes. Either ends it from the
// event loop, never inside whoever cancels or inside the client's destructor.
QCoro::Task<> backOff(std::chrono::milliseconds delay, kit::HttpCancelToken request, kit::HttpCancelToken client)
{
    QPointer<QObject> wait = new QObject;
    const auto cut = [wait] {
        if (wait) {
            wait->deleteLater();
        }
    };
    const int requestId = request.subscribe(cut);
    const int clientId = client.subscribe(cut);
    co_await kit::sleepFor(wait, delay);
    request.unsubscribe(requestId);
    client.unsubscribe(clientId);
    delete wait.data();
}

} // namespace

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

kit::HttpClient *RetryInterceptor::liveClient(std::shared_ptr<kit::HttpClient> &hold) const
{
    if (!m_isShared) {
        return m_client;
    }
    hold = m_shared.lock();
    return hold.get();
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
    std::shared_ptr<kit::HttpClient> hold;
    kit::HttpClient *client = liveClient(hold);
    // The client may be gone already (its container disposed at shutdown): nothing to wait for then.
    if (!client) {
        co_return kit::HttpStep::next(std::move(error));
    }
    const kit::HttpCancelToken clientClosed = client->closed();
    hold.reset(); // not held through the wait, which ends when the client goes
    co_await backOff(delay, error.request().cancelToken, clientClosed);

    // A request cancelled meanwhile is sent again all the same and ends at once, as a cancelled or refused
    // request does; through a client gone meanwhile there is nothing to send.
    client = liveClient(hold);
    if (!client) {
        co_return kit::HttpStep::next(std::move(error));
    }
    kit::HttpRequest again = error.request();
    again.extra.insert(attemptKey, attempt + 1);
    kit::HttpStep step = co_await resendThrough(*client, std::move(again));
    co_return step;
}

} // namespace tervanis
