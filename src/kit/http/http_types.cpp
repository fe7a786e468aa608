/*
 * Holds the data side of a call: header lookup, multipart parts, errors and cancellation. Copies
 * of a token share one CancelState, so cancelling through one copy is seen by all. Following links
 * two states through weak pointers, and a cancel travels from parent to child as an ordinary
 * listener call. Nothing here locks, so linked tokens need to stay on one thread.
 */
#include "kit/http/http_types.h"

#include <QFileInfo>

#include <vector>

namespace kit {

namespace detail {
struct CancelState
{
    bool cancelled = false;
    QString reason;
    // Starts at 1 because subscribe() returns 0 when it registers nothing.
    int nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    // The tokens this one follows, with its listener id in each: let go of when the last copy goes, so a
    // long-lived parent does not gather the listeners of every request that ever followed it.
    std::vector<std::pair<std::weak_ptr<CancelState>, int>> parents;

    // Ids are unique only within one parent, so each is paired with the state that issued it. A
    // parent that is already gone fails to lock and is skipped.
    ~CancelState()
    {
        for (const auto &[weak, id] : parents) {
            if (const auto parent = weak.lock()) {
                std::erase_if(parent->listeners, [id = id](const auto &listener) { return listener.first == id; });
            }
        }
    }

    void cancel(const QString &why)
    {
        // The first cancel wins: later calls neither change the reason nor run listeners again.
        if (cancelled) {
            return;
        }
        // Set before the callbacks run, so a listener that cancels again returns at once and one
        // that subscribes is called immediately.
        cancelled = true;
        reason = why;
        // A listener may unsubscribe others while we run, so work on a copy.
        const auto called = std::exchange(listeners, {});
        // The member list is already empty here, so unsubscribing from inside a callback does not
        // stop another one taken into this run.
        for (const auto &[id, callback] : called) {
            callback();
        }
    }
};
} // namespace detail

QString httpErrorTypeName(HttpErrorType type)
{
    switch (type) {
    case HttpErrorType::connectionError:
        return QStringLiteral("connectionError");
    case HttpErrorType::connectTimeout:
        return QStringLiteral("connectTimeout");
    case HttpErrorType::sendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpErrorType::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpErrorType::badResponse:
        return QStringLiteral("badResponse");
    case HttpErrorType::cancel:
        return QStringLiteral("cancel");
    case HttpErrorType::badCertificate:
        return QStringLiteral("badCertificate");
    case HttpErrorType::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

// The first match wins. A missing header and one with an empty value both give an empty result.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Leaves exactly one entry, placed last: setting "ACCEPT" on a list with "Accept" and "accept"
// drops both and appends one.
void setHeaderValue(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    removeHeaderValue(headers, name);
    headers.append({name, value});
}

void removeHeaderValue(HttpHeaders &headers, const QByteArray &name)
{
    headers.removeIf([&name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

HttpCancelToken::HttpCancelToken() : m_state(std::make_shared<detail::CancelState>()) { }

void HttpCancelToken::cancel(const QString &reason)
{
    m_state->cancel(reason);
}

// Const because it changes the shared state, not the token's pointer. Following the same parent
// twice is harmless, as the second cancel finds the child already cancelled.
void HttpCancelToken::follow(const HttpCancelToken &parent) const
{
    if (parent.m_state == m_state || m_state->cancelled) {
        return;
    }
    if (parent.m_state->cancelled) {
        m_state->cancel(parent.m_state->reason);
        return;
    }
    // The parent's list owns the callback, so a strong child pointer would keep the child alive as
    // long as the parent, and a strong parent pointer would form a cycle.
    const std::weak_ptr<detail::CancelState> child = m_state;
    const std::weak_ptr<detail::CancelState> weakParent = parent.m_state;
    const int id = parent.subscribe([child, weakParent] {
        const auto state = child.lock();
        const auto from = weakParent.lock();
        if (state && from) {
            state->cancel(from->reason);
        }
    });
    m_state->parents.emplace_back(parent.m_state, id);
}

bool HttpCancelToken::isCancelled() const
{
    return m_state->cancelled;
}

QString HttpCancelToken::reason() const
{
    return m_state->reason;
}

// On a cancelled token the callback runs before this returns, so it can't rely on the caller
// having the id yet.
int HttpCancelToken::subscribe(std::function<void()> callback) const
{
    if (m_state->cancelled) {
        callback();
        return 0;
    }
    const int id = m_state->nextId++;
    m_state->listeners.emplace_back(id, std::move(callback));
    return id;
}

void HttpCancelToken::unsubscribe(int id) const
{
    std::erase_if(m_state->listeners, [id](const auto &listener) { return listener.first == id; });
}

HttpMultipart &HttpMultipart::addField(const QString &name, const QString &value)
{
    m_parts.append(Part {name, value.toUtf8(), {}, {}, {}});
    return *this;
}

HttpMultipart &HttpMultipart::addBytes(
    const QString &name, const QByteArray &data, const QString &fileName, const QByteArray &contentType)
{
    m_parts.append(Part {name, data, {}, fileName, contentType});
    return *this;
}

// Stores only the path and does not open the file here. With no fileName, "/tmp/a/report.pdf" is
// sent as "report.pdf".
HttpMultipart &HttpMultipart::addFile(
    const QString &name, const QString &filePath, const QString &fileName, const QByteArray &contentType)
{
    m_parts.append(
        Part {name, {}, filePath, fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName, contentType});
    return *this;
}

HttpRequest::HttpRequest(QByteArray method, QString path) : method(std::move(method)), path(std::move(path)) { }

HttpError::HttpError(HttpErrorType type, QString message, HttpRequest request, std::optional<HttpResponse> response)
    : m_type(type), m_message(std::move(message)), m_request(std::move(request)), m_response(std::move(response))
{
    // Reads the members, since the message parameter has been moved from.
    m_what = (httpErrorTypeName(m_type) + QStringLiteral(": ") + m_message).toUtf8();
}

// A response whose status is zero or negative counts as having none.
std::optional<int> HttpError::statusCode() const
{
    if (m_response && m_response->statusCode > 0) {
        return m_response->statusCode;
    }
    return std::nullopt;
}

} // namespace kit
