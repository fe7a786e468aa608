#include "refresh_interceptor.h"

#include "core/network/resend.h"

#include "kit/http/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <coroutine>

namespace tervanis {

namespace {

// One wait of a refused request: resumed once, on the first of a renewal notice, the request's cancellation and
// the time limit. The resumption is posted to the event loop, so the waiter never runs inside the call that woke
// it (a provider's notification, a cancellation, a timer's signal).
struct RefreshWakeState : std::enable_shared_from_this<RefreshWakeState>
{
    std::coroutine_handle<> handle;
    bool woken = false;
    std::weak_ptr<RenewalNotice> notice;
    int noticeId = 0;
    kit::HttpCancelToken cancel;
    int cancelId = 0;
    std::unique_ptr<QTimer> limit;

    void wake()
    {
        if (woken) {
            return;
        }
        woken = true;
        limit->stop();
        if (const std::shared_ptr<RenewalNotice> source = notice.lock()) {
            source->unlisten(noticeId);
        }
        cancel.unsubscribe(cancelId);
        QCoreApplication *loop = QCoreApplication::instance();
        if (!loop) {
            handle.resume();
            return;
        }
        QMetaObject::invokeMethod(
            loop, [self = shared_from_this()] { self->handle.resume(); }, Qt::QueuedConnection);
    }
};

// Holds a plain pointer: GCC 12 may destroy an awaiter temporary twice, which must cost nothing.
struct RefreshWake
{
    RefreshWakeState *state;
    std::chrono::milliseconds within;

    bool await_ready() const noexcept { return state->cancel.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->handle = handle;
        state->limit = std::make_unique<QTimer>();
        state->limit->setSingleShot(true);
        QObject::connect(state->limit.get(), &QTimer::timeout, [state = state] { state->wake(); });
        state->limit->start(within);
        if (const std::shared_ptr<RenewalNotice> source = state->notice.lock()) {
            state->noticeId = source->listen([state = state] { state->wake(); });
        }
        // Last: a token cancelled meanwhile calls back at once.
        state->cancelId = state->cancel.subscribe([state = state] { state->wake(); });
    }
    void await_resume() const noexcept { }
};

std::chrono::milliseconds refreshWaitLeft(const QDeadlineTimer &deadline)
{
    return std::max(std::chrono::milliseconds(deadline.remainingTime()), std::chrono::milliseconds(0));
}

// The refused request ends as the session's renewal did: an answer of the platform with the refresh's status, or
// the refresh's network trouble. Never a 401, which would read as an expired session.
kit::HttpError failedAsTheRenewal(const AppFailure &failure, kit::HttpRequest request)
{
    const QString message = QStringLiteral("la sesión no se pudo renovar: ")
        + failure.message().value_or(failureKindName(failure.kind()));
    if (failure.status() && *failure.status() != 401) {
        kit::HttpResponse response;
        response.statusCode = *failure.status();
        response.request = request;
        return kit::HttpError(kit::HttpErrorType::badResponse, message, std::move(request), std::move(response));
    }
    const kit::HttpErrorType type
        = failure.kind() == FailureKind::network ? kit::HttpErrorType::connectionError : kit::HttpErrorType::unknown;
    return kit::HttpError(type, message, std::move(request));
}

} // namespace

int RenewalNotice::listen(std::function<void()> callback)
{
    const int id = m_nextId++;
    m_listeners.emplace_back(id, std::move(callback));
    return id;
}

void RenewalNotice::unlisten(int id)
{
    std::erase_if(m_listeners, [id](const auto &listener) { return listener.first == id; });
}

void RenewalNotice::notify()
{
    // A listener removes itself (and may remove others) while called, so work on a copy.
    const auto called = m_listeners;
    for (const auto &[id, callback] : called) {
        callback();
    }
}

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
    const auto replaced = [this, &sentWith] {
        const std::optional<QString> token = m_session.accessToken();
        return token && sentWith != "Bearer " + token->toUtf8();
    };
    const auto signedIn = [this] { return m_session.isAuthenticated() && m_session.accessToken(); };
    if (!replaced()) {
        // Asked even while the session waits to retry a failed refresh: the platform may be back (a laptop woken
        // before its network), and one refresh in flight serves every refusal that comes meanwhile.
        const quint64 renewalsBefore = m_session.renewals();
        const quint64 failuresBefore = m_session.failedRenewals();
        const auto renewed = [&] { return m_session.renewals() != renewalsBefore || replaced(); };
        const auto renewalFailed = [&] { return m_session.failedRenewals() != failuresBefore; };
        const kit::HttpCancelToken cancel = error.request().cancelToken;
        const QDeadlineTimer deadline(m_session.waitLimit);
        m_session.refresh();
        // A refresh that fails keeps the refused token: sending it again would only be refused once more and shown
        // as an expired session, so the request ends as the refresh did.
        while (signedIn() && !cancel.isCancelled() && !renewed() && !renewalFailed() && !deadline.hasExpired()) {
            const auto wait = std::make_shared<RefreshWakeState>();
            wait->notice = m_session.notice;
            wait->cancel = cancel;
            co_await RefreshWake {wait.get(), refreshWaitLeft(deadline)};
        }
        if (!signedIn()) {
            co_return kit::HttpStep::next(std::move(error)); // the refresh ended in a logout, or the user left
        }
        if (cancel.isCancelled()) {
            const QString reason = cancel.reason().isEmpty() ? QStringLiteral("request cancelled") : cancel.reason();
            co_return kit::HttpStep::next(kit::HttpError(kit::HttpErrorType::cancel, reason, error.request()));
        }
        if (!renewed()) {
            if (const std::optional<AppFailure> failing = m_session.renewalFailure(); failing && renewalFailed()) {
                co_return kit::HttpStep::next(failedAsTheRenewal(*failing, error.request()));
            }
            co_return kit::HttpStep::next(std::move(error)); // no renewal within the time limit
        }
    }
    const std::optional<QString> token = m_session.accessToken();
    if (!token || !m_session.isAuthenticated()) {
        co_return kit::HttpStep::next(std::move(error));
    }

    kit::HttpRequest again = error.request();
    again.setHeader("Authorization", "Bearer " + token->toUtf8());
    again.extra.insert(retriedKey, true);
    kit::HttpStep step = co_await resendThrough(*m_client, std::move(again));
    co_return step;
}

} // namespace tervanis
