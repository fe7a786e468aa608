#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kit {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
using HttpQuery = QList<QPair<QString, QString>>;
using HttpProgress = std::function<void(qint64 done, qint64 total)>;

enum class HttpResponseType { json, bytes };

enum class HttpErrorType {
    connectionError,
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    badResponse,
    cancel,
    badCertificate,
    unknown
};

QString httpErrorTypeName(HttpErrorType type);

// Case-insensitive header helpers; a later value for the same name replaces the earlier one.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name);
void setHeaderValue(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);
void removeHeaderValue(HttpHeaders &headers, const QByteArray &name);

namespace detail {
struct CancelState;
}

// Copies share one state: cancelling any copy cancels every request that carries it, re-sends included.
class HttpCancelToken
{
public:
    HttpCancelToken();

    void cancel(const QString &reason = {});
    bool isCancelled() const;
    QString reason() const;

    // From now on this token is cancelled, with the parent's reason, when the parent is (at once when it already
    // is). The parent forgets this token once its last copy is gone.
    void follow(const HttpCancelToken &parent) const;

    // Called once on cancellation (at once when already cancelled); the returned id removes it.
    int subscribe(std::function<void()> callback) const;
    void unsubscribe(int id) const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};

// A form-data body. File parts are streamed from disk when the request is sent, never read whole.
class HttpMultipart
{
public:
    struct Part
    {
        QString name;
        QByteArray data;
        QString filePath; // set for a file part
        QString fileName;
        QByteArray contentType;
    };

    HttpMultipart &addField(const QString &name, const QString &value);
    HttpMultipart &addBytes(const QString &name, const QByteArray &data, const QString &fileName,
        const QByteArray &contentType = "application/octet-stream");
    HttpMultipart &addFile(const QString &name, const QString &filePath, const QString &fileName = {},
        const QByteArray &contentType = "application/octet-stream");

    const QList<Part> &parts() const { return m_parts; }

private:
    QList<Part> m_parts;
};

struct HttpBytesBody
{
    QByteArray data;
    QByteArray contentType = "application/octet-stream";
};

using HttpBody = std::variant<std::monostate, QJsonValue, HttpBytesBody, HttpMultipart>;

struct HttpRequest
{
    HttpRequest() = default;
    HttpRequest(QByteArray method, QString path);

    QByteArray method = "GET";
    QString path; // relative to the client's base URL, or an absolute URL
    HttpQuery query; // sent in this order
    HttpHeaders headers;
    HttpBody body;
    HttpResponseType responseType = HttpResponseType::json;
    // Unset means the client's option; zero means no time-out.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Travels with the request into every interceptor and every re-send.
    QVariantMap extra;
    HttpProgress onSendProgress;
    HttpProgress onReceiveProgress;
    HttpCancelToken cancelToken;
    // Set by HttpClient::download: the body goes to this file instead of memory.
    QString saveToFile;

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    void setHeader(const QByteArray &name, const QByteArray &value) { setHeaderValue(headers, name, value); }
    void removeHeader(const QByteArray &name) { removeHeaderValue(headers, name); }
    void setJson(const QJsonValue &json) { body = json; }
    void setBytes(const QByteArray &data, const QByteArray &contentType = "application/octet-stream")
    {
        body = HttpBytesBody {data, contentType};
    }
    void setMultipart(const HttpMultipart &multipart) { body = multipart; }
};

struct HttpResponse
{
    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    // The decoded body of a JSON response; undefined when the body was empty.
    QJsonValue json = QJsonValue(QJsonValue::Undefined);
    QByteArray bytes; // the raw body (empty for a download saved to a file)
    HttpRequest request;

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
};

class HttpError : public std::exception
{
public:
    HttpError(
        HttpErrorType type, QString message, HttpRequest request, std::optional<HttpResponse> response = std::nullopt);

    HttpErrorType type() const { return m_type; }
    const QString &message() const { return m_message; }
    const HttpRequest &request() const { return m_request; }
    HttpRequest &request() { return m_request; }
    const std::optional<HttpResponse> &response() const { return m_response; }
    std::optional<int> statusCode() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    HttpErrorType m_type;
    QString m_message;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
    QByteArray m_what;
};

} // namespace kit
