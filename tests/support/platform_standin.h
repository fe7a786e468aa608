#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

namespace tervanis::testsupport {

using StandInHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the stand-in received it.
struct StandInRequest
{
    struct Part
    {
        QString name;
        QString fileName;
        QByteArray contentType;
        QByteArray data;
    };

    QByteArray method;
    QString path; // decoded
    QByteArray rawPath; // as sent
    QByteArray rawQuery;
    QList<QPair<QString, QString>> query; // decoded, in the order sent
    StandInHeaders headers;
    QByteArray body;
    QMap<QString, QString> params; // ":name" segments of the matched route

    QByteArray header(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    QJsonValue json() const; // undefined when the body is not JSON
    QList<Part> multipartParts() const;
};

struct StandInResponse
{
    int status = 200;
    StandInHeaders headers;
    QByteArray body;

    static StandInResponse json(const QJsonValue &json, int status = 200);
    static StandInResponse bytes(
        const QByteArray &data, const QByteArray &contentType = "application/octet-stream", int status = 200);
    static StandInResponse empty(int status = 204);
};

using StandInHandler = std::function<StandInResponse(const StandInRequest &)>;

// What one route answers. Set with the fluent calls; the newest matching route wins.
class StandInRoute
{
public:
    enum class Drop { none, beforeAnswer, midBody };

    StandInRoute &status(int status);
    StandInRoute &json(const QJsonValue &json);
    StandInRoute &fixture(const QString &relativePath); // a JSON file under tests/support/fixtures
    StandInRoute &bytes(const QByteArray &data, const QByteArray &contentType = "application/octet-stream");
    StandInRoute &header(const QByteArray &name, const QByteArray &value);
    StandInRoute &handler(StandInHandler handler);
    StandInRoute &delay(std::chrono::milliseconds delay); // before the answer starts
    StandInRoute &trickle(int chunks, std::chrono::milliseconds interval); // body in pieces, spaced out
    StandInRoute &drop(Drop drop = Drop::beforeAnswer);
    StandInRoute &times(int count); // answer this many requests, then let older routes answer

private:
    friend class PlatformStandIn;

    bool matches(const QByteArray &method, const QByteArray &rawPath, QMap<QString, QString> *params) const;

    QByteArray m_method;
    QString m_pattern;
    StandInResponse m_response;
    StandInHandler m_handler;
    std::chrono::milliseconds m_delay {0};
    int m_chunks = 1;
    std::chrono::milliseconds m_interval {0};
    Drop m_drop = Drop::none;
    int m_remaining = -1;
};

// A local stand-in of the remote platform: HTTPS (or HTTP) and WSS on 127.0.0.1, scripted per route,
// recording every request. In a test:
//   PlatformStandIn standIn;
//   QVERIFY(standIn.start());
//   standIn.on("GET", "/api/v1/contacts").fixture("contacts/list.json");     // tests/support/fixtures/...
//   standIn.on("POST", "/api/v1/calls/:id/hold").status(503).json({}).times(2); // then older routes answer
//   options.baseUrl = standIn.apiBaseUrl(); options.extraCaCertificates = standIn.caCertificates();
//   ... standIn.lastRequest().json(), standIn.requestsTo("/api/v1/contacts") ...
// Unmatched requests get 404 {"message":"no route"}.
class PlatformStandIn : public QObject
{
    Q_OBJECT
public:
    enum class Certificate { trusted, unknownAuthority, wrongHost };

    struct Options
    {
        bool tls = true;
        quint16 port = 0; // zero: a free port
        Certificate certificate = Certificate::trusted;
        QString tlsDirectory; // empty: the shared one under the build tree
    };

    explicit PlatformStandIn(QObject *parent = nullptr);
    explicit PlatformStandIn(Options options, QObject *parent = nullptr);
    ~PlatformStandIn() override;

    bool start();
    QString errorString() const { return m_error; }

    quint16 port() const;
    QUrl baseUrl() const; // https://127.0.0.1:<port>
    QUrl apiBaseUrl() const; // baseUrl + /api/v1
    QString webHost() const; // 127.0.0.1:<port>
    // The CA the client must trust for this stand-in's certificate.
    QList<QSslCertificate> caCertificates() const;
    QString caFile() const;

    // method "*" matches any; pattern segments ":name" match one segment, a final "*" the rest.
    StandInRoute &on(const QByteArray &method, const QString &pattern);
    // The newest route set for exactly this method and pattern, to change how it answers (delay(), ...); none
    // when there is no such route.
    StandInRoute *route(const QByteArray &method, const QString &pattern);
    void clearRoutes();

    QList<StandInRequest> requests() const { return m_requests; }
    QList<StandInRequest> requestsTo(const QString &path) const;
    int requestCount() const { return int(m_requests.size()); }
    // The requests whose answer went out in full while the client still listened: a delayed answer to a request
    // the client gave up on first is not among them.
    QList<StandInRequest> answeredTo(const QString &path) const;
    // The requests whose connection the client closed before their answer went out in full.
    QList<StandInRequest> closedUnansweredTo(const QString &path) const;
    StandInRequest lastRequest() const;
    void clearRequests()
    {
        m_requests.clear();
        m_answered.clear();
        m_closedUnanswered.clear();
    }

    // WebSocket side: upgrades on "/ws" are accepted unless a refusal status is set.
    void setWebSocketRefusal(int status) { m_webSocketRefusal = status; }
    QList<StandInRequest> webSocketHandshakes() const { return m_handshakes; }
    int webSocketCount() const;
    QStringList webSocketMessages() const { return m_webSocketMessages; }
    void pushText(const QString &text);
    void pushJson(const QJsonValue &json);
    void dropWebSockets(); // no close frame: the connection just ends
    void closeWebSockets(int code = 1000);

    // The shared TLS folder, generated on first use.
    static QString defaultTlsDirectory();
    static QString fixturePath(const QString &relativePath);
    static QJsonValue fixture(const QString &relativePath);

Q_SIGNALS:
    void requestReceived();
    void requestClosedUnanswered();
    void webSocketConnected();
    void webSocketMessageReceived(const QString &text);

private:
    friend class StandInConnection;

    void dispatch(class StandInConnection *connection, StandInRequest request);
    bool upgradeWebSocket(class StandInConnection *connection, const StandInRequest &request);
    void acceptConnection(qintptr descriptor);

    Options m_options;
    QString m_error;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QWebSocketServer> m_webSocketServer;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<std::shared_ptr<StandInRoute>> m_routes;
    QList<StandInRequest> m_requests;
    QList<StandInRequest> m_answered;
    QList<StandInRequest> m_closedUnanswered;
    QList<StandInRequest> m_handshakes;
    QList<QPointer<QWebSocket>> m_webSockets;
    QStringList m_webSocketMessages;
    int m_webSocketRefusal = 0;
};

} // namespace tervanis::testsupport
