#pragma once

#include "kit/http/http_interceptor.h"
#include "kit/http/http_types.h"

#include <QSslCertificate>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;
class QSslConfiguration;

namespace kit {

struct HttpClientOptions
{
    QUrl baseUrl; // empty: every request path must be an absolute URL
    std::chrono::milliseconds connectTimeout {0}; // until the connection, TLS included, is up; zero: none
    std::chrono::milliseconds sendTimeout {0}; // longest stall of the upload
    std::chrono::milliseconds receiveTimeout {0}; // longest silence while waiting for or reading the answer
    HttpHeaders headers;
    // Trusted besides the system store. Verification itself is never switched off.
    QList<QSslCertificate> extraCaCertificates;

    // Reads PEM certificates from a file; a missing or unreadable file gives none.
    static QList<QSslCertificate> loadCaFile(const QString &path);
};

class HttpClient
{
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpClientOptions &options() const { return m_options; }
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    const QList<std::shared_ptr<HttpInterceptor>> &interceptors() const { return m_interceptors; }

    // Throws HttpError; any other exception thrown by an interceptor passes through unchanged.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(const QString &path, const HttpQuery &query = {});
    QCoro::Task<HttpResponse> post(const QString &path, const QJsonValue &json = QJsonValue(QJsonValue::Undefined));
    QCoro::Task<HttpResponse> put(const QString &path, const QJsonValue &json = QJsonValue(QJsonValue::Undefined));
    QCoro::Task<HttpResponse> patch(const QString &path, const QJsonValue &json = QJsonValue(QJsonValue::Undefined));
    QCoro::Task<HttpResponse> deleteResource(const QString &path);

    // Streams a 2xx body into filePath through a temporary name that is renamed only on success, so a
    // failed or cancelled download never leaves a file under the final name.
    QCoro::Task<HttpResponse> download(HttpRequest request, const QString &filePath);

    QUrl resolveUrl(const HttpRequest &request) const;

    // Cancelled when the client is destroyed, so that a wait on its behalf (a retry's back-off) ends with it.
    HttpCancelToken closed() const { return m_closed; }

private:
    QCoro::Task<HttpResponse> transport(HttpRequest request);
    QNetworkAccessManager &manager();

    HttpClientOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QSslConfiguration> m_ssl;
    QList<std::shared_ptr<HttpInterceptor>> m_interceptors;
    HttpCancelToken m_closed;
};

} // namespace kit
