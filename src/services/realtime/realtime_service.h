#pragma once

#include "services/realtime/realtime_event.h"
#include "services/realtime/realtime_event_stream.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class QWebSocket;

namespace tervanis {

// The client of the platform's realtime WebSocket: connects with the session's token, reads the pushed
// events onto `events`, writes frames with send() and keeps reconnecting on its schedule until disposed.
class RealtimeService : public QObject
{
    Q_OBJECT
public:
    enum class State {
        idle, // created, connect() not called yet
        connecting, // a socket exists, handshake pending
        open, // handshake completed
        waiting, // no socket, a reconnect is pending
        disposed,
    };
    Q_ENUM(State)

    using ReadToken = std::function<QString()>;
    using OnUnauthorized = std::function<void()>;

    struct Options
    {
        // Trusted besides the system store; when empty, the CA file of the build's settings (if any).
        QList<QSslCertificate> caCertificates;
        // Multiplies every reconnect delay (tests run the schedule faster; the steps stay the same).
        double delayScale = 1.0;
    };

    // readToken is asked before every attempt ("" when there is none); onUnauthorized is called, not
    // awaited, when an attempt is refused with 401.
    RealtimeService(ReadToken readToken, OnUnauthorized onUnauthorized, QObject *parent = nullptr);
    RealtimeService(ReadToken readToken, OnUnauthorized onUnauthorized, Options options, QObject *parent = nullptr);
    ~RealtimeService() override;

    RealtimeEventStream &events() { return m_events; }

    // Starts the first attempt. Called once, right after construction.
    void connect();
    // One text frame {"type","payload"}; nothing without a socket; held back until the handshake completes.
    void send(const QString &type, const QJsonObject &payload);
    // Stops for good: no further attempt, the socket closed normally, `events` ended.
    void dispose();

    State state() const { return m_state; }
    // The unscaled delay of the pending reconnect, zero when none is pending.
    std::chrono::seconds reconnectDelay() const { return m_reconnectDelay; }

Q_SIGNALS:
    void stateChanged(tervanis::RealtimeService::State state);

private:
    void open();
    void onReady();
    void onChannelEnded(QWebSocket *socket);
    void onAttemptFailed(const QString &error);
    void onConnectError(const QString &error);
    void scheduleReconnect();
    void advanceSchedule();
    void onData(const QString &text);
    void releaseChannel(bool closeNormally);
    void setState(State state);

    ReadToken m_readToken;
    OnUnauthorized m_onUnauthorized;
    Options m_options;
    QSslConfiguration m_ssl;

    QPointer<QWebSocket> m_channel;
    QStringList m_pendingFrames; // written during the handshake
    QTimer m_reconnectTimer;
    std::chrono::seconds m_reconnectDelay {0};
    int m_attempt = 0; // position in the reconnect schedule, 0..4
    bool m_disposed = false;
    State m_state = State::idle;
    RealtimeEventStream m_events;
};

} // namespace tervanis
