#include "session_gate.h"

namespace tervanis {

namespace {

const QString kSignedOut = QStringLiteral("la sesión se cerró");

// What the caller of an abandoned or refused request learns: nobody is signed in any more, as the platform says
// with a 401, so it is read as an ended session and never retried or refreshed.
kit::HttpError signedOut(kit::HttpRequest request)
{
    kit::HttpResponse response;
    response.statusCode = 401;
    response.request = request;
    return kit::HttpError(kit::HttpErrorType::badResponse, kSignedOut, std::move(request), std::move(response));
}

} // namespace

QCoro::Task<kit::HttpStep> SessionGate::onRequest(kit::HttpRequest request)
{
    const QString key = QString::fromLatin1(kSessionKey);
    const QVariant stamp = request.extra.value(key);
    // A retry or a re-send of an earlier session's request goes nowhere, whatever token it still carries.
    if (!m_open || (stamp.isValid() && stamp.toULongLong() != m_session)) {
        co_return kit::HttpStep::reject(signedOut(std::move(request)));
    }
    if (!stamp.isValid()) {
        request.extra.insert(key, m_session);
        request.cancelToken.follow(m_abandon);
    }
    co_return kit::HttpStep::next(std::move(request));
}

QCoro::Task<kit::HttpStep> SessionGate::onError(kit::HttpError error)
{
    const QVariant stamp = error.request().extra.value(QString::fromLatin1(kSessionKey));
    // Abandoned at the sign-out: neither retried nor refreshed by the handlers after this one.
    if (error.type() == kit::HttpErrorType::cancel && stamp.isValid() && stamp.toULongLong() != m_session) {
        co_return kit::HttpStep::reject(signedOut(error.request()));
    }
    co_return kit::HttpStep::next(std::move(error));
}

void SessionGate::tokenChanged(bool hadToken, bool hasToken)
{
    if (hadToken && !hasToken) {
        m_open = false;
        abandonRequests();
    } else if (hasToken) {
        m_open = true;
    }
}

void SessionGate::abandonRequests()
{
    ++m_session;
    kit::HttpCancelToken ended = std::exchange(m_abandon, kit::HttpCancelToken());
    ended.cancel(kSignedOut);
}

} // namespace tervanis
