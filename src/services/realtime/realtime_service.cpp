#include "realtime_service.h"

#include "core/env/app_env.h"
#include "kit/http/http_client.h"
#include "kit/net/tls_trust.h"
#include "services/observability/crash_reporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <QVariant>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace tervanis {

namespace {

const QString kLogTag = QStringLiteral("Realtime");
constexpr int kLastStep = 4;
constexpr int kShortestDelaySeconds = 2;
constexpr int kLongestDelaySeconds = 30;
constexpr std::chrono::seconds kCloseGrace {5};

// The text form of a JSON value as the frame's `type`: numbers and flags spelled out, "" for null.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// Keys in the order the platform expects: type first, then payload.
QString encodeFrame(const QString &type, const QJsonObject &payload)
{
    const QByteArray typeJson = QJsonDocument(QJsonArray {type}).toJson(QJsonDocument::Compact);
    return QStringLiteral("{\"type\":") + QString::fromUtf8(typeJson.mid(1, typeJson.size() - 2))
        + QStringLiteral(",\"payload\":") + QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))
        + QLatin1Char('}');
}

// An error text that may carry the request URL, cut before the token.
QString describe(const QString &error)
{
    const qsizetype at = error.indexOf(QLatin1String("?token="));
    return at < 0 ? error : error.left(at) + QStringLiteral("…");
}

} // namespace

RealtimeService::RealtimeService(ReadToken readToken, OnUnauthorized onUnauthorized, QObject *parent)
    : RealtimeService(std::move(readToken), std::move(onUnauthorized), Options {}, parent)
{ }

RealtimeService::RealtimeService(ReadToken readToken, OnUnauthorized onUnauthorized, Options options, QObject *parent)
    : QObject(parent)
    , m_readToken(std::move(readToken))
    , m_onUnauthorized(std::move(onUnauthorized))
    , m_options(std::move(options))
{
    QList<QSslCertificate> extraCa = m_options.caCertificates;
    if (extraCa.isEmpty() && !AppEnv::settings().extraCaFile.isEmpty()) {
        extraCa = kit::HttpClientOptions::loadCaFile(AppEnv::settings().extraCaFile);
    }
    // Built once: reading the system store is slow, and every attempt uses the same trust.
    m_ssl = kit::net::verifyingTlsConfiguration(extraCa);
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeService::open);
}

RealtimeService::~RealtimeService()
{
    // Observers may already be gone while the owner tears down: no last state change is announced.
    blockSignals(true);
    dispose();
}

void RealtimeService::connect()
{
    // Disposal is for good, and a second call must not open a second socket.
    if (m_disposed || m_state != State::idle) {
        return;
    }
    open();
}

void RealtimeService::open()
{
    m_reconnectDelay = std::chrono::seconds(0);
    const QString token = m_readToken ? m_readToken() : QString();
    if (token.isEmpty()) {
        // Silently: the token is asked for again at the next step, so the channel opens once one exists.
        scheduleReconnect();
        return;
    }

    const QString address = QStringLiteral("wss://") + AppEnv::webHost() + QStringLiteral("/ws?token=")
        + QString::fromLatin1(QUrl::toPercentEncoding(token));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        onConnectError(QStringLiteral("URL no válida: ") + address);
        return;
    }

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_channel = socket;
    setState(State::connecting);

    socket->setSslConfiguration(m_ssl);

    QObject::connect(socket, &QWebSocket::connected, this, &RealtimeService::onReady);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeService::onData);
    // Binary frames are not part of the protocol: nothing listens to them.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket] { onChannelEnded(socket); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (m_state == State::open) {
            onChannelEnded(socket);
            return;
        }
        // A failed attempt reports the disconnection before the error that explains it: give the error
        // its turn, so the log carries the reason.
        QMetaObject::invokeMethod(
            this, [this, socket = QPointer<QWebSocket>(socket)] { onChannelEnded(socket); }, Qt::QueuedConnection);
    });

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    socket->open(request);
}

void RealtimeService::onChannelEnded(QWebSocket *socket)
{
    if (!socket || socket != m_channel) {
        return;
    }
    if (m_state == State::open) {
        // A lost open connection is no failure: retried along the schedule, which the handshake reset.
        scheduleReconnect();
    } else {
        onAttemptFailed(socket->errorString());
    }
}

void RealtimeService::onReady()
{
    m_attempt = 0;
    setState(State::open);
    const QStringList frames = std::exchange(m_pendingFrames, {});
    for (const QString &frame : frames) {
        if (!m_channel) {
            break;
        }
        m_channel->sendTextMessage(frame);
    }
}

void RealtimeService::onAttemptFailed(const QString &error)
{
    // A failed attempt takes two steps of the schedule: one for its lost stream, one for the failed handshake.
    // So failed attempts come 4 s, 16 s and then 30 s apart.
    releaseChannel(false);
    advanceSchedule();
    onConnectError(error.isEmpty() ? QStringLiteral("conexión cerrada") : error);
}

void RealtimeService::onConnectError(const QString &error)
{
    const QString detail = describe(error);
    // Judged on the text without the token, so a token that happens to contain "401" proves nothing.
    const bool refused = detail.contains(QLatin1String("401"));
    CrashReporter::logInfo(kLogTag,
        QStringLiteral("WS no conectó (") + (refused ? QStringLiteral("401: token rechazado") : detail)
            + QStringLiteral("); reintento programado"));
    if (refused && m_onUnauthorized) {
        const QPointer<RealtimeService> self(this);
        try {
            m_onUnauthorized();
        } catch (...) {
            CrashReporter::logException(QStringLiteral("RealtimeService.onUnauthorized"), std::current_exception());
        }
        if (!self) {
            return;
        }
    }
    scheduleReconnect();
}

void RealtimeService::scheduleReconnect()
{
    releaseChannel(false);
    if (m_disposed) {
        return;
    }
    m_reconnectTimer.stop();
    const std::chrono::seconds delay(
        std::clamp(kShortestDelaySeconds << m_attempt, kShortestDelaySeconds, kLongestDelaySeconds));
    advanceSchedule();
    m_reconnectDelay = delay;
    const auto scaled = std::llround(double(std::chrono::milliseconds(delay).count()) * m_options.delayScale);
    m_reconnectTimer.start(std::chrono::milliseconds(std::max<long long>(0, scaled)));
    setState(State::waiting);
}

void RealtimeService::advanceSchedule()
{
    m_attempt = std::min(m_attempt + 1, kLastStep);
}

void RealtimeService::onData(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject frame = document.object();
    const QString type = textOf(frame.value(QLatin1String("type")));
    if (type.isEmpty()) {
        return;
    }

    QJsonObject payload;
    const QJsonValue primary = frame.value(QLatin1String("payload"));
    if (primary.isObject()) {
        payload = primary.toObject();
    } else if (primary.isNull() || primary.isUndefined()) {
        const QJsonValue fallback = frame.value(QLatin1String("data"));
        if (fallback.isObject()) {
            payload = fallback.toObject();
        } else if (!fallback.isNull() && !fallback.isUndefined()) {
            return;
        }
    } else {
        return;
    }
    m_events.add(RealtimeEvent {type, payload});
}

void RealtimeService::send(const QString &type, const QJsonObject &payload)
{
    if (!m_channel) {
        return;
    }
    const QString frame = encodeFrame(type, payload);
    if (m_state == State::open) {
        m_channel->sendTextMessage(frame);
    } else {
        m_pendingFrames.append(frame);
    }
}

void RealtimeService::releaseChannel(bool closeNormally)
{
    m_pendingFrames.clear();
    QWebSocket *socket = m_channel.data();
    m_channel = nullptr;
    if (!socket) {
        return;
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Unparented: it may be released from inside its own signal, and must outlive this service if need be.
    socket->setParent(nullptr);
    if (closeNormally) {
        // Kept until the closing handshake ends, so the close frame reaches the server.
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kCloseGrace, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeNormal);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void RealtimeService::dispose()
{
    if (m_state == State::disposed) {
        return;
    }
    m_disposed = true;
    m_reconnectTimer.stop();
    m_reconnectDelay = std::chrono::seconds(0);
    releaseChannel(m_state == State::open);
    m_events.close();
    setState(State::disposed);
}

void RealtimeService::setState(State state)
{
    if (m_state == state) {
        return;
    }
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace tervanis
