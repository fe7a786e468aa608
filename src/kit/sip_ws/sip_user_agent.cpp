/*
 * Runs a SIP user agent over one WebSocket: it opens and reopens the socket, keeps an address
 * registered, and sorts what arrives between waiting requests and calls. An outgoing request
 * passes through request(), which gives it a Via branch and can answer one digest challenge, then
 * transact(), which files a ClientTransaction in m_transactions under that branch and waits.
 * Incoming frames enter at onFrame(); a response finds its transaction by branch, a request is
 * routed by method, To tag and Call-ID. start() supplies the settings the rest relies on. The
 * object can be destroyed while a coroutine waits, so the coroutines check for that before
 * touching members again.
 */
#include "kit/sip_ws/sip_user_agent.h"

#include "kit/sip_ws/client_transaction.h"
#include "kit/sip_ws/sip_call.h"
#include "kit/sip_ws/sip_digest.h"
#include "kit/sip_ws/sip_message.h"
#include "kit/net/tls_trust.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <chrono>

namespace kit::sip {

namespace {

// The default level is warning, so the frames logged with qCDebug appear only when logging rules
// enable this category.
Q_LOGGING_CATEGORY(lcSip, "kit.sip", QtWarningMsg)

// Frames for the debug log, with credentials (digest answers allow offline guessing) blanked out.
QByteArray forLog(const QByteArray &frame)
{
    // Splitting at LF leaves each line its CR, which is why the replacement below ends in "\r":
    // the join gives back the same line ends.
    QList<QByteArray> lines = frame.split('\n');
    for (QByteArray &line : lines) {
        const QByteArray lower = line.toLower();
        if (lower.startsWith("authorization:") || lower.startsWith("proxy-authorization:")) {
            // The name is matched in a lowercased copy but kept as sent: "Authorization: Digest
            // ..." becomes "Authorization: <redacted>".
            line = line.left(line.indexOf(':') + 1) + " <redacted>\r";
        }
    }
    return lines.join('\n');
}

// Also the time a final answer to an INVITE is remembered, see rememberFinalAnswer().
constexpr int transactionTimeoutMs = 32000; // RFC 3261 timers B and F (64 * T1)
// Final answers to INVITEs kept at once, whatever comes in 32 s; the oldest go first.
constexpr qsizetype maxAnsweredInvites = 512;
// Shared by REGISTER, the answer to OPTIONS and the 405 answer, so peers are told the same list
// everywhere.
constexpr auto sipUserAgentAllowedMethods = "INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS";

} // namespace

// m_instance is drawn once per object. It is the host in Via and Contact, and registerOnce() finds
// its own binding in the registrar's answer by it, so it must not change while registered.
SipUserAgent::SipUserAgent(QObject *parent)
    : QObject(parent)
    , m_refreshTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
    , m_registerRetryTimer(new QTimer(this))
    , m_instance(randomToken(12))
{
    m_refreshTimer->setSingleShot(true);
    m_reconnectTimer->setSingleShot(true);
    m_registerRetryTimer->setSingleShot(true);
    // The wish to register or the connection may have gone since the timer was set, so both are
    // checked again when it fires.
    connect(m_registerRetryTimer, &QTimer::timeout, this, [this] {
        if (m_wantRegistered && isConnected()) {
            registerOnce(m_settings.registerExpires, true);
        }
    });
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { registerOnce(m_settings.registerExpires, true); });
    connect(m_reconnectTimer, &QTimer::timeout, this, &SipUserAgent::openSocket);
}

SipUserAgent::~SipUserAgent()
{
    // Ended calls whose deletion is still queued go too: the transactions, deleted after them with this object's
    // children, end their requests' waits, and no call may run on then.
    const auto calls = findChildren<SipCall *>(Qt::FindDirectChildrenOnly);
    // Emptied before the deletes, so that nothing running during them can reach a deleted call
    // through the list.
    m_calls.clear();
    qDeleteAll(calls);
    if (m_socket) {
        // Signals are cut first: abort() could otherwise run onDisconnected() on an object that is
        // half destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Empty when the configured address does not parse as a SIP URI.
QString SipUserAgent::domain() const
{
    const auto uri = SipUri::parse(m_settings.aor);
    return uri ? uri->host : QString();
}

bool SipUserAgent::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// May be called again with other settings: both back-off delays start over and the registration
// gets a new Call-ID, while openSocket() replaces a socket still in use.
void SipUserAgent::start(const UserAgentSettings &settings)
{
    m_settings = settings;
    m_registerCallId = randomToken(20);
    m_wantRegistered = true;
    m_refreshTimer->stop();
    m_reconnectTimer->stop();
    m_registerRetryTimer->stop();
    m_registerRetryDelayMs = 0;
    m_reconnectDelayMs = 1000;
    // Announced before openSocket(), which can report Failed at once for an unusable address; the
    // other order would cover that up with Registering.
    setRegistrationState(RegistrationState::Registering, 0, {});
    openSocket();
}

// Ends each pending request with a locally made 503, so its waiting coroutine finishes by the same
// path as for an answer from the network.
void SipUserAgent::failTransactions()
{
    // A copy, because a delivery can let transact() go on and remove its entry from
    // m_transactions.
    const auto transactions = m_transactions.values();
    for (ClientTransaction *transaction : transactions) {
        transaction->deliver(transaction->localResponse(503, QStringLiteral("Transport closed")));
    }
}

void SipUserAgent::openSocket()
{
    if (m_socket) {
        // With the signals cut, dropping the old socket does not reach onDisconnected() and
        // schedule a second reconnection. Its cleanup of requests in flight is therefore done here
        // by failTransactions().
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        failTransactions();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setSslConfiguration(net::verifyingTlsConfiguration(m_settings.extraCaFile));
    // 4 * 64 KiB = 256 KiB. A message somewhat over SipMessage::maxSize still reaches parse() and
    // costs only that message; beyond this limit Qt closes the connection.
    m_socket->setMaxAllowedIncomingMessageSize(4 * SipMessage::maxSize);
    m_socket->setMaxAllowedIncomingFrameSize(4 * SipMessage::maxSize);
    connect(m_socket, &QWebSocket::connected, this, &SipUserAgent::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &SipUserAgent::onDisconnected);
    // Text and binary frames both end up in onFrame() as UTF-8 bytes.
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { onFrame(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &SipUserAgent::onFrame);
    QWebSocketHandshakeOptions options;
    // Offers the subprotocol that onConnected() then requires the server to have accepted.
    options.setSubprotocols({QStringLiteral("sip")});
    m_socket->open(QNetworkRequest(m_settings.serverUrl), options);
    // An address the socket cannot even try (no valid wss URL: a domain that names a port, say) fails at once and is
    // never followed by a disconnection; trying it again would change nothing.
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        setRegistrationState(RegistrationState::Failed, 0, m_socket->errorString());
    }
}

void SipUserAgent::onConnected()
{
    if (m_socket->subprotocol() != QLatin1String("sip")) {
        // RFC 7118: a server that did not agree on "sip" does not speak SIP on this socket.
        m_socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("sip subprotocol required"));
        // The close leads to onDisconnected() and a new try. The delay is not reset on this path,
        // so a server that keeps declining "sip" is tried at growing intervals.
        return;
    }
    m_reconnectDelayMs = 1000;
    Q_EMIT connectedChanged(true);
    if (m_wantRegistered) {
        registerOnce(m_settings.registerExpires);
    }
}

void SipUserAgent::onDisconnected()
{
    // The socket's error text comes first, then the close reason from the peer; "Connection
    // closed" is used below when both are empty.
    const QString reason = m_socket->errorString().isEmpty() ? m_socket->closeReason() : m_socket->errorString();
    // Nothing more can arrive for the requests in flight.
    failTransactions();
    // A refresh falling due while the link is down could only fail.
    m_refreshTimer->stop();
    // The reconnection registers again by itself.
    m_registerRetryTimer->stop();
    m_registerRetryDelayMs = 0;
    Q_EMIT connectedChanged(false);
    // unregister() clears m_wantRegistered before it waits, so a connection lost meanwhile ends as
    // Unregistered and is not reopened.
    if (m_wantRegistered) {
        setRegistrationState(RegistrationState::Failed, 0, reason.isEmpty() ? QStringLiteral("Connection closed") : reason);
        scheduleReconnect();
    } else {
        setRegistrationState(RegistrationState::Unregistered, 0, {});
    }
}

// Uses the current delay, then doubles it for next time: 1, 2, 4, 8, 16 and then 30 seconds for as
// long as connecting fails. onConnected() sets it back to 1 second.
void SipUserAgent::scheduleReconnect()
{
    m_reconnectTimer->start(m_reconnectDelayMs);
    m_reconnectDelayMs = qMin(m_reconnectDelayMs * 2, 30000);
}

// Registers at once instead of waiting for a timer: over the present socket if it is up, otherwise
// over a new one with the back-off reset. Does nothing until settings with a valid server URL
// exist.
void SipUserAgent::reregister()
{
    if (!m_settings.serverUrl.isValid()) {
        return;
    }
    m_wantRegistered = true;
    m_registerRetryTimer->stop();
    m_registerRetryDelayMs = 0;
    if (isConnected()) {
        registerOnce(m_settings.registerExpires);
    } else {
        m_reconnectTimer->stop();
        m_reconnectDelayMs = 1000;
        setRegistrationState(RegistrationState::Registering, 0, {});
        openSocket();
    }
}

QCoro::Task<void> SipUserAgent::unregister()
{
    QPointer<SipUserAgent> self(this);
    // Cleared before the wait below, so neither a lost connection nor a timer starts registering
    // again.
    m_wantRegistered = false;
    m_refreshTimer->stop();
    m_reconnectTimer->stop();
    m_registerRetryTimer->stop();
    if (isConnected()) {
        // An expiry of 0 removes the binding. The outcome is not looked at: the socket is closed
        // and the state set to Unregistered either way.
        co_await registerOnce(0);
        if (!self) {
            co_return;
        }
    }
    if (m_socket) {
        // Without its signals the close does not run onDisconnected(); the final state is set
        // once, below.
        m_socket->disconnect(this);
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    setRegistrationState(RegistrationState::Unregistered, 0, {});
}

void SipUserAgent::setRegistrationState(RegistrationState state, int status, const QString &reason)
{
    // Stored before the signal, so a listener that asks for the state sees the new one.
    m_registrationState = state;
    Q_EMIT registrationStateChanged(state, status, reason);
}

// Sends one REGISTER and acts on the final answer. A positive expires asks for a binding of that
// many seconds, 0 removes it; refresh marks a call from a timer, which stays quiet while the state
// is Registered.
QCoro::Task<void> SipUserAgent::registerOnce(int expires, bool refresh)
{
    QPointer<SipUserAgent> self(this);
    // One registration at a time, but a removal (expires 0) goes ahead even while another REGISTER
    // waits for its answer.
    if (m_registering && expires > 0) {
        co_return;
    }
    m_registering = true;
    // A timed refresh of a working registration is not news.
    if (expires > 0 && !(refresh && m_registrationState == RegistrationState::Registered)) {
        setRegistrationState(RegistrationState::Registering, 0, {});
    }
    const QString registrar = "sip:" + domain();
    SipMessage reg = SipMessage::request("REGISTER", registrar);
    NameAddr from = NameAddr::parse('<' + m_settings.aor + '>');
    from.displayName = m_settings.displayName;
    from.setParam("tag", randomToken(10));
    reg.addHeader("Max-Forwards", "70");
    reg.addHeader("From", from.toString());
    reg.addHeader("To", '<' + m_settings.aor + '>');
    // The Call-ID stays the same from one REGISTER to the next while CSeq rises, which lets the
    // registrar put them in order (RFC 3261 section 10.2).
    reg.addHeader("Call-ID", m_registerCallId);
    reg.addHeader("CSeq", QStringLiteral("%1 REGISTER").arg(++m_registerCSeq));
    reg.addHeader("Contact", '<' + contactUri() + ">;expires=" + QString::number(expires));
    reg.addHeader("Expires", QString::number(expires));
    reg.addHeader("Allow", sipUserAgentAllowedMethods);
    reg.addHeader("User-Agent", m_settings.userAgent);
    // Left empty: transact() tests it before calling, so provisional answers to a REGISTER are
    // passed over.
    const std::function<void(const SipMessage &)> onProvisional;
    // request() raises CSeq when it answers a challenge, and this carries the number back. If 5 is
    // challenged and sent again as 6, the next REGISTER uses 7 and does not repeat 6.
    const std::function<void(const SipMessage &)> onSent = [this](const SipMessage &sent) {
        m_registerCSeq = qMax(m_registerCSeq, sent.cseq());
    };
    SipMessage response = co_await request(reg, onProvisional, onSent);
    if (!self) {
        co_return;
    }
    if (response.status() == 423 && expires > 0) {
        // Interval too brief: the registrar says what it accepts.
        const int minimum = deltaSeconds(response.header("Min-Expires"), timerLimitSeconds).value_or(0);
        // The new interval must be longer than the one refused and at most a day, so repeated 423
        // answers cannot loop for ever. Asked for 600 and told 1800, it tries 1800 and keeps that
        // for later refreshes.
        if (minimum > expires && minimum <= 86400) {
            m_settings.registerExpires = minimum;
            // Must be cleared before the nested call, which would otherwise return at once at the
            // check on top.
            m_registering = false;
            co_await registerOnce(minimum);
            co_return;
        }
    }
    m_registering = false;
    if (response.status() >= 200 && response.status() < 300) {
        if (expires == 0) {
            setRegistrationState(RegistrationState::Unregistered, response.status(), response.reason());
            co_return;
        }
        // A registrar may shorten the interval asked for, not lengthen it (RFC 3261 section 10.3).
        int granted = expires;
        for (const QString &contact : response.headerValues("Contact")) {
            const NameAddr parsed = NameAddr::parse(contact);
            // The answer may list bindings of other devices for the same address; only the one
            // holding m_instance counts. Asked for 600, "expires=300" gives 300, "expires=3600" is
            // held to 600, and a missing value leaves 600.
            if (parsed.uri.contains(m_instance)) {
                granted = deltaSeconds(parsed.param("expires"), expires).value_or(granted);
            }
        }
        if (granted <= 0) {
            granted = expires;
        }
        // Refreshes ahead of expiry by a fifth of the interval, at most 60 seconds, and not sooner
        // than in 5 seconds: 600 gives 540, 100 gives 80, 3 gives 5.
        m_refreshTimer->start(std::chrono::seconds(qMax(5, granted - qMin(granted / 5, 60))));
        m_registerRetryDelayMs = 0;
        setRegistrationState(RegistrationState::Registered, response.status(), response.reason());
    } else if (expires > 0) {
        setRegistrationState(RegistrationState::Failed, response.status(), response.reason());
        scheduleRegisterRetry(response);
    }
}

// Sets a timer for another REGISTER over the same connection after a failure that may pass. When
// the connection itself is down it does nothing, as reconnecting registers anyway.
void SipUserAgent::scheduleRegisterRetry(const SipMessage &response)
{
    const int status = response.status();
    // A refusal of the credentials or the account stays refused; asking again would only lock the account out.
    const bool transient = status == 408 || status >= 500 || status == 0;
    if (!transient || !m_wantRegistered || !isConnected()) {
        return;
    }
    // Successive failures wait 2, 4, 8, 16, 32 and then 60 seconds; a success or a lost connection
    // starts the row again.
    m_registerRetryDelayMs = m_registerRetryDelayMs == 0 ? 2000 : qMin(m_registerRetryDelayMs * 2, 60000);
    int delayMs = m_registerRetryDelayMs;
    constexpr int maxRetryDelayMs = 300000;
    // The value may carry parameters: of "120;duration=60" only "120" is read. Missing or
    // malformed text counts as 0, and large values are held to 300 seconds.
    const int retryAfter
        = deltaSeconds(response.header("Retry-After").section(QLatin1Char(';'), 0, 0), maxRetryDelayMs / 1000)
              .value_or(0);
    if (retryAfter > 0) {
        // The server may lengthen the wait but not shorten it: with a back-off of 2 s, Retry-After
        // 120 gives 120 s; with a back-off of 60 s, Retry-After 30 still gives 60 s.
        delayMs = qBound(delayMs, retryAfter * 1000, maxRetryDelayMs);
    }
    m_registerRetryTimer->start(delayMs);
}

// The fixed prefix marks a branch as unique in the sense of RFC 3261 section 8.1.1.7. Responses
// are matched by branch alone at first, so each transaction needs its own.
QString SipUserAgent::newBranch() const
{
    return "z9hG4bK" + randomToken(16);
}

// A WebSocket client has no address others could connect to, so the host is a made-up name under
// ".invalid" (RFC 7118); answers come back over the socket.
QString SipUserAgent::viaHeader(const QString &branch) const
{
    return "SIP/2.0/WSS " + m_instance + ".invalid;branch=" + branch;
}

QString SipUserAgent::contactUri() const
{
    const auto aor = SipUri::parse(m_settings.aor);
    return "sip:" + (aor ? aor->user : QStringLiteral("user")) + '@' + m_instance + ".invalid;transport=ws";
}

// True means the message was handed to the socket, not that it arrived; false means there was no
// connection and nothing was sent.
bool SipUserAgent::send(const SipMessage &message)
{
    if (!isConnected()) {
        return false;
    }
    const QByteArray bytes = message.toBytes();
    qCDebug(lcSip).noquote() << "sent:\n" << forLog(bytes);
    m_socket->sendTextMessage(QString::fromUtf8(bytes));
    return true;
}

// Sends the frame as given, without logging it; without a connection it is dropped and the caller
// is not told.
void SipUserAgent::sendRaw(const QByteArray &frame)
{
    if (isConnected()) {
        m_socket->sendTextMessage(QString::fromUtf8(frame));
    }
}

// Answers a request with the headers RFC 3261 section 8.2.6 wants copied, among them every Via in
// its order, by which the answer finds its way back. toTag is used only if the request's To has no
// tag yet.
void SipUserAgent::reply(const SipMessage &request, int status, const QString &reason, const QString &toTag,
                         const std::function<void(SipMessage &)> &edit)
{
    SipMessage response = SipMessage::response(status, reason);
    for (const QString &via : request.headerValues("Via")) {
        response.addHeader("Via", via);
    }
    response.addHeader("From", request.header("From"));
    NameAddr to = NameAddr::parse(request.header("To"));
    if (!toTag.isEmpty() && to.param("tag").isEmpty()) {
        to.setParam("tag", toTag);
    }
    response.addHeader("To", to.toString());
    response.addHeader("Call-ID", request.callId());
    response.addHeader("CSeq", request.header("CSeq"));
    response.addHeader("User-Agent", m_settings.userAgent);
    // Runs before the answer is remembered and sent, so what it adds is also in the copy used for
    // repeats.
    if (edit) {
        edit(response);
    }
    // Only INVITEs outside a dialog are remembered. The request's own To is parsed again because
    // the tag may just have been added to the local one.
    if (status >= 200 && request.method() == QLatin1String("INVITE")
        && NameAddr::parse(request.header("To")).param("tag").isEmpty()) {
        rememberFinalAnswer(request, response);
    }
    send(response);
}

void SipUserAgent::rememberFinalAnswer(const SipMessage &invite, const SipMessage &response)
{
    // Entries are added in time order with equal lifetimes, so the first is the oldest and expired
    // ones gather at the front. At 512 entries one is dropped to make room.
    while (!m_answeredInvites.isEmpty()
        && (m_answeredInvites.first().expiry.hasExpired() || m_answeredInvites.size() >= maxAnsweredInvites)) {
        m_answeredInvites.removeFirst();
    }
    // A success is stored without its bytes: a repeat of that INVITE is then recognised and
    // absorbed, but the 2xx is not sent again from here.
    const bool success = response.status() < 300;
    m_answeredInvites.append({invite.callId(), invite.topViaBranch(), NameAddr::parse(invite.header("From")).param("tag"),
        success ? QByteArray() : response.toBytes(), QDeadlineTimer(transactionTimeoutMs)});
}

// Returns true when the INVITE repeats one that already had its final answer, so the caller must
// not start a call for it. A stored refusal is sent again byte for byte, with the same To tag.
bool SipUserAgent::answerRepeatedInvite(const SipMessage &invite)
{
    while (!m_answeredInvites.isEmpty() && m_answeredInvites.first().expiry.hasExpired()) {
        m_answeredInvites.removeFirst();
    }
    const QString callId = invite.callId();
    const QString branch = invite.topViaBranch();
    const QString fromTag = NameAddr::parse(invite.header("From")).param("tag");
    for (const AnsweredInvite &answered : std::as_const(m_answeredInvites)) {
        // All three must agree: another caller can use the same Call-ID, and the same caller can
        // send a new INVITE under a new branch.
        if (answered.callId == callId && answered.branch == branch && answered.fromTag == fromTag) {
            if (!answered.response.isEmpty() && isConnected()) {
                m_socket->sendTextMessage(QString::fromUtf8(answered.response));
            }
            return true;
        }
    }
    return false;
}

void SipUserAgent::onFrame(const QByteArray &frame)
{
    const auto message = SipMessage::parse(frame);
    // Logged before the check below, so frames that are dropped as unparsable show up too.
    qCDebug(lcSip).noquote() << "received:\n" << forLog(frame);
    if (!message) {
        // Without a parsable Via there is nobody to answer; RFC 3261 lets us drop it.
        return;
    }
    if (message->isRequest()) {
        // When this returns true the 400 has already been sent, and the request must go no
        // further.
        if (!refuseMalformed(*message)) {
            handleRequest(*message);
        }
    } else {
        handleResponse(*message);
    }
}

void SipUserAgent::handleResponse(const SipMessage &response)
{
    // No entry means nobody waits any more, as for an answer that comes after transact() has
    // finished; it is dropped.
    if (ClientTransaction *transaction = m_transactions.value(response.topViaBranch())) {
        // A CANCEL shares the branch of its INVITE (RFC 3261 section 9.1), so the branch alone
        // could pair the answer to one with the other.
        if (transaction->request().cseqMethod() == response.cseqMethod()) {
            if (response.cseqMethod() == QLatin1String("INVITE")) {
                // The call hears of the response before the waiting coroutine is given it by
                // deliver().
                for (SipCall *call : std::as_const(m_calls)) {
                    if (call->m_callId == response.callId()) {
                        call->noteInviteResponse(response);
                    }
                }
            }
            transaction->deliver(response);
        }
    }
}

// Routes one request. The order matters: ACK and CANCEL need their own matching, then a To tag
// means an existing dialog, and only what is left can open something new.
void SipUserAgent::handleRequest(const SipMessage &request)
{
    const QString method = request.method();
    const QString toTag = NameAddr::parse(request.header("To")).param("tag");
    const QString callId = request.callId();
    if (method == "ACK") {
        // Offered to each call with this Call-ID, since several can share one. An ACK is never
        // answered, even when no call fits.
        for (SipCall *call : std::as_const(m_calls)) {
            if (call->m_callId == callId) {
                call->handleRequest(request);
            }
        }
        return;
    }
    if (method == "CANCEL") {
        for (SipCall *call : std::as_const(m_calls)) {
            // A CANCEL names its INVITE by the same top Via branch, and only an incoming call has
            // an INVITE the peer could cancel.
            if (call->m_callId == callId && call->m_invite && call->m_direction == SipCall::Direction::Incoming
                && call->m_invite->topViaBranch() == request.topViaBranch()) {
                call->handleRequest(request);
                return;
            }
        }
        reply(request, 481, QStringLiteral("Call/Transaction Does Not Exist"));
        return;
    }
    if (!toTag.isEmpty()) {
        for (SipCall *call : std::as_const(m_calls)) {
            // Call-ID alone is not enough here, as two callers may use the same one; the call
            // compares the dialog.
            if (call->matchesDialog(request)) {
                call->handleRequest(request);
                return;
            }
        }
        reply(request, 481, QStringLiteral("Call/Transaction Does Not Exist"));
        return;
    }
    if (method == "INVITE") {
        handleNewInvite(request);
        return;
    }
    if (method == "OPTIONS") {
        reply(request, 200, QStringLiteral("OK"), randomToken(10), [](SipMessage &response) {
            response.addHeader("Allow", sipUserAgentAllowedMethods);
            response.addHeader("Accept", "application/sdp");
        });
        return;
    }
    // These methods make sense only inside a dialog, and without a To tag there is none.
    if (method == "BYE" || method == "NOTIFY" || method == "REFER" || method == "UPDATE") {
        reply(request, 481, QStringLiteral("Call/Transaction Does Not Exist"));
        return;
    }
    // A 405 must list the methods that are allowed (RFC 3261 section 21.4.6).
    reply(request, 405, QStringLiteral("Method Not Allowed"), randomToken(10),
          [](SipMessage &response) { response.addHeader("Allow", sipUserAgentAllowedMethods); });
}

// Returns true when it has answered the request with 400, false when the request may be handled.
bool SipUserAgent::refuseMalformed(const SipMessage &request)
{
    const QString method = request.method();
    if (method == "ACK") {
        return false; // never answered
    }
    // Lines end in CRLF (RFC 3261 section 7); one that does not is told so rather than guessed at.
    const bool bareLineFeed = request.hasBareLineFeed();
    // Replaces has a meaning only in an INVITE (RFC 3891 section 6.1).
    const bool misplacedReplaces = method != "INVITE" && method != "CANCEL" && request.hasHeader("Replaces");
    if (!bareLineFeed && !misplacedReplaces) {
        return false;
    }
    reply(request, 400,
        bareLineFeed ? QStringLiteral("Bad Request (line ended by LF alone)") : QStringLiteral("Bad Request"),
        randomToken(10));
    return true;
}

// An INVITE outside any dialog. It repeats one we already handle when it comes from the same caller (From tag) in the
// same transaction (branch); anything else is a new call, even one reusing a Call-ID.
void SipUserAgent::handleNewInvite(const SipMessage &request)
{
    // Comes first because the answer is remembered on its own, even after the call that gave it
    // has been removed.
    if (answerRepeatedInvite(request)) {
        return;
    }
    const QString callId = request.callId();
    const QString fromTag = NameAddr::parse(request.header("From")).param("tag");
    bool callIdInUse = false;
    for (SipCall *call : std::as_const(m_calls)) {
        if (call->m_callId != callId) {
            continue;
        }
        // m_invite is tested here, so the use of call->m_invite in the next check is reached only
        // when it is set.
        const bool sameCaller = call->m_direction == SipCall::Direction::Incoming && call->m_invite
            && NameAddr::parse(call->m_invite->header("From")).param("tag") == fromTag;
        if (sameCaller && call->m_invite->topViaBranch() == request.topViaBranch()) {
            return; // a retransmission over a reliable transport: the call answers the first as it goes on
        }
        // An ended call no longer claims its Call-ID, so a new INVITE may use it again.
        if (call->state() == SipCall::State::Ended) {
            continue;
        }
        if (sameCaller) {
            // The same request along another path (RFC 3261 section 8.2.2.2), while the first is handled.
            reply(request, 482, QStringLiteral("Loop Detected"), randomToken(10));
            return;
        }
        callIdInUse = true;
    }
    auto call = std::unique_ptr<SipCall>(new SipCall(this, SipCall::Direction::Incoming, callId, m_settings.media));
    if (callIdInUse) {
        // Another caller's dialog with the same Call-ID: the call gets an id of its own.
        call->m_id = callId + QLatin1Char(';') + (fromTag.isEmpty() ? randomToken(8) : fromTag);
    }
    SipCall *added = addCall(std::move(call));
    added->handleInvite(request);
    // A call that handleInvite() ended straight away is not announced.
    if (added->state() != SipCall::State::Ended) {
        Q_EMIT callAdded(added);
    }
}

// Tries the tags both ways round, because which one is "to" depends on the side that sent the
// message.
bool SipUserAgent::isEnding(const QString &callId, const QString &toTag, const QString &fromTag) const
{
    return m_endingDialogs.contains(DialogId {callId, toTag, fromTag})
        || m_endingDialogs.contains(DialogId {callId, fromTag, toTag});
}

// Sends one request and waits for its final response, passing earlier ones to onProvisional. The
// request must already carry a Via with a fresh branch, as request() gives it. Failures come back
// as locally made responses, so the caller has just one kind of result to handle.
QCoro::Task<SipMessage> SipUserAgent::transact(const SipMessage &request,
                                               const std::function<void(const SipMessage &)> &onProvisional)
{
    QPointer<SipUserAgent> self(this);
    const QString branch = request.topViaBranch();
    ClientTransaction *transaction = new ClientTransaction(request, this);
    if (!send(request)) {
        const SipMessage failed = transaction->localResponse(503, QStringLiteral("Not connected"));
        delete transaction;
        co_return failed;
    }
    // Filing it after the send loses nothing: an answer is read only once control is back in the
    // event loop.
    m_transactions.insert(branch, transaction);
    QDeadlineTimer deadline(transactionTimeoutMs);
    std::optional<SipMessage> final;
    while (!final) {
        // Waiting responses are taken before the deadline is looked at, so an answer already
        // delivered wins over a timeout.
        if (transaction->hasResponse()) {
            SipMessage response = transaction->takeResponse();
            if (response.status() < 200) {
                if (onProvisional) {
                    onProvisional(response);
                }
                continue;
            }
            final = response;
            break;
        }
        if (deadline.hasExpired()) {
            final = transaction->localResponse(408, QStringLiteral("Request Timeout"));
            break;
        }
        // The wait may end without a response; the loop then checks both conditions again. At
        // least 1 ms is asked for, as the remaining time can reach 0 after the check above.
        const TransactionWake wake
            = co_await transaction->nextResponse(std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
        if (wake == TransactionWake::Gone) {
            // The user agent is being destroyed with its transactions.
            SipMessage gone = SipMessage::response(503, QStringLiteral("User agent gone"));
            gone.setLocal(true);
            co_return gone;
        }
    }
    if (!self) {
        co_return *final;
    }
    m_transactions.remove(branch);
    // Deleted later rather than now, as this code may be running from within the transaction's own
    // deliver().
    transaction->deleteLater();
    if (request.method() == "INVITE" && final->status() >= 300 && isConnected()) {
        // The ACK of a failed INVITE belongs to its transaction: same branch, the response's To.
        SipMessage ack = SipMessage::request("ACK", request.uri());
        ack.addHeader("Via", request.headerValues("Via").value(0));
        for (const QString &route : request.headerValues("Route")) {
            ack.addHeader("Route", route);
        }
        ack.addHeader("Max-Forwards", "70");
        ack.addHeader("From", request.header("From"));
        ack.addHeader("To", final->header("To"));
        ack.addHeader("Call-ID", request.callId());
        // The ACK keeps the number of its INVITE and changes only the method: "7 INVITE" is
        // acknowledged by "7 ACK".
        ack.addHeader("CSeq", QStringLiteral("%1 ACK").arg(request.cseq()));
        // Sent directly and not through transact(), because no response to an ACK will come.
        send(ack);
    }
    co_return *final;
}

// Sends a request and, if it is challenged, sends it once more with credentials. Takes the request
// by value, since Via, CSeq and the authorization header change between attempts.
QCoro::Task<SipMessage> SipUserAgent::request(SipMessage request,
                                              std::function<void(const SipMessage &)> onProvisional,
                                              std::function<void(const SipMessage &)> onSent)
{
    QPointer<SipUserAgent> self(this);
    for (int attempt = 0;; ++attempt) {
        // Each attempt is a transaction of its own and needs a new branch; the old Via must go or
        // it would stay below the new one.
        request.removeHeader("Via");
        request.prependHeader("Via", viaHeader(newBranch()));
        // Called before each attempt, with the Via and CSeq that attempt will carry.
        if (onSent) {
            onSent(request);
        }
        SipMessage response = co_await transact(request, onProvisional);
        if (!self) {
            co_return response;
        }
        const bool challenged = response.status() == 401 || response.status() == 407;
        // A second challenge in a row means the credentials were not accepted, so it goes back to
        // the caller, as does any challenge when no password is set.
        if (!challenged || attempt > 0 || m_settings.password.isEmpty()) {
            co_return response;
        }
        const QString challenge
            = response.header(response.status() == 401 ? "WWW-Authenticate" : "Proxy-Authenticate");
        const QString authorization = digestAuthorization(
            challenge, request.method(), request.uri(),
            {m_settings.authUser.isEmpty() ? SipUri::parse(m_settings.aor).value_or(SipUri{}).user : m_settings.authUser,
             m_settings.password},
            ++m_nonceCount, randomToken(16));
        // No answer could be made to this challenge; the caller gets the 401 or 407 itself.
        if (authorization.isEmpty()) {
            co_return response;
        }
        request.setHeader(response.status() == 401 ? "Authorization" : "Proxy-Authorization", authorization);
        // The repeated request needs a higher number (RFC 3261 section 22.2): "1 INVITE" becomes
        // "2 INVITE".
        request.setHeader("CSeq", QStringLiteral("%1 %2").arg(request.cseq() + 1).arg(request.cseqMethod()));
    }
}

// Starts an outgoing call and returns it without waiting for an answer; nullptr when there is no
// connection or the target does not parse. The call stays owned by this object.
SipCall *SipUserAgent::dial(const QString &targetUri, const QString &inputDevice)
{
    const auto target = SipUri::parse(targetUri);
    if (!isConnected() || !target) {
        return nullptr;
    }
    // A copy, so the chosen input device applies to this call only.
    MediaSettings media = m_settings.media;
    if (!inputDevice.isEmpty()) {
        media.inputDevice = inputDevice;
    }
    SipCall *call = addCall(std::unique_ptr<SipCall>(
        new SipCall(this, SipCall::Direction::Outgoing, randomToken(24), media)));
    // Listeners of callAdded see whom the call goes to.
    call->m_remoteUri = '<' + targetUri + '>';
    // Announced before the call starts running, so listeners can connect to it before its state
    // moves.
    Q_EMIT callAdded(call);
    call->runOutgoing(targetUri, {}, {});
    return call;
}

SipCall *SipUserAgent::call(const QString &id) const
{
    // A call that ended and one that replaces it under the same id (a caller reusing its Call-ID): the live one.
    SipCall *ended = nullptr;
    for (SipCall *call : m_calls) {
        if (call->id() == id) {
            if (call->state() != SipCall::State::Ended) {
                return call;
            }
            ended = call;
        }
    }
    // Reached when no live call has the id: the last ended one found, or nullptr.
    return ended;
}

QList<SipCall *> SipUserAgent::calls() const
{
    // Holds ended calls too, until removeCall() takes them out.
    return m_calls;
}

// Ownership passes from the unique_ptr to this object as QObject parent, which is how the
// destructor finds the calls, even those no longer in m_calls.
SipCall *SipUserAgent::addCall(std::unique_ptr<SipCall> call)
{
    SipCall *raw = call.release();
    raw->setParent(this);
    m_calls.append(raw);
    return raw;
}

void SipUserAgent::removeCall(SipCall *call)
{
    // A second removal of the same call finds nothing and does no harm. Deletion is put off
    // because the call may itself be further up the stack.
    if (m_calls.removeOne(call)) {
        call->deleteLater();
    }
}

} // namespace kit::sip
