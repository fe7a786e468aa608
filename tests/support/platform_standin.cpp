/*
 * Runs a local HTTP/1.1 and WebSocket server, plain or over TLS, that answers from routes a test
 * sets up. Each accepted socket gets a StandInConnection, which cuts the incoming bytes into
 * requests and passes them on one at a time to dispatch(). That picks the newest matching route,
 * records the request and writes the answer from timers, then tells the connection it may parse
 * the next one. A WebSocket handshake on /ws leaves this path, and its socket goes to a
 * QWebSocketServer. Everything runs on the event loop, so a test has to keep that turning.
 */
#include "support/platform_standin.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tervanis::testsupport {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// The first header of that name counts. A missing header and an empty one both give an empty
// value.
QByteArray headerIn(const StandInHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QList<QPair<QString, QString>> decodeQuery(const QByteArray &rawQuery)
{
    QList<QPair<QString, QString>> items;
    if (rawQuery.isEmpty()) {
        return items;
    }
    for (const QByteArray &pair : rawQuery.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs become spaces before the percent decoding, so an encoded plus survives:
        // "a=1%2B2+3" gives "1+2 3".
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

// Parses "name=value" parameters of a Content-Disposition header.
QString dispositionParameter(const QByteArray &disposition, const QByteArray &name)
{
    const QByteArray key = name + "=\"";
    int start = 0;
    while ((start = disposition.indexOf(key, start)) >= 0) {
        // The name must start a parameter. Looking for name="..." would otherwise also hit the end
        // of filename="...", where the character before it is an "e".
        if (start == 0 || disposition.at(start - 1) == ' ' || disposition.at(start - 1) == ';') {
            const int from = start + int(key.size());
            const int end = disposition.indexOf('"', from);
            return QString::fromUtf8(disposition.mid(from, end - from));
        }
        start += int(key.size());
    }
    return {};
}

// Takes the raw descriptor before QTcpServer makes a socket of it, so that the owner can choose
// between a plain and a TLS socket.
class StandInTcpServer : public QTcpServer
{
public:
    explicit StandInTcpServer(std::function<void(qintptr)> accept) : m_accept(std::move(accept)) { }

protected:
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

} // namespace

// One client connection: parses HTTP/1.1 requests one after another and hands WebSocket upgrades over.
class StandInConnection : public QObject
{
public:
    // The connection is a child of its socket and goes with it, which also cancels the answer
    // timers that have the connection as their context.
    StandInConnection(PlatformStandIn *owner, QTcpSocket *socket) : QObject(socket), m_owner(owner), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpSocket *socket() const { return m_socket; }

    // Has to be called once an answer is fully written, or the connection takes no further
    // request. Requests that arrived meanwhile are already in the buffer and may bring no new
    // readyRead, hence the parse from here. The timer lets the caller finish its bookkeeping for
    // this answer first.
    void answerDone()
    {
        m_busy = false;
        if (!m_buffer.isEmpty()) {
            QTimer::singleShot(0, this, [this] { tryParse(); });
        }
    }

private:
    void onReadyRead()
    {
        if (m_handedOff) {
            return;
        }
        if (m_buffer.isEmpty() && !m_busy) {
            // A WebSocket handshake must stay unread in the socket for the WebSocket server.
            const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
            const int end = peeked.indexOf("\r\n\r\n");
            // An incomplete head stays in the socket and is looked at again when more bytes come.
            // From 64 KiB on it is read into the buffer like an ordinary request.
            if (end < 0 && peeked.size() < 65536) {
                return;
            }
            StandInRequest request;
            if (end >= 0 && parseHead(peeked.left(end), &request)
                && request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                // Set before the call so that nothing reads the socket once it is handed over. It
                // is taken back when the path is not the WebSocket one, and the request then goes
                // through the routes.
                m_handedOff = true;
                if (m_owner->upgradeWebSocket(this, request)) {
                    return;
                }
                m_handedOff = false;
            }
        }
        m_buffer.append(m_socket->readAll());
        tryParse();
    }

    // Fills the request from the head without its closing blank line. "GET /a%2Fb?x=1 HTTP/1.1"
    // gives the raw path "/a%2Fb", the path "/a/b" and the query x=1. A request line without
    // exactly three parts fails, while a header line without a name before a colon is skipped.
    static bool parseHead(const QByteArray &head, StandInRequest *request)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            return false;
        }
        request->method = requestLine.at(0);
        const QByteArray target = requestLine.at(1);
        const int question = target.indexOf('?');
        request->rawPath = question < 0 ? target : target.left(question);
        request->rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
        request->path = QUrl::fromPercentEncoding(request->rawPath);
        request->query = decodeQuery(request->rawQuery);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) {
                request->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        }
        return true;
    }

    // Takes one whole request off the front of the buffer. While any part of it is still to come,
    // it returns with the buffer untouched and starts again from the head on the next bytes.
    void tryParse()
    {
        if (m_busy || m_handedOff) {
            return;
        }
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        StandInRequest request;
        if (!parseHead(m_buffer.left(end), &request)) {
            m_socket->abort();
            return;
        }
        qsizetype consumed = end + 4;
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            QByteArray body;
            qsizetype position = consumed;
            while (true) {
                const int lineEnd = m_buffer.indexOf("\r\n", position);
                if (lineEnd < 0) {
                    return;
                }
                bool ok = false;
                // The size is hexadecimal and ends at an optional extension: "1a;x=y" announces 26
                // bytes.
                const qsizetype size
                    = m_buffer.mid(position, lineEnd - position).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok) {
                    m_socket->abort();
                    return;
                }
                position = lineEnd + 2;
                if (size == 0) {
                    // The line end after the zero chunk belongs to this request. If it were left
                    // in the buffer, the next request would start with it.
                    const int trailerEnd = m_buffer.indexOf("\r\n", position);
                    if (trailerEnd < 0) {
                        return;
                    }
                    position = trailerEnd + 2;
                    break;
                }
                // Two bytes more than the chunk, for the line end that follows its data.
                if (m_buffer.size() < position + size + 2) {
                    return;
                }
                body.append(m_buffer.mid(position, size));
                position += size + 2;
            }
            request.body = body;
            consumed = position;
        } else {
            // Without a Content-Length this is 0 and the request ends with its head. With a head
            // of 120 bytes and a length of 10, the buffer must hold 134 bytes: the head, the blank
            // line's 4 and the body.
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (m_buffer.size() < consumed + length) {
                return;
            }
            request.body = m_buffer.mid(consumed, length);
            consumed += length;
        }
        // What remains belongs to the next request, which waits until answerDone() clears the busy
        // mark.
        m_buffer.remove(0, consumed);
        m_busy = true;
        m_owner->dispatch(this, std::move(request));
    }

    PlatformStandIn *m_owner;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_handedOff = false;
};

QByteArray StandInRequest::header(const QByteArray &name) const
{
    return headerIn(headers, name);
}

QString StandInRequest::queryValue(const QString &key) const
{
    for (const auto &[name, value] : query) {
        if (name == key) {
            return value;
        }
    }
    return {};
}

// The body is wrapped in brackets because QJsonDocument reads only an object or array at the top,
// and this way a bare string or number parses too. An empty body gives no element and "1,2" gives
// two, so both come back as Undefined, like broken JSON.
QJsonValue StandInRequest::json() const
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.array().at(0);
}

QList<StandInRequest::Part> StandInRequest::multipartParts() const
{
    QList<Part> parts;
    const QByteArray contentType = header("Content-Type");
    const int at = contentType.indexOf("boundary=");
    if (at < 0) {
        return parts;
    }
    QByteArray boundary = contentType.mid(at + 9).split(';').value(0).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"')) {
        boundary = boundary.mid(1, boundary.size() - 2);
    }
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole body.
        if (body.mid(position, 2) == "--") {
            break;
        }
        position += 2; // CRLF after the delimiter
        const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
        // The line end before a delimiter is part of the delimiter, so it is searched for together
        // with it and stays out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        // A part that is cut short is left out, but the parts before it are still returned.
        if (headEnd < 0 || next < 0) {
            break;
        }
        Part part;
        for (const QByteArray &line : body.mid(position, headEnd - position).split('\n')) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                part.name = dispositionParameter(value, "name");
                part.fileName = dispositionParameter(value, "filename");
            } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                part.contentType = value;
            }
        }
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Skips that line end, so the next round starts on the delimiter itself, as the first one
        // did.
        position = next + 2;
    }
    return parts;
}

StandInResponse StandInResponse::json(const QJsonValue &json, int status)
{
    StandInResponse response;
    response.status = status;
    response.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    // The same wrapping as for reading, so any JSON value can be a body: 5 is written as "[5]" and
    // loses its first and last character again.
    const QByteArray wrapped = QJsonDocument(QJsonArray {json}).toJson(QJsonDocument::Compact);
    response.body = wrapped.mid(1, wrapped.size() - 2);
    return response;
}

StandInResponse StandInResponse::bytes(const QByteArray &data, const QByteArray &contentType, int status)
{
    StandInResponse response;
    response.status = status;
    response.headers.emplaceBack("Content-Type", contentType);
    response.body = data;
    return response;
}

StandInResponse StandInResponse::empty(int status)
{
    StandInResponse response;
    response.status = status;
    return response;
}

StandInRoute &StandInRoute::status(int status)
{
    m_response.status = status;
    return *this;
}

// The new response starts from nothing, so the status and the other headers are carried over.
// status() and header() may therefore be called before or after this. Only the old Content-Type is
// dropped, so that the answer has one.
StandInRoute &StandInRoute::json(const QJsonValue &json)
{
    const int status = m_response.status;
    const StandInHeaders extra = m_response.headers;
    m_response = StandInResponse::json(json, status);
    for (const auto &[name, value] : extra) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0) {
            m_response.headers.append({name, value});
        }
    }
    return *this;
}

StandInRoute &StandInRoute::fixture(const QString &relativePath)
{
    return json(PlatformStandIn::fixture(relativePath));
}

StandInRoute &StandInRoute::bytes(const QByteArray &data, const QByteArray &contentType)
{
    m_response.body = data;
    m_response.headers.removeIf(
        [](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    m_response.headers.emplaceBack("Content-Type", contentType);
    return *this;
}

// Adds without replacing: the same name given twice is sent twice.
StandInRoute &StandInRoute::header(const QByteArray &name, const QByteArray &value)
{
    m_response.headers.append({name, value});
    return *this;
}

// Once set, the handler's response replaces the status, headers and body given to the route. Its
// delay, trickle and drop still apply.
StandInRoute &StandInRoute::handler(StandInHandler handler)
{
    m_handler = std::move(handler);
    return *this;
}

StandInRoute &StandInRoute::delay(std::chrono::milliseconds delay)
{
    m_delay = delay;
    return *this;
}

StandInRoute &StandInRoute::trickle(int chunks, std::chrono::milliseconds interval)
{
    m_chunks = std::max(1, chunks);
    m_interval = interval;
    return *this;
}

StandInRoute &StandInRoute::drop(Drop drop)
{
    m_drop = drop;
    return *this;
}

// After this many requests the route no longer matches, and an older route for the same path
// answers again. A negative count does not run out.
StandInRoute &StandInRoute::times(int count)
{
    m_remaining = count;
    return *this;
}

// Compares segment by segment and writes the parameters only on a match. The raw path is split
// before it is decoded, so an encoded slash stays inside its segment: "/a/x%2Fy" matches "/a/:id"
// with id "x/y".
bool StandInRoute::matches(const QByteArray &method, const QByteArray &rawPath, QMap<QString, QString> *params) const
{
    if (m_remaining == 0 || (m_method != "*" && m_method.compare(method, Qt::CaseInsensitive) != 0)) {
        return false;
    }
    const QStringList pattern = m_pattern.split(QLatin1Char('/'));
    const QList<QByteArray> segments = rawPath.split('/');
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1String("*") && i == pattern.size() - 1) {
            *params = found;
            return true;
        }
        if (i >= segments.size()) {
            return false;
        }
        const QString segment = QUrl::fromPercentEncoding(segments.at(i));
        if (pattern.at(i).startsWith(QLatin1Char(':'))) {
            found.insert(pattern.at(i).mid(1), segment);
        } else if (pattern.at(i) != segment) {
            return false;
        }
    }
    if (segments.size() != pattern.size()) {
        return false;
    }
    *params = found;
    return true;
}

PlatformStandIn::PlatformStandIn(QObject *parent) : PlatformStandIn(Options {}, parent) { }

PlatformStandIn::PlatformStandIn(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) { }

PlatformStandIn::~PlatformStandIn()
{
    // The WebSockets are children of this object, and QObject deletes children only after the
    // members here are gone. They are ended now, while what their signals touch still exists.
    dropWebSockets();
}

QString PlatformStandIn::defaultTlsDirectory()
{
    // Runs once per process. The presence of untrusted.pem is taken as the sign that the folder
    // has been filled, so the script does not run again for it.
    static const QString directory = [] {
        const QString dir = testBinaryPath(QStringLiteral("standin-tls"));
        if (!QFileInfo::exists(dir + QStringLiteral("/untrusted.pem"))) {
            QProcess::execute(QStringLiteral("bash"), {sourcePath(QStringLiteral("scripts/gen_ca.sh")), dir});
        }
        return dir;
    }();
    return directory;
}

QString PlatformStandIn::fixturePath(const QString &relativePath)
{
    return sourcePath(QStringLiteral("tests/support/fixtures/") + relativePath);
}

// A missing or broken fixture gives a warning and Undefined, so the test goes on and the cause is
// found in its log.
QJsonValue PlatformStandIn::fixture(const QString &relativePath)
{
    QFile file(fixturePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("stand-in: fixture %s not found", qPrintable(relativePath));
        return QJsonValue(QJsonValue::Undefined);
    }
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson("[" + file.readAll() + "]", &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("stand-in: fixture %s is not JSON: %s", qPrintable(relativePath), qPrintable(error.errorString()));
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.array().at(0);
}

QString PlatformStandIn::caFile() const
{
    const QString dir = m_options.tlsDirectory.isEmpty() ? defaultTlsDirectory() : m_options.tlsDirectory;
    return dir + QStringLiteral("/ca.pem");
}

QList<QSslCertificate> PlatformStandIn::caCertificates() const
{
    return QSslCertificate::fromPath(caFile(), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

// The certificate and key are loaded before the port opens, so a failure there leaves nothing
// listening. On false, the reason is in m_error.
bool PlatformStandIn::start()
{
    if (m_options.tls) {
        const QString dir = m_options.tlsDirectory.isEmpty() ? defaultTlsDirectory() : m_options.tlsDirectory;
        QString name = QStringLiteral("server");
        if (m_options.certificate == Certificate::unknownAuthority) {
            name = QStringLiteral("untrusted");
        } else if (m_options.certificate == Certificate::wrongHost) {
            name = QStringLiteral("wronghost");
        }
        const auto certificates = QSslCertificate::fromPath(dir + QLatin1Char('/') + name + QStringLiteral(".pem"),
            QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        QFile keyFile(dir + QLatin1Char('/') + name + QStringLiteral(".key"));
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("no certificate in %1").arg(dir);
            return false;
        }
        m_certificate = certificates.first();
        // The key is read as an elliptic curve key, so one of another kind comes out null and the
        // start fails.
        m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
        if (m_key.isNull()) {
            m_error = QStringLiteral("unreadable key in %1").arg(dir);
            return false;
        }
    }
    // This server does not listen itself: it is given sockets by upgradeWebSocket(). It works
    // without TLS of its own because those sockets already decrypt what they read.
    m_webSocketServer = std::make_unique<QWebSocketServer>(QStringLiteral("standin"), QWebSocketServer::NonSecureMode);
    connect(m_webSocketServer.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
            socket->setParent(this);
            // Entries stay in the list after their socket has closed, which is why the loops over
            // it test each one.
            m_webSockets.append(socket);
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                m_webSocketMessages.append(text);
                Q_EMIT webSocketMessageReceived(text);
            });
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            Q_EMIT webSocketConnected();
        }
    });
    m_server = std::make_unique<StandInTcpServer>([this](qintptr descriptor) { acceptConnection(descriptor); });
    // Port 0 lets the system choose a free one, which port() then reports.
    if (!m_server->listen(QHostAddress::LocalHost, m_options.port)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

void PlatformStandIn::acceptConnection(qintptr descriptor)
{
    if (!m_options.tls) {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        new StandInConnection(this, socket);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // Clients are not asked for a certificate of their own.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // A failed handshake, as when a client refuses the certificate, ends here and takes the socket
    // and its connection with it.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    new StandInConnection(this, socket);
    socket->startServerEncryption();
}

quint16 PlatformStandIn::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl PlatformStandIn::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_options.tls ? "https" : "http").arg(port()));
}

QUrl PlatformStandIn::apiBaseUrl() const
{
    return QUrl(baseUrl().toString() + QStringLiteral("/api/v1"));
}

QString PlatformStandIn::webHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// The route counts from this moment, with its default response until the caller changes it. The
// list holds pointers, so the returned reference stays good as more routes are added, until
// clearRoutes().
StandInRoute &PlatformStandIn::on(const QByteArray &method, const QString &pattern)
{
    auto route = std::make_shared<StandInRoute>();
    route->m_method = method;
    route->m_pattern = pattern;
    m_routes.append(route);
    return *route;
}

// Compares the pattern's text and not a path: "/a/:id" finds the route registered that way, "/a/5"
// does not. With several alike, the newest is returned, the one that dispatch() would try first.
StandInRoute *PlatformStandIn::route(const QByteArray &method, const QString &pattern)
{
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if ((*it)->m_method == method && (*it)->m_pattern == pattern) {
            return it->get();
        }
    }
    return nullptr;
}

void PlatformStandIn::clearRoutes()
{
    // Answers already on their way are not affected, as dispatch() has copied what they need.
    m_routes.clear();
}

QList<StandInRequest> PlatformStandIn::requestsTo(const QString &path) const
{
    QList<StandInRequest> found;
    for (const auto &request : m_requests) {
        if (request.path == path) {
            found.append(request);
        }
    }
    return found;
}

QList<StandInRequest> PlatformStandIn::answeredTo(const QString &path) const
{
    QList<StandInRequest> found;
    for (const auto &request : m_answered) {
        if (request.path == path) {
            found.append(request);
        }
    }
    return found;
}

QList<StandInRequest> PlatformStandIn::closedUnansweredTo(const QString &path) const
{
    QList<StandInRequest> found;
    for (const auto &request : m_closedUnanswered) {
        if (request.path == path) {
            found.append(request);
        }
    }
    return found;
}

StandInRequest PlatformStandIn::lastRequest() const
{
    return m_requests.isEmpty() ? StandInRequest {} : m_requests.last();
}

void PlatformStandIn::dispatch(StandInConnection *connection, StandInRequest request)
{
    std::shared_ptr<StandInRoute> route;
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        QMap<QString, QString> params;
        if ((*it)->matches(request.method, request.rawPath, &params)) {
            route = *it;
            request.params = params;
            break;
        }
    }
    // Recorded before the answer and also when no route matched, so requestsTo() includes requests
    // that are still waiting.
    m_requests.append(request);
    Q_EMIT requestReceived();

    StandInResponse response;
    if (!route) {
        response = StandInResponse::json(QJsonObject {{QStringLiteral("message"), QStringLiteral("no route")}}, 404);
    } else {
        if (route->m_remaining > 0) {
            // Counted before the handler runs, so a request made in the meantime already sees the
            // lower number.
            --route->m_remaining;
        }
        response = route->m_handler ? route->m_handler(request) : route->m_response;
    }
    // Copied now, so changing or removing the route later does not alter this answer.
    const auto drop = route ? route->m_drop : StandInRoute::Drop::none;
    const int chunks = route ? route->m_chunks : 1;
    const auto interval = route ? route->m_interval : std::chrono::milliseconds(0);
    const auto delay = route ? route->m_delay : std::chrono::milliseconds(0);

    QPointer<QTcpSocket> socket = connection->socket();
    QPointer<PlatformStandIn> self(this);
    // Answered in full, or closed by the stand-in itself: from then on the connection's end is no news.
    auto settled = std::make_shared<bool>(false);
    const auto answered = [self, request, settled] {
        *settled = true;
        if (self) {
            self->m_answered.append(request);
        }
    };
    // Each request has its own mark, since one socket may carry several. If the client goes away
    // before the answer is complete, the request counts as closed unanswered.
    connect(socket, &QAbstractSocket::disconnected, this, [this, request, settled] {
        if (!*settled) {
            *settled = true;
            m_closedUnanswered.append(request);
            Q_EMIT requestClosedUnanswered();
        }
    });
    // Even without a delay the answer is written from the event loop, after the parser has
    // returned. If the connection goes first, the timer does not fire.
    QTimer::singleShot(delay, connection, [=] {
        if (!socket) {
            return;
        }
        if (drop != StandInRoute::Drop::none) {
            *settled = true;
        }
        if (drop == StandInRoute::Drop::beforeAnswer) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QByteArray head
            = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
        if (drop == StandInRoute::Drop::midBody) {
            // The head announces the full length but only half the body follows, 5 bytes of 10, so
            // the client can tell that the answer was cut.
            socket->write(head + response.body.left(response.body.size() / 2));
            socket->disconnectFromHost();
            return;
        }
        // A body with fewer bytes than pieces goes out at once.
        if (chunks <= 1 || response.body.size() < chunks) {
            socket->write(head + response.body);
            connection->answerDone();
            answered();
            return;
        }
        socket->write(head);
        // Rounded up so that the pieces cover the body: 10 bytes in 4 pieces go as 3, 3, 3 and 1.
        // With 5 bytes the last piece is empty, yet it still completes the answer. At an interval
        // of 50 ms they leave after 50, 100, 150 and 200 ms.
        const qsizetype piece = (response.body.size() + chunks - 1) / chunks;
        for (int i = 0; i < chunks; ++i) {
            QTimer::singleShot(interval * (i + 1), connection, [=] {
                if (!socket) {
                    return;
                }
                socket->write(response.body.mid(i * piece, piece));
                if (i == chunks - 1) {
                    connection->answerDone();
                    answered();
                }
            });
        }
    });
}

// Returns false, with the handshake still unread, when the path is not the WebSocket one. True
// means that the socket is dealt with, whether accepted or refused.
bool PlatformStandIn::upgradeWebSocket(StandInConnection *connection, const StandInRequest &request)
{
    QTcpSocket *socket = connection->socket();
    if (request.path != QLatin1String("/ws")) {
        return false;
    }
    // Refused handshakes are recorded too. None of them appears among the ordinary requests.
    m_handshakes.append(request);
    if (m_webSocketRefusal > 0) {
        // The handshake was only peeked at so far, so it is taken out before the refusal is
        // written.
        socket->readAll();
        const QByteArray body = "{\"message\":\"refused\"}";
        socket->write("HTTP/1.1 " + QByteArray::number(m_webSocketRefusal) + ' ' + reasonPhrase(m_webSocketRefusal)
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return true;
    }
    // From here the WebSocket owns the socket: none of our clean-up may delete it under it.
    disconnect(socket, nullptr, connection, nullptr);
    // This removes the socket's own deletion on disconnect and, under TLS, on error. The
    // connection is deleted later and not at once because this call comes from one of its own
    // methods.
    disconnect(socket, nullptr, socket, nullptr);
    connection->deleteLater();
    m_webSocketServer->handleConnection(socket);
    return true;
}

// Sockets that are closing or already closed do not count.
int PlatformStandIn::webSocketCount() const
{
    int count = 0;
    for (const auto &socket : m_webSockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            ++count;
        }
    }
    return count;
}

void PlatformStandIn::pushText(const QString &text)
{
    for (const auto &socket : m_webSockets) {
        if (socket) {
            socket->sendTextMessage(text);
        }
    }
}

void PlatformStandIn::pushJson(const QJsonValue &json)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray {json}).toJson(QJsonDocument::Compact);
    pushText(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

// Cuts the connections without a closing handshake, as a lost network would, and forgets them.
void PlatformStandIn::dropWebSockets()
{
    for (const auto &socket : std::as_const(m_webSockets)) {
        if (socket) {
            socket->abort();
        }
    }
    m_webSockets.clear();
}

// Closes in the orderly way, so clients receive this code. The sockets stay in the list while the
// closing handshake runs, but webSocketCount() leaves them out from here on.
void PlatformStandIn::closeWebSockets(int code)
{
    for (const auto &socket : std::as_const(m_webSockets)) {
        if (socket) {
            socket->close(QWebSocketProtocol::CloseCode(code));
        }
    }
}

} // namespace tervanis::testsupport
