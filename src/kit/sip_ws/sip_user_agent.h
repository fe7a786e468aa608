#pragma once

#include "kit/sip_ws/media_settings.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWebSocket;
class QTimer;

namespace kit::sip {

class SipCall;
class SipMessage;
class ClientTransaction;

struct UserAgentSettings
{
    QUrl serverUrl;       // "wss://host:port/path"
    QString aor;          // "sip:user@domain"
    QString authUser;
    QString password;
    QString displayName;
    QString userAgent = "kit-sip";
    QString extraCaFile;  // PEM file trusted in addition to the system's CAs
    int registerExpires = 600;
    int sessionExpires = 1800; // RFC 4028 interval proposed for calls; 0 turns session timers off
    MediaSettings media;
};

enum class RegistrationState { Unregistered, Registering, Registered, Failed };

// A dialog as its Call-ID and our and the far end's tags.
struct DialogId
{
    QString callId;
    QString localTag;
    QString remoteTag;
    bool operator==(const DialogId &) const = default;
};

// A SIP user agent over one secure WebSocket (RFC 7118): registration with refresh, calls with WebRTC media.
// All work happens on the thread that owns it.
class SipUserAgent : public QObject
{
    Q_OBJECT
public:
    explicit SipUserAgent(QObject *parent = nullptr);
    ~SipUserAgent() override;

    // Connects and registers with these settings; a running session is closed first. The outcome arrives
    // through registrationStateChanged.
    void start(const UserAgentSettings &settings);
    // Removes the registration (expires 0) and closes the socket.
    QCoro::Task<void> unregister();
    // Registers again now (reconnecting first when the socket is down).
    void reregister();

    bool isConnected() const;
    RegistrationState registrationState() const { return m_registrationState; }
    const UserAgentSettings &settings() const { return m_settings; }
    QString domain() const;

    // Starts a call to a SIP URI; nullptr when the socket is not connected. inputDevice overrides the
    // microphone for this call.
    SipCall *dial(const QString &targetUri, const QString &inputDevice = {});
    SipCall *call(const QString &id) const;
    QList<SipCall *> calls() const;

    // Writes one frame as it is (tests of malformed input).
    void sendRaw(const QByteArray &frame);

Q_SIGNALS:
    void registrationStateChanged(kit::sip::RegistrationState state, int status, const QString &reason);
    void connectedChanged(bool connected);
    // A new call: incoming, dialled, or started by a transfer we were asked to make.
    void callAdded(kit::sip::SipCall *call);

private:
    friend class SipCall;

    void openSocket();
    void onConnected();
    void onDisconnected();
    void onFrame(const QByteArray &frame);
    void handleRequest(const SipMessage &request);
    void handleResponse(const SipMessage &response);
    QCoro::Task<void> registerOnce(int expires, bool refresh = false);
    void setRegistrationState(RegistrationState state, int status, const QString &reason);
    void scheduleReconnect();
    // A REGISTER the registrar could not take now (no answer, busy, server error) is sent again later.
    void scheduleRegisterRetry(const SipMessage &response);
    void failTransactions();

    // Transaction layer used by calls.
    QString viaHeader(const QString &branch) const;
    QString contactUri() const;
    QString newBranch() const;
    bool send(const SipMessage &message);
    void reply(const SipMessage &request, int status, const QString &reason, const QString &toTag = {},
               const std::function<void(SipMessage &)> &edit = {});
    // Sends a request and returns its final response (a local 408/503 when there is none). 401/407 are answered
    // once with credentials. onProvisional sees 1xx, onSent the request as it went out (for CANCEL).
    QCoro::Task<SipMessage> request(SipMessage request, std::function<void(const SipMessage &)> onProvisional = {},
                                    std::function<void(const SipMessage &)> onSent = {});
    QCoro::Task<SipMessage> transact(const SipMessage &request,
                                     const std::function<void(const SipMessage &)> &onProvisional);
    SipCall *addCall(std::unique_ptr<SipCall> call);
    void removeCall(SipCall *call);
    // Whether a dialog of a call that is gone still waits for its BYE's answer (the tags in either order).
    bool isEnding(const QString &callId, const QString &toTag, const QString &fromTag) const;
    // A request whose handling RFC 3261 or 3891 refuses before any call sees it; true when it was answered so.
    bool refuseMalformed(const SipMessage &request);
    void handleNewInvite(const SipMessage &request);
    // Our final answer to an INVITE outside any dialog, kept as long as its server transaction would keep it
    // (RFC 3261 section 17.2.1, RFC 6026): the same INVITE again is answered from it and never starts a call.
    struct AnsweredInvite
    {
        QString callId;
        QString branch;
        QString fromTag;
        QByteArray response; // resent to a repeat; empty for a 2xx, whose repeats are absorbed
        QDeadlineTimer expiry;
    };
    void rememberFinalAnswer(const SipMessage &invite, const SipMessage &response);
    // True when the INVITE repeats one we gave a final answer (sent again, unless it was a 2xx).
    bool answerRepeatedInvite(const SipMessage &invite);

    UserAgentSettings m_settings;
    QWebSocket *m_socket = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_registerRetryTimer = nullptr;
    QHash<QString, ClientTransaction *> m_transactions;
    QList<SipCall *> m_calls;
    QList<DialogId> m_endingDialogs; // dialogs whose BYE is on its way
    QList<AnsweredInvite> m_answeredInvites; // oldest first
    RegistrationState m_registrationState = RegistrationState::Unregistered;
    QString m_instance;
    QString m_registerCallId;
    quint32 m_registerCSeq = 0;
    quint32 m_nonceCount = 0;
    int m_reconnectDelayMs = 1000;
    int m_registerRetryDelayMs = 0;
    bool m_wantRegistered = false;
    bool m_registering = false;
};

} // namespace kit::sip
