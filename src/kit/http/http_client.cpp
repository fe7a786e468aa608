/*
 * Sends HTTP requests through QNetworkAccessManager as coroutines that either return a response or
 * throw an HttpError. send() leads a request through the interceptors, then transport(), then the
 * response or error interceptors. transport() builds the Qt request, starts it and waits on
 * ReplyEnd, while a ReplyWatch attached to the reply measures the phases, collects the body and
 * records why it was aborted. ReplyGuard disposes of the reply on each way out. The network
 * manager and the TLS settings are created on first use, and the code after the wait uses local
 * data only, because the client may be gone by then.
 */
#include "kit/http/http_client.h"

#include "kit/net/tls_trust.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>

#include <coroutine>

namespace kit {

namespace {

using std::chrono::milliseconds;

// The body of a JSON response may be any JSON value, scalars included; an empty body is undefined.
QJsonValue decodeJson(const QByteArray &body, bool *ok)
{
    *ok = true;
    if (body.trimmed().isEmpty()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    QJsonParseError parseError;
    // Qt's parser expects an array or object at the top, so the body is wrapped in brackets: true
    // becomes [true] and yields its one element. A body of 1,2 becomes [1,2], has two elements and
    // is rejected.
    const auto document = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        *ok = false;
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.array().at(0);
}

// A scalar is written inside an array and the brackets are cut off again: ["hi"] becomes "hi".
// Callers handle an undefined value themselves, since an array would turn it into null.
QByteArray encodeJson(const QJsonValue &value)
{
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    const auto wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Names and file names go inside a quoted header parameter: no quote or line break may end it early.
QByteArray dispositionParameter(const QString &text)
{
    // A file name a"b.txt goes out as a%22b.txt.
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

// Qt numbers connection errors from 1 and proxy errors up to 199; from 201 on come errors derived
// from the server's answer. HostNotFoundError (3) is therefore a transport error, while
// ContentNotFoundError (203) is left to the status code check.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code > 0 && code < 200;
}

enum class Phase { connecting, sending, receiving };

// Times one reply through its phases and remembers why it was aborted, so that a time-out is never
// mistaken for a cancellation or a connection failure.
class ReplyWatch : public QObject
{
public:
    // Being a child of the reply, the watch is deleted with it. The save file is only borrowed and
    // must outlive the reply's signals.
    ReplyWatch(QNetworkReply *reply, const HttpRequest &request, bool hasBody, milliseconds connectTimeout,
        milliseconds sendTimeout, milliseconds receiveTimeout, QSaveFile *saveFile)
        : QObject(reply)
        , m_reply(reply)
        , m_request(request)
        , m_hasBody(hasBody)
        , m_sendTimeout(sendTimeout)
        , m_receiveTimeout(receiveTimeout)
        , m_saveFile(saveFile)
    {
        m_timer.setSingleShot(true);
        // The type is worked out when the timer fires, so one timer serves all three phases.
        connect(&m_timer, &QTimer::timeout, this, [this] { abortWith(timeoutType()); });
        restartTimer(connectTimeout);

        // Whichever comes first of encryption, a sent request or upload progress ends the
        // connecting phase; leaveConnecting() ignores the later ones.
        connect(reply, &QNetworkReply::encrypted, this, [this] { leaveConnecting(); });
        // Emitted after the first write on a connected socket, usually before the body has gone out; the
        // sending phase ends with the last upload progress, which Qt always reports.
        connect(reply, &QNetworkReply::requestSent, this, [this] { leaveConnecting(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent > 0) {
                leaveConnecting();
            }
            if (m_phase == Phase::sending) {
                if (total > 0 && sent >= total) {
                    enterReceiving();
                } else {
                    // Each step of progress starts the send time-out afresh, so it limits a stall
                    // and not the whole upload.
                    restartTimer(m_sendTimeout);
                }
            }
            // Qt reports (0, 0) when the reply ends; it says nothing about the upload.
            if (m_request.onSendProgress && (sent > 0 || total > 0)) {
                m_request.onSendProgress(sent, total);
            }
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { answered(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            answered();
            drain();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            answered();
            if (m_request.onReceiveProgress) {
                m_request.onReceiveProgress(received, total);
            }
        });
        connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
            // The errors are only recorded, not ignored, so the handshake still fails. A non-empty
            // list later tells a rejected certificate from other handshake failures.
            for (const auto &error : errors) {
                m_sslErrors.append(error.errorString());
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this] { m_timer.stop(); });
        m_cancelId = m_request.cancelToken.subscribe([this] { abortWith(HttpErrorType::cancel); });
    }

    // The token may outlive this object, and its callback captures this.
    ~ReplyWatch() override { m_request.cancelToken.unsubscribe(m_cancelId); }

    std::optional<HttpErrorType> abortReason() const { return m_abortReason; }
    const QStringList &sslErrors() const { return m_sslErrors; }
    Phase phase() const { return m_phase; }
    bool writeFailed() const { return m_writeFailed; }

    // Body bytes go to the file only for a 2xx answer; anything else stays in memory for the error.
    void drain()
    {
        // An aborted reply is closed and has nothing more to read.
        if (!m_reply->isOpen()) {
            return;
        }
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty()) {
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_saveFile && status >= 200 && status < 300) {
            if (m_saveFile->write(chunk) != chunk.size() && !m_writeFailed) {
                // Set before abort(), which emits finished at once. Without the flag the failure
                // would look like a cancellation, the error Qt reports after an abort.
                m_writeFailed = true;
                m_reply->abort();
            }
        } else {
            // With a save file and a 404 answer, the error page is kept here and ends up in the
            // thrown error's response, not in the file.
            m_body.append(chunk);
        }
    }

    QByteArray takeBody() { return std::exchange(m_body, {}); }

private:
    HttpErrorType timeoutType() const
    {
        switch (m_phase) {
        case Phase::connecting:
            return HttpErrorType::connectTimeout;
        case Phase::sending:
            return HttpErrorType::sendTimeout;
        case Phase::receiving:
            return HttpErrorType::receiveTimeout;
        }
        return HttpErrorType::unknown;
    }

    void abortWith(HttpErrorType type)
    {
        // The first reason stands: a cancellation arriving after a time-out does not replace it,
        // and a finished reply is left as it is.
        if (m_abortReason || m_reply->isFinished()) {
            return;
        }
        // Must be recorded before abort(), because finished is emitted from inside that call.
        m_abortReason = type;
        m_reply->abort();
    }

    // A time-out of zero or less means no limit; the timer is then stopped so that the previous
    // phase's limit does not run on.
    void restartTimer(milliseconds timeout)
    {
        if (timeout.count() > 0) {
            m_timer.start(timeout);
        } else {
            m_timer.stop();
        }
    }

    void leaveConnecting()
    {
        if (m_phase != Phase::connecting) {
            return;
        }
        if (m_hasBody) {
            m_phase = Phase::sending;
            restartTimer(m_sendTimeout);
        } else {
            // With no body there is nothing to send, so the receive time-out starts right away.
            enterReceiving();
        }
    }

    void enterReceiving()
    {
        m_phase = Phase::receiving;
        restartTimer(m_receiveTimeout);
    }

    // A server may answer before the upload is complete; the phase then moves on, and later upload
    // progress no longer restarts the send time-out. Each sign of data renews the receive
    // time-out, so with a limit of 30 seconds a long download goes on as long as no gap reaches 30
    // seconds.
    void answered()
    {
        if (m_phase != Phase::receiving) {
            m_phase = Phase::receiving;
        }
        restartTimer(m_receiveTimeout);
    }

    QNetworkReply *m_reply;
    // A copy, so the callbacks and the cancel token stay usable independently of the caller's
    // request.
    HttpRequest m_request;
    bool m_hasBody;
    milliseconds m_sendTimeout;
    milliseconds m_receiveTimeout;
    QSaveFile *m_saveFile;
    QTimer m_timer;
    Phase m_phase = Phase::connecting;
    std::optional<HttpErrorType> m_abortReason;
    QStringList m_sslErrors;
    QByteArray m_body;
    bool m_writeFailed = false;
    int m_cancelId = 0;
};

// Drops a reply without letting its late signals reach a coroutine frame that is gone. The reply may
// already be gone itself when its manager was destroyed first.
class ReplyGuard
{
public:
    ReplyGuard() = default;
    ReplyGuard(const ReplyGuard &) = delete;
    ReplyGuard &operator=(const ReplyGuard &) = delete;
    ~ReplyGuard()
    {
        if (!m_reply) {
            return;
        }
        // Disconnected first, since abort() emits finished synchronously and would otherwise call
        // into a frame that is being torn down.
        m_reply->disconnect();
        if (!m_reply->isFinished()) {
            m_reply->abort();
        }
        // Deletion is deferred, as this may run while the reply's own signals are still being
        // handled.
        m_reply->deleteLater();
    }

    void reset(QNetworkReply *reply) { m_reply = reply; }
    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

// Resumes the waiting request when its reply finishes, or when the reply is destroyed unfinished because its
// client (and with it the network manager) went away: a request must end either way, never wait forever.
// The resumption is queued, so it never runs inside the manager's destructor, and is dropped with the frame.
class ReplyEnd
{
public:
    explicit ReplyEnd(QNetworkReply *reply) : m_reply(reply) { }

    // A reply that is missing or already finished will send no further signal, so the coroutine
    // continues without suspending.
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Receiver of both connections and of the queued call. It lives in the coroutine frame
        // through this awaiter, so destroying the frame disconnects the signals and discards a
        // pending resumption.
        m_context = std::make_unique<QObject>();
        const auto resume = [this, handle] {
            // A reply can finish and then be destroyed before the queued call runs; resuming the
            // same handle twice would be undefined behaviour.
            if (m_ended) {
                return;
            }
            m_ended = true;
            QMetaObject::invokeMethod(m_context.get(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), resume);
        QObject::connect(m_reply, &QObject::destroyed, m_context.get(), resume);
    }
    void await_resume() const noexcept { }

private:
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QObject> m_context;
    bool m_ended = false;
};

// Turns Qt's error into the client's own kind for failures that ReplyWatch did not cause itself. A
// failed handshake counts as a bad certificate only if certificate errors were recorded; the phase
// tells what a time-out reported by Qt refers to.
HttpErrorType transportErrorType(QNetworkReply::NetworkError error, bool certificateRejected, Phase phase)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return HttpErrorType::connectionError;
    case QNetworkReply::TimeoutError:
        return phase == Phase::connecting ? HttpErrorType::connectTimeout : HttpErrorType::receiveTimeout;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorType::cancel;
    case QNetworkReply::SslHandshakeFailedError:
        return certificateRejected ? HttpErrorType::badCertificate : HttpErrorType::connectionError;
    default:
        return HttpErrorType::unknown;
    }
}

QString abortMessage(HttpErrorType type, const HttpRequest &request)
{
    switch (type) {
    case HttpErrorType::connectTimeout:
        return QStringLiteral("connection not established in time");
    case HttpErrorType::sendTimeout:
        return QStringLiteral("request body not sent in time");
    case HttpErrorType::receiveTimeout:
        return QStringLiteral("no answer received in time");
    case HttpErrorType::cancel:
        return request.cancelToken.reason().isEmpty() ? QStringLiteral("request cancelled")
                                                      : request.cancelToken.reason();
    default:
        return QStringLiteral("request aborted");
    }
}

// A request that sets zero does not fall back to the client's value: zero counts as given and
// turns the limit off.
milliseconds pick(const std::optional<milliseconds> &perRequest, milliseconds fallback)
{
    return perRequest ? *perRequest : fallback;
}

} // namespace

QList<QSslCertificate> HttpClientOptions::loadCaFile(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    // FixedString has the path taken literally, so that characters such as * or [ in a folder name
    // are not read as a pattern.
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::move(options))
{
}

QNetworkAccessManager &HttpClient::manager()
{
    // Made with the first request: clients exist from the start, and the network stack's set-up is not part of
    // drawing the first screen.
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        // Authorization must never follow a redirect to another origin.
        m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *m_manager;
}

HttpClient::~HttpClient()
{
    // Runs before the members are destroyed, so the token is cancelled while the network manager
    // still exists.
    m_closed.cancel(QStringLiteral("client closed"));
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    m_interceptors.append(std::move(interceptor));
}

// An absolute URL in the path replaces the base URL entirely. Otherwise the two are joined with
// exactly one slash: a base ending in /api/ and the path users give /api/users. A relative path
// without a base yields an invalid URL, which transport() rejects.
QUrl HttpClient::resolveUrl(const HttpRequest &request) const
{
    QUrl url;
    const QUrl asGiven(request.path);
    if (!asGiven.isRelative()) {
        url = asGiven;
    } else {
        QString base = m_options.baseUrl.toString(QUrl::FullyEncoded);
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        const QString path = request.path.startsWith(QLatin1Char('/')) || request.path.isEmpty()
            ? request.path
            : QLatin1Char('/') + request.path;
        url = base.isEmpty() ? QUrl() : QUrl(base + path);
    }
    if (!request.query.isEmpty() && url.isValid()) {
        // Encoded by hand so that the order holds and "+", "&" and "=" inside values survive.
        QStringList pairs;
        for (const auto &[key, value] : request.query) {
            // A value a+b is written as a%2Bb, since many servers read a bare plus sign as a
            // space.
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        }
        const QString existing = url.query(QUrl::FullyEncoded);
        const QString added = pairs.join(QLatin1Char('&'));
        // Parameters already in the path come first: x=1 in the path and y=2 in the query give
        // x=1&y=2. Strict mode keeps the percent-encoding made above as it is.
        url.setQuery(existing.isEmpty() ? added : existing + QLatin1Char('&') + added, QUrl::StrictMode);
    }
    return url;
}

// Interceptors run in the order they were added, in all three stages. A request step may continue,
// supply a response or supply an error; the last two skip the network and the remaining request
// handlers. followOn() then decides whether the handlers of the next stage still run. An exception
// thrown by an interceptor itself is not caught here and goes straight to the caller.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // A handler added while this call runs applies to later calls only.
    const auto interceptors = m_interceptors;
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    bool runResponseHandlers = true;
    bool runErrorHandlers = true;

    for (const auto &interceptor : interceptors) {
        HttpStep step = co_await interceptor->onRequest(request);
        if (step.kind() == HttpStep::Kind::next) {
            if (step.request()) {
                // The replacement is what later interceptors and the network see.
                request = std::move(*step.request());
            }
            continue;
        }
        if (step.kind() == HttpStep::Kind::resolve) {
            response = std::move(step.response());
            runResponseHandlers = step.followOn();
        } else {
            error = std::move(step.error());
            runErrorHandlers = step.followOn();
        }
        break;
    }

    if (!response && !error) {
        try {
            response = co_await transport(request);
        } catch (HttpError &failure) {
            // The error is only stored here, because co_await is not allowed inside a catch block
            // and the error handlers have to be awaited.
            error = std::move(failure);
        }
    }

    if (response && runResponseHandlers) {
        for (const auto &interceptor : interceptors) {
            HttpStep step = co_await interceptor->onResponse(*response);
            if (step.kind() == HttpStep::Kind::next) {
                if (step.response()) {
                    response = std::move(step.response());
                }
                continue;
            }
            if (step.kind() == HttpStep::Kind::resolve) {
                response = std::move(step.response());
            } else {
                // Turning a response into an error hands it to the error stage below, unless the
                // step asks for that to be skipped.
                response.reset();
                error = std::move(step.error());
                runErrorHandlers = step.followOn();
            }
            break;
        }
    }

    if (error && runErrorHandlers) {
        for (const auto &interceptor : interceptors) {
            HttpStep step = co_await interceptor->onError(*error);
            if (step.kind() == HttpStep::Kind::next) {
                if (step.error()) {
                    error = std::move(step.error());
                }
                continue;
            }
            if (step.kind() == HttpStep::Kind::resolve) {
                // An error handler can rescue the request with a response; that response does not
                // pass through the response handlers again.
                error.reset();
                response = std::move(step.response());
            } else {
                error = std::move(step.error());
            }
            break;
        }
    }

    if (error || !response) {
        throw error ? std::move(*error) : HttpError(HttpErrorType::unknown, QStringLiteral("no response"), request);
    }
    co_return std::move(*response);
}

// Performs one network exchange. Local problems such as a cancelled token, an invalid URL or an
// unreadable file are thrown before anything is sent.
QCoro::Task<HttpResponse> HttpClient::transport(HttpRequest request)
{
    if (request.cancelToken.isCancelled()) {
        throw HttpError(HttpErrorType::cancel, abortMessage(HttpErrorType::cancel, request), request);
    }
    const QUrl url = resolveUrl(request);
    if (!url.isValid() || url.scheme().isEmpty()) {
        throw HttpError(
            HttpErrorType::unknown, QStringLiteral("invalid URL for path \"%1\"").arg(request.path), request);
    }

    QNetworkRequest networkRequest(url);
    HttpHeaders headers = m_options.headers;
    // Applied after the client's default headers, so that the request has the last word.
    for (const auto &[name, value] : request.headers) {
        setHeaderValue(headers, name, value);
    }
    // The type implied by the body is filled in only where neither the client nor the request
    // named one.
    if (std::holds_alternative<QJsonValue>(request.body) && headerValue(headers, "Content-Type").isEmpty()) {
        setHeaderValue(headers, "Content-Type", "application/json");
    } else if (const auto *bytes = std::get_if<HttpBytesBody>(&request.body);
               bytes && headerValue(headers, "Content-Type").isEmpty()) {
        setHeaderValue(headers, "Content-Type", bytes->contentType);
    } else if (std::holds_alternative<HttpMultipart>(request.body)) {
        // The multipart writer sets its own type with the boundary.
        removeHeaderValue(headers, "Content-Type");
    }
    for (const auto &[name, value] : headers) {
        networkRequest.setRawHeader(name, value);
    }
    // Cookies are neither added from the manager's jar nor stored in it; a caller that wants them
    // has to set the header itself.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // HTTP/1.1 only: a multiplexed stream reports neither connection nor request-sent progress, which the
    // connect and receive time-outs are measured by.
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // Made on the first request, not with the client: loading the TLS backend and its settings takes tens of
    // milliseconds, and the client is made while the first window is built. Extra CAs add to the system's;
    // verification stays on.
    if (!m_ssl) {
        m_ssl = std::make_unique<QSslConfiguration>(net::verifyingTlsConfiguration(m_options.extraCaCertificates));
    }
    networkRequest.setSslConfiguration(*m_ssl);

    // Declared before the reply guard and so destroyed after it, as the watch writes through a
    // plain pointer. QSaveFile writes to a temporary file, so leaving without commit() keeps an
    // existing target untouched.
    std::unique_ptr<QSaveFile> saveFile;
    if (!request.saveToFile.isEmpty()) {
        saveFile = std::make_unique<QSaveFile>(request.saveToFile);
        if (!saveFile->open(QIODevice::WriteOnly)) {
            throw HttpError(HttpErrorType::unknown,
                QStringLiteral("cannot write %1: %2").arg(request.saveToFile, saveFile->errorString()), request);
        }
    }

    ReplyGuard reply;
    bool hasBody = false;
    if (const auto *json = std::get_if<QJsonValue>(&request.body)) {
        // An undefined value means no body at all, while a JSON null is sent as the text null.
        const QByteArray data = json->isUndefined() ? QByteArray() : encodeJson(*json);
        hasBody = !data.isEmpty();
        reply.reset(manager().sendCustomRequest(networkRequest, request.method, data));
    } else if (const auto *bytes = std::get_if<HttpBytesBody>(&request.body)) {
        hasBody = !bytes->data.isEmpty();
        reply.reset(manager().sendCustomRequest(networkRequest, request.method, bytes->data));
    } else if (const auto *multipart = std::get_if<HttpMultipart>(&request.body)) {
        auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        for (const auto &part : multipart->parts()) {
            QHttpPart httpPart;
            QByteArray disposition = "form-data; name=\"" + dispositionParameter(part.name) + '"';
            if (!part.fileName.isEmpty()) {
                disposition += "; filename=\"" + dispositionParameter(part.fileName) + '"';
            }
            httpPart.setRawHeader("Content-Disposition", disposition);
            if (!part.contentType.isEmpty() && (!part.fileName.isEmpty() || !part.filePath.isEmpty())) {
                httpPart.setRawHeader("Content-Type", part.contentType);
            }
            if (!part.filePath.isEmpty()) {
                // The form owns the file, so the throw below closes and frees both, and otherwise
                // the file stays open as long as the form lives.
                auto *file = new QFile(part.filePath, form.get());
                if (!file->open(QIODevice::ReadOnly)) {
                    throw HttpError(HttpErrorType::unknown,
                        QStringLiteral("cannot read %1: %2").arg(part.filePath, file->errorString()), request);
                }
                httpPart.setBodyDevice(file);
            } else {
                httpPart.setBody(part.data);
            }
            form->append(httpPart);
        }
        hasBody = true;
        reply.reset(manager().sendCustomRequest(networkRequest, request.method, form.get()));
        // Qt reads the form while sending but does not take ownership, so it is tied to the
        // reply's lifetime.
        form.release()->setParent(reply.get());
    } else {
        reply.reset(manager().sendCustomRequest(networkRequest, request.method));
    }

    // Owned by the reply. The pointer is valid only while the reply exists, which is why the reply
    // is checked first after the wait.
    auto *watch = new ReplyWatch(reply.get(), request, hasBody, pick(request.connectTimeout, m_options.connectTimeout),
        pick(request.sendTimeout, m_options.sendTimeout), pick(request.receiveTimeout, m_options.receiveTimeout),
        saveFile.get());

    co_await ReplyEnd(reply.get());
    if (!reply.get()) {
        // Not retried: the client a retry would go through is the one that is gone.
        throw HttpError(HttpErrorType::cancel, QStringLiteral("the client was closed during the request"), request);
    }
    // Picks up bytes that arrived without a readyRead of their own before the end.
    watch->drain();

    HttpResponse response;
    response.request = request;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        response.headers.append({name, value});
    }
    // Empty for a successful download to a file, since those bytes went to disk.
    response.bytes = watch->takeBody();

    // The order of the following checks matters. A time-out, a cancellation and a failed write all
    // end in abort(), which Qt reports as OperationCanceledError; testing Qt's error first would
    // make each of them look like a cancellation.
    if (const auto reason = watch->abortReason()) {
        throw HttpError(*reason, abortMessage(*reason, request), request);
    }
    if (watch->writeFailed()) {
        throw HttpError(HttpErrorType::unknown,
            QStringLiteral("cannot write %1: %2").arg(request.saveToFile, saveFile->errorString()), request);
    }
    const auto networkError = reply->error();
    // A status code alone is not enough: a connection lost in the middle of a 200 answer has a
    // status but only part of the body. A status of 0 means that no answer arrived.
    if (response.statusCode <= 0 || isTransportError(networkError)) {
        QString message = reply->errorString();
        if (!watch->sslErrors().isEmpty()) {
            message += QStringLiteral(" (") + watch->sslErrors().join(QStringLiteral("; ")) + QLatin1Char(')');
        }
        throw HttpError(
            transportErrorType(networkError, !watch->sslErrors().isEmpty(), watch->phase()), message, request);
    }

    bool jsonOk = true;
    if (request.responseType == HttpResponseType::json) {
        // Decoded before the status check, so that an error answer carries its JSON too. For a
        // failed status a body that is not JSON is still reported as badResponse with that status.
        response.json = decodeJson(response.bytes, &jsonOk);
    }
    if (!response.isSuccess()) {
        throw HttpError(HttpErrorType::badResponse,
            QStringLiteral("HTTP %1 %2").arg(response.statusCode).arg(QString::fromUtf8(response.reasonPhrase)),
            request, response);
    }
    if (!jsonOk) {
        throw HttpError(HttpErrorType::unknown, QStringLiteral("answer is not valid JSON"), request, response);
    }
    // The target file is replaced only here, after all checks have passed, so a failed download
    // does not leave a partial file in its place.
    if (saveFile && !saveFile->commit()) {
        throw HttpError(HttpErrorType::unknown,
            QStringLiteral("cannot save %1: %2").arg(request.saveToFile, saveFile->errorString()), request, response);
    }
    co_return response;
}

// The reference parameters are read only before the first suspension, so the caller's arguments
// need not outlive the call.
QCoro::Task<HttpResponse> HttpClient::get(const QString &path, const HttpQuery &query)
{
    HttpRequest request("GET", path);
    request.query = query;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::post(const QString &path, const QJsonValue &json)
{
    HttpRequest request("POST", path);
    // Undefined leaves the request without a JSON body; any other value, null included, is sent.
    if (!json.isUndefined()) {
        request.setJson(json);
    }
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::put(const QString &path, const QJsonValue &json)
{
    HttpRequest request("PUT", path);
    if (!json.isUndefined()) {
        request.setJson(json);
    }
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::patch(const QString &path, const QJsonValue &json)
{
    HttpRequest request("PATCH", path);
    if (!json.isUndefined()) {
        request.setJson(json);
    }
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(const QString &path)
{
    co_return co_await send(HttpRequest("DELETE", path));
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, const QString &filePath)
{
    request.saveToFile = filePath;
    // The body goes to disk, so there is nothing to decode as JSON.
    request.responseType = HttpResponseType::bytes;
    co_return co_await send(std::move(request));
}

} // namespace kit
