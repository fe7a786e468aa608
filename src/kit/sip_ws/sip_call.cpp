#include "kit/sip_ws/sip_call.h"

#include "kit/sip_ws/call_media.h"
#include "kit/sip_ws/sdp_adapter.h"
#include "kit/sip_ws/sip_message.h"
#include "kit/sip_ws/sip_user_agent.h"

#include <QTimer>
#include <QUrl>

#include "kit/async/owned_sleep.h"
#include "kit/async/signal_wait.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace kit::sip {

namespace {

constexpr auto allowedMethods = "INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS";
constexpr int minSessionExpires = 90;
// Session intervals a peer names are held to a day (RFC 4028 lets the answering side lower them), unless its own
// Min-SE asks for more.
constexpr int maxSessionExpires = 86400;
// Far ends that fork may answer from several places before one answers for good; a few are kept.
constexpr qsizetype maxEarlyDialogs = 16;

// How long a transfer's reports may go on: what the far end named (as long as a timer holds), or the default of
// REFER subscriptions.
std::chrono::seconds referSubscriptionFor(const QString &named)
{
    const int seconds = deltaSeconds(named, timerLimitSeconds).value_or(0);
    return seconds > 0 ? std::chrono::seconds(seconds) : SipCall::referSubscriptionDefault;
}

// A Replaces header value (RFC 3891 section 6.1): the dialog it names, and whether only an early one may be replaced.
struct ReplacesValue
{
    QString callId;
    QString toTag;
    QString fromTag;
    bool earlyOnly = false;
};

// callid *(SEMI replaces-param) with exactly one to-tag and one from-tag; nullopt for anything else. A Call-ID of
// ours may be as long as its peer made it: the message's own size is the only limit.
std::optional<ReplacesValue> parseReplaces(const QString &value)
{
    const auto printable = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; };
    // No control character anywhere, trimmed away or not: the value may go out again in a header of ours.
    if (!std::all_of(value.cbegin(), value.cend(), [&](QChar c) { return printable(c) || c == QLatin1Char(' '); })) {
        return std::nullopt;
    }
    const QStringList parts = value.split(QLatin1Char(';'));
    ReplacesValue named;
    named.callId = parts.first().trimmed();
    if (named.callId.isEmpty() || named.callId.contains(QLatin1Char(','))
        || !std::all_of(named.callId.cbegin(), named.callId.cend(), printable)) {
        return std::nullopt;
    }
    bool toTag = false;
    bool fromTag = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? parts[i] : parts[i].left(eq)).trimmed();
        const QString text = eq < 0 ? QString() : parts[i].mid(eq + 1).trimmed();
        if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), printable)
            || !std::all_of(text.cbegin(), text.cend(), printable)) {
            return std::nullopt;
        }
        if (name.compare("to-tag", Qt::CaseInsensitive) == 0 || name.compare("from-tag", Qt::CaseInsensitive) == 0) {
            bool &seen = name.compare("to-tag", Qt::CaseInsensitive) == 0 ? toTag : fromTag;
            if (seen || text.isEmpty()) {
                return std::nullopt;
            }
            seen = true;
            (&seen == &toTag ? named.toTag : named.fromTag) = text;
        } else if (name.compare("early-only", Qt::CaseInsensitive) == 0) {
            named.earlyOnly = true;
        }
    }
    if (!toTag || !fromTag) {
        return std::nullopt;
    }
    return named;
}

// RFC 4028 section 9: a session interval below our minimum, or below the request's own Min-SE, is refused with a
// 422 naming the minimum; nullopt when the request's interval is acceptable or names none.
std::optional<int> tooBriefSession(const SipMessage &request)
{
    const auto requested = deltaSeconds(request.header("Session-Expires").section(';', 0, 0), timerLimitSeconds);
    if (!requested) {
        return std::nullopt;
    }
    const int minimum = std::max(
        minSessionExpires, deltaSeconds(request.header("Min-SE").section(';', 0, 0), timerLimitSeconds).value_or(0));
    return *requested < minimum ? std::optional(minimum) : std::nullopt;
}

// A tel: number as the user part of a SIP URI (RFC 3261 section 19.1.6): what a SIP user part may not hold is
// escaped.
QString telAsSipUser(QStringView number)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(number.toString(), "!*'()&=+$,;/%"));
}

QString withoutTag(const QString &nameAddr)
{
    NameAddr parsed = NameAddr::parse(nameAddr);
    parsed.params.removeIf([](const auto &p) { return p.first.compare("tag", Qt::CaseInsensitive) == 0; });
    return parsed.toString();
}

QString withTag(const QString &nameAddr, const QString &tag)
{
    NameAddr parsed = NameAddr::parse(nameAddr);
    if (!tag.isEmpty()) {
        parsed.setParam("tag", tag);
    }
    return parsed.toString();
}

// The status a message/sipfrag body reports (RFC 3515 section 2.4.5): its first line is a status line.
std::optional<std::pair<int, QString>> sipfragStatus(const QByteArray &body)
{
    const qsizetype end = body.indexOf('\n');
    QByteArray line = end < 0 ? body : body.left(end);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return parseStatusLine(QString::fromUtf8(line));
}

std::chrono::milliseconds &mediaAnswerDelay()
{
    static std::chrono::milliseconds delay {0};
    return delay;
}

} // namespace

void SipCall::delayMediaAnswersForTests(std::chrono::milliseconds delay)
{
    mediaAnswerDelay() = delay;
}

// One REFER we sent and what the far end reported on it.
struct SipCall::TransferAttempt
{
    enum class Phase { Sent, Accepted, Ended };
    quint32 firstCSeq = 0; // CSeq of the REFER (a challenged REFER goes again with a higher one)
    Phase phase = Phase::Sent;
    // A final report that overtook the REFER's own answer: acted upon once the acceptance has been told.
    std::optional<std::pair<TransferOutcome, int>> early;
    std::optional<std::chrono::seconds> expires; // named by a report that overtook the acceptance
};

SipCall::SipCall(SipUserAgent *agent, Direction direction, const QString &callId, const MediaSettings &media)
    : QObject(nullptr)
    , m_agent(agent)
    , m_direction(direction)
    , m_state(direction == Direction::Incoming ? State::Ringing : State::Calling)
    , m_id(callId)
    , m_callId(callId)
    , m_localTag(randomToken(10))
    , m_media(createCallMedia(media, this))
    , m_sessionTimer(new QTimer(this))
    , m_referExpiry(new QTimer(this))
{
    m_sessionTimer->setSingleShot(true);
    m_referExpiry->setSingleShot(true);
    connect(m_referExpiry, &QTimer::timeout, this, [this] {
        if (isTransferring()) {
            settleTransfer(m_transfer, TransferOutcome::Unreported, 0);
        }
    });
    connect(m_media, &CallMedia::dtmfReceived, this, &SipCall::dtmfReceived);
    connect(m_sessionTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::Confirmed) {
            return;
        }
        if (m_sessionRefresher) {
            // The refresh is a body-less UPDATE when the peer allows it, else a re-INVITE.
            const bool update = m_remoteAllow.contains("UPDATE", Qt::CaseInsensitive);
            if (update) {
                [](QPointer<SipCall> self) -> QCoro::Task<void> {
                    QList<std::pair<QString, QString>> headers;
                    headers.append({QStringLiteral("Session-Expires"),
                        QString::number(self->m_sessionExpires) + QStringLiteral(";refresher=uac")});
                    headers.append({QStringLiteral("Supported"), QStringLiteral("timer")});
                    const SipMessage response = co_await self->inDialog(QStringLiteral("UPDATE"), {}, {}, headers);
                    if (self && response.status() >= 200 && response.status() < 300) {
                        self->m_sessionTimer->start(std::chrono::seconds(self->m_sessionExpires / 2));
                    }
                }(this);
            } else {
                reinvite();
            }
        } else {
            sendBye();
            end(408, QStringLiteral("Session expired"));
        }
    });
}

SipCall::~SipCall() = default;

QString SipCall::remoteUser() const
{
    const auto uri = SipUri::parse(NameAddr::parse(m_remoteUri).uri);
    return uri ? QUrl::fromPercentEncoding(uri->user.toUtf8()) : QString();
}

QString SipCall::mediaError() const
{
    return m_media ? m_media->errorText() : QString();
}

void SipCall::setState(State state, int status, const QString &reason)
{
    m_state = state;
    m_status = status;
    m_reason = reason;
    if (state == State::Confirmed && !m_confirmedAt.isValid()) {
        m_confirmedAt = QDateTime::currentDateTimeUtc();
    }
    Q_EMIT stateChanged(state, status, reason);
}

void SipCall::end(int status, const QString &reason, std::optional<TransferOutcome> transferOutcome)
{
    if (m_state == State::Ended) {
        return;
    }
    m_sessionTimer->stop();
    if (m_transfer && m_transfer->phase != TransferAttempt::Phase::Ended) {
        // Reports on it can no longer reach us. A REFER not yet accepted has nothing to report, and a call that
        // ended for any reason but the transferee's hanging up tells nothing of where the party went.
        const bool accepted = m_transfer->phase == TransferAttempt::Phase::Accepted;
        m_transfer->phase = TransferAttempt::Phase::Ended;
        m_referExpiry->stop();
        if (accepted && transferOutcome) {
            Q_EMIT transferEnded(*transferOutcome, 0);
        }
    }
    if (m_media) {
        m_media->setSending(false);
    }
    if (m_replaced && !m_confirmedAt.isValid()) {
        // This call never took the other's place: that one goes on.
        m_replaced->keepAfterFailedTakeover();
    }
    if (m_holdWanted) {
        Q_EMIT holdSettled(); // whoever waits for it has nothing left to hold
    }
    setState(State::Ended, status, reason);
    // Media goes with the call; the agent deletes the call once the signal handlers ran.
    QMetaObject::invokeMethod(
        m_agent,
        [agent = QPointer(m_agent), self = QPointer(this)] {
            if (agent && self) {
                agent->removeCall(self);
            }
        },
        Qt::QueuedConnection);
}

void SipCall::learnRemote(const QString &nameAddr)
{
    m_remoteUri = withoutTag(nameAddr);
    m_remoteDisplayName = NameAddr::parse(nameAddr).displayName;
}

bool SipCall::matchesDialog(const SipMessage &message) const
{
    if (message.callId() != m_callId) {
        return false;
    }
    const QString fromTag = NameAddr::parse(message.header("From")).param("tag");
    const QString toTag = NameAddr::parse(message.header("To")).param("tag");
    return toTag == m_localTag && (m_remoteTag.isEmpty() || fromTag == m_remoteTag);
}

SipCall::DialogMatch SipCall::matchReplaces(const QString &callId, const QString &toTag, const QString &fromTag) const
{
    if (callId != m_callId || toTag.isEmpty() || fromTag.isEmpty()) {
        return DialogMatch::None;
    }
    // RFC 3891 names the tags from the receiver's side: to-tag is ours. The reversed form that some transferors write
    // is taken too.
    const bool confirmedIds = !m_remoteTag.isEmpty()
        && ((toTag == m_localTag && fromTag == m_remoteTag) || (toTag == m_remoteTag && fromTag == m_localTag));
    switch (m_state) {
    case State::Confirmed:
    case State::Ended: // as it was; a call that ended is on its way out
        return confirmedIds ? DialogMatch::Confirmed : DialogMatch::None;
    case State::Calling:
    case State::Progress:
        if (!m_answeredTag.isEmpty()) {
            // Our INVITE's 2xx came and its answer is being applied: the dialog is confirmed.
            return (toTag == m_localTag && fromTag == m_answeredTag)
                    || (toTag == m_answeredTag && fromTag == m_localTag)
                ? DialogMatch::Confirmed
                : DialogMatch::None;
        }
        return toTag == m_localTag && m_earlyTags.contains(fromTag) ? DialogMatch::EarlyOutgoing : DialogMatch::None;
    case State::Ringing:
    case State::Answering:
        return toTag == m_localTag && fromTag == m_remoteTag ? DialogMatch::EarlyIncoming : DialogMatch::None;
    }
    return DialogMatch::None;
}

QString SipCall::replacesValue() const
{
    // Seen from the far end of this dialog: its tag is our remote tag.
    return m_callId + ";to-tag=" + m_remoteTag + ";from-tag=" + m_localTag;
}

sdp::Direction SipCall::sipDirection() const
{
    const bool localHold = m_holdWanted.value_or(m_localHold);
    if (localHold && m_remoteHold) {
        return sdp::Direction::Inactive;
    }
    if (localHold) {
        return sdp::Direction::SendOnly;
    }
    if (m_remoteHold) {
        return sdp::Direction::RecvOnly;
    }
    return sdp::Direction::SendRecv;
}

void SipCall::applyHold()
{
    m_media->setSending(!m_localHold && !m_remoteHold);
}

// ---- outgoing -------------------------------------------------------------------------------------------------

QCoro::Task<void> SipCall::runOutgoing(QString target, QString replaces, QString referredBy)
{
    QPointer<SipCall> self(this);
    const UserAgentSettings &settings = m_agent->settings();
    NameAddr local = NameAddr::parse('<' + settings.aor + '>');
    local.displayName = settings.displayName;
    m_localUri = local.toString();
    m_remoteUri = '<' + target + '>';

    QByteArray offer = co_await m_media->createOffer();
    if (!self) {
        co_return;
    }
    if (m_cancelRequested) {
        end(487, QStringLiteral("Request Terminated"));
        co_return;
    }
    if (offer.isEmpty()) {
        end(500, QStringLiteral("Media failed: ") + m_media->errorText());
        co_return;
    }
    offer = sdp::withDirection(offer, sdp::Direction::SendRecv);
    SipMessage invite = SipMessage::request("INVITE", target);
    invite.addHeader("Max-Forwards", "70");
    invite.addHeader("From", withTag(m_localUri, m_localTag));
    invite.addHeader("To", m_remoteUri);
    invite.addHeader("Call-ID", m_callId);
    invite.addHeader("CSeq", QStringLiteral("%1 INVITE").arg(++m_localCSeq));
    invite.addHeader("Contact", '<' + m_agent->contactUri() + '>');
    invite.addHeader("Allow", allowedMethods);
    invite.addHeader("Supported", "replaces, timer");
    invite.addHeader("User-Agent", settings.userAgent);
    int sessionExpires = settings.sessionExpires;
    if (sessionExpires > 0) {
        invite.addHeader("Session-Expires", QString::number(sessionExpires) + ";refresher=uac");
        invite.addHeader("Min-SE", QString::number(minSessionExpires));
    }
    if (!replaces.isEmpty()) {
        invite.addHeader("Replaces", replaces);
    }
    if (!referredBy.isEmpty()) {
        invite.addHeader("Referred-By", referredBy);
    }
    invite.setBody(offer, "application/sdp");
    m_invite = std::make_unique<SipMessage>(invite);

    const std::function<void(const SipMessage &)> onProvisional = [&, self](const SipMessage &provisional) {
        if (!self) {
            return;
        }
        m_provisionalSeen = true;
        if (m_cancelRequested) {
            sendCancel();
        } else if (provisional.status() > 100 && m_state != State::Ended) {
            setState(State::Progress, provisional.status(), provisional.reason());
        }
    };
    const std::function<void(const SipMessage &)> onSent = [this, self](const SipMessage &sent) {
        if (self) {
            m_inviteSent = std::make_unique<SipMessage>(sent);
            m_localCSeq = std::max(m_localCSeq, sent.cseq());
        }
    };
    SipMessage response;
    for (int attempt = 0; attempt < 2; ++attempt) {
        response = co_await m_agent->request(invite, onProvisional, onSent);
        if (!self) {
            co_return;
        }
        if (response.status() == 422 && sessionExpires > 0) {
            // Session interval too small: retry with the peer's minimum.
            const int minimum
                = deltaSeconds(response.header("Min-SE").section(';', 0, 0), timerLimitSeconds).value_or(0);
            if (minimum > sessionExpires && minimum <= maxSessionExpires) {
                sessionExpires = minimum;
                invite.setHeader("Session-Expires", QString::number(sessionExpires) + ";refresher=uac");
                invite.setHeader("Min-SE", QString::number(minimum));
                invite.setHeader("CSeq", QStringLiteral("%1 INVITE").arg(++m_localCSeq));
                continue;
            }
        }
        break;
    }
    const int status = response.status();
    if (status < 200 || status >= 300) {
        end(status, response.reason());
        co_return;
    }
    m_remoteTag = NameAddr::parse(response.header("To")).param("tag");
    learnRemote(response.header("To"));
    if (m_remoteDisplayName.isEmpty()) {
        m_remoteDisplayName = NameAddr::parse(invite.header("To")).displayName;
    }
    m_remoteTarget = NameAddr::parse(response.headerValues("Contact").value(0)).uri;
    if (m_remoteTarget.isEmpty()) {
        m_remoteTarget = target;
    }
    m_routeSet = response.headerValues("Record-Route");
    std::reverse(m_routeSet.begin(), m_routeSet.end());
    m_remoteAllow = response.header("Allow");
    sendAck(response);
    if (m_cancelRequested) {
        sendBye();
        end(487, QStringLiteral("Request Terminated"));
        co_return;
    }
    const QByteArray answer = response.body();
    const bool accepted = co_await m_media->acceptAnswer(answer);
    if (!self) {
        co_return;
    }
    if (!accepted) {
        sendBye();
        end(488, QStringLiteral("Not Acceptable Here: ") + m_media->errorText());
        co_return;
    }
    if (m_cancelRequested) {
        // Hung up, or taken over, while the answer was applied.
        sendBye();
        end(m_replacedBy ? 200 : 487, m_replacedBy ? QStringLiteral("Replaced") : QStringLiteral("Request Terminated"));
        co_return;
    }
    startSessionTimer(response, true);
    if (m_replacedBy) {
        // A call taking this one's place is being answered: this one is never confirmed unless that one fails.
        m_awaitingTakeover = true;
        co_return;
    }
    setState(State::Confirmed, status, response.reason());
}

void SipCall::noteInviteResponse(const SipMessage &response)
{
    const QString tag = NameAddr::parse(response.header("To")).param("tag");
    if (tag.isEmpty() || m_direction != Direction::Outgoing
        || (m_state != State::Calling && m_state != State::Progress)) {
        return;
    }
    if (response.status() >= 200 && response.status() < 300) {
        m_answeredTag = tag;
    } else if (response.status() > 100 && response.status() < 200 && !m_earlyTags.contains(tag)
        && m_earlyTags.size() < maxEarlyDialogs) {
        // A tagged provisional answer opens an early dialog that an INVITE with Replaces may name.
        m_earlyTags << tag;
    }
}

void SipCall::sendCancel()
{
    if (m_cancelSent || !m_inviteSent) {
        return;
    }
    m_cancelSent = true;
    SipMessage cancel = SipMessage::request("CANCEL", m_inviteSent->uri());
    cancel.addHeader("Via", m_inviteSent->headerValues("Via").value(0));
    for (const QString &route : m_inviteSent->headerValues("Route")) {
        cancel.addHeader("Route", route);
    }
    cancel.addHeader("Max-Forwards", "70");
    cancel.addHeader("From", m_inviteSent->header("From"));
    cancel.addHeader("To", m_inviteSent->header("To"));
    cancel.addHeader("Call-ID", m_callId);
    cancel.addHeader("CSeq", QStringLiteral("%1 CANCEL").arg(m_inviteSent->cseq()));
    m_agent->send(cancel);
}

void SipCall::sendAck(const SipMessage &okResponse)
{
    SipMessage ack = SipMessage::request("ACK", m_remoteTarget);
    ack.addHeader("Via", m_agent->viaHeader(m_agent->newBranch()));
    for (const QString &route : std::as_const(m_routeSet)) {
        ack.addHeader("Route", route);
    }
    ack.addHeader("Max-Forwards", "70");
    ack.addHeader("From", withTag(m_localUri, m_localTag));
    ack.addHeader("To", withTag(m_remoteUri, m_remoteTag));
    ack.addHeader("Call-ID", m_callId);
    ack.addHeader("CSeq", QStringLiteral("%1 ACK").arg(okResponse.cseq()));
    ack.addHeader("User-Agent", m_agent->settings().userAgent);
    m_agent->send(ack);
}

QCoro::Task<SipMessage> SipCall::inDialog(
    const QString &method, QByteArray body, QString contentType, QList<std::pair<QString, QString>> headers)
{
    QPointer<SipCall> self(this);
    SipMessage request = SipMessage::request(method, m_remoteTarget);
    for (const QString &route : std::as_const(m_routeSet)) {
        request.addHeader("Route", route);
    }
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", withTag(m_localUri, m_localTag));
    request.addHeader("To", withTag(m_remoteUri, m_remoteTag));
    request.addHeader("Call-ID", m_callId);
    request.addHeader("CSeq", QStringLiteral("%1 %2").arg(++m_localCSeq).arg(method));
    request.addHeader("Contact", '<' + m_agent->contactUri() + '>');
    request.addHeader("User-Agent", m_agent->settings().userAgent);
    for (const auto &[name, value] : headers) {
        request.addHeader(name, value);
    }
    if (!body.isEmpty()) {
        request.setBody(body, contentType);
    }
    QPointer<SipUserAgent> agent(m_agent);
    const std::function<void(const SipMessage &)> onProvisional;
    const std::function<void(const SipMessage &)> onSent = [this, self](const SipMessage &sent) {
        if (self) {
            m_localCSeq = std::max(m_localCSeq, sent.cseq());
        }
    };
    const SipMessage response = co_await agent->request(request, onProvisional, onSent);
    co_return response;
}

void SipCall::sendBye()
{
    if (m_remoteTag.isEmpty()) {
        return;
    }
    // The BYE outlives the call object: it runs in the agent, which knows the dialog as ending until it is answered.
    [](QPointer<SipCall> self, QPointer<SipUserAgent> agent, DialogId dialog) -> QCoro::Task<void> {
        agent->m_endingDialogs.append(dialog);
        co_await self->inDialog(QStringLiteral("BYE"));
        if (agent) {
            agent->m_endingDialogs.removeOne(dialog);
        }
    }(this, m_agent, DialogId {m_callId, m_localTag, m_remoteTag});
}

// ---- incoming -------------------------------------------------------------------------------------------------

void SipCall::handleInvite(const SipMessage &invite)
{
    m_invite = std::make_unique<SipMessage>(invite);
    m_remoteTag = NameAddr::parse(invite.header("From")).param("tag");
    learnRemote(invite.header("From"));
    m_localUri = withoutTag(invite.header("To"));
    m_remoteTarget = NameAddr::parse(invite.headerValues("Contact").value(0)).uri;
    m_routeSet = invite.headerValues("Record-Route");
    m_remoteCSeq = invite.cseq();
    m_remoteAllow = invite.header("Allow");
    if (m_remoteTarget.isEmpty() || !sdp::hasAudio(invite.body())) {
        // We only answer offers made in the INVITE.
        m_agent->reply(invite, 488, QStringLiteral("Not Acceptable Here"), m_localTag);
        end(488, QStringLiteral("Not Acceptable Here"));
        return;
    }
    if (const auto minimum = tooBriefSession(invite)) {
        refuseTooBriefSession(invite, *minimum);
        end(422, QStringLiteral("Session Interval Too Small"));
        return;
    }
    if (invite.hasHeader("Replaces")) {
        takeOver(invite);
        return;
    }
    m_agent->reply(invite, 180, QStringLiteral("Ringing"), m_localTag, [this](SipMessage &response) {
        for (const QString &route : std::as_const(m_routeSet)) {
            response.addHeader("Record-Route", route);
        }
        response.addHeader("Contact", '<' + m_agent->contactUri() + '>');
    });
}

// RFC 3891 section 3: one well-formed Replaces naming a confirmed dialog of ours (unless only an early one may go) or
// an early dialog that we started. A dialog is replaced once: a later INVITE naming it, while the first is answered or
// once the dialog is on its way out, gets 603.
void SipCall::takeOver(const SipMessage &invite)
{
    const QStringList values = invite.headerValues("Replaces");
    const auto named = values.size() == 1 ? parseReplaces(values.first()) : std::nullopt;
    const auto refuse = [&](int status, const QString &reason) {
        m_agent->reply(invite, status, reason, m_localTag);
        end(status, reason);
    };
    if (!named) {
        refuse(400, QStringLiteral("Bad Request"));
        return;
    }
    SipCall *replaced = nullptr;
    DialogMatch match = DialogMatch::None;
    for (SipCall *call : m_agent->calls()) {
        const DialogMatch found
            = call != this ? call->matchReplaces(named->callId, named->toTag, named->fromTag) : DialogMatch::None;
        if (found != DialogMatch::None) {
            replaced = call;
            match = found;
        }
    }
    if ((replaced && replaced->isEnding())
        || (!replaced && m_agent->isEnding(named->callId, named->toTag, named->fromTag))) {
        refuse(603, QStringLiteral("Decline"));
        return;
    }
    if (replaced && replaced->m_replacedBy) {
        // Another call is taking its place: for any other, the dialog is on its way out.
        refuse(603, QStringLiteral("Decline"));
        return;
    }
    if (match == DialogMatch::Confirmed && named->earlyOnly) {
        refuse(486, QStringLiteral("Busy Here"));
        return;
    }
    if (match != DialogMatch::Confirmed && match != DialogMatch::EarlyOutgoing) {
        refuse(481, QStringLiteral("Call/Transaction Does Not Exist"));
        return;
    }
    // The replacing call takes over at once; the old dialog ends (BYE, or CANCEL while it rings) once this one is
    // answered.
    m_replacesOnAnswer = replaced->id();
    m_replaced = replaced;
    replaced->m_replacedBy = this;
    runAnswer();
}

void SipCall::answer(const QString &inputDevice)
{
    if (m_direction == Direction::Incoming && m_state == State::Ringing) {
        if (!inputDevice.isEmpty()) {
            m_media->setInputDevice(inputDevice);
        }
        runAnswer();
    }
}

QCoro::Task<void> SipCall::runAnswer()
{
    QPointer<SipCall> self(this);
    setState(State::Answering, 0, {});
    if (m_replaced) {
        co_await prepareTakeover();
        if (!self || m_state == State::Ended || declineLostTakeover()) {
            co_return;
        }
    }
    const QByteArray offer = m_invite->body();
    const sdp::Direction offered = sdp::direction(offer);
    m_remoteHold = offered == sdp::Direction::SendOnly || offered == sdp::Direction::Inactive;
    QByteArray answer = co_await m_media->answerOffer(offer);
    if (self && mediaAnswerDelay().count() > 0) {
        co_await kit::sleepFor(this, mediaAnswerDelay());
    }
    if (!self || m_state == State::Ended || declineLostTakeover()) {
        co_return;
    }
    if (answer.isEmpty()) {
        m_agent->reply(*m_invite, 488, QStringLiteral("Not Acceptable Here"), m_localTag);
        end(488, QStringLiteral("Not Acceptable Here: ") + m_media->errorText());
        co_return;
    }
    answer = sdp::withDirection(answer, sipDirection());
    m_lastLocalSdp = answer;
    applyHold();
    startSessionTimer(*m_invite, false);
    m_agent->reply(*m_invite, 200, QStringLiteral("OK"), m_localTag, [&](SipMessage &response) {
        for (const QString &route : std::as_const(m_routeSet)) {
            response.addHeader("Record-Route", route);
        }
        response.addHeader("Contact", '<' + m_agent->contactUri() + '>');
        response.addHeader("Allow", allowedMethods);
        response.addHeader("Supported", "replaces, timer");
        if (m_sessionExpires > 0) {
            response.addHeader("Session-Expires", sessionExpiresAnswer());
            response.addHeader("Require", "timer");
        }
        response.setBody(answer, "application/sdp");
    });
    setState(State::Confirmed, 200, QStringLiteral("OK"));
    if (m_replaced) {
        m_replaced->endReplaced();
    }
}

bool SipCall::declineLostTakeover()
{
    if (!replacesAnother() || (m_replaced && !m_replaced->isEnding())) {
        return false;
    }
    // The dialog ended while this call's answer was prepared: there is nothing left to take over.
    m_agent->reply(*m_invite, 603, QStringLiteral("Decline"), m_localTag);
    end(603, QStringLiteral("Decline"));
    return true;
}

QCoro::Task<void> SipCall::prepareTakeover()
{
    QPointer<SipCall> self(this);
    // A held line is taken over held: the new party hears nothing until the user resumes it.
    m_localHold = m_replaced->m_holdWanted.value_or(m_replaced->m_localHold);
    if (m_localHold) {
        co_return;
    }
    // A line that will be heard keeps the others apart, as when the user answers: they are held first. A line whose
    // hold or resume is still out counts as live until its answer is in.
    QList<QPointer<SipCall>> others;
    for (SipCall *call : m_agent->calls()) {
        if (call != this && call != m_replaced && call->m_state == State::Confirmed
            && (!call->m_localHold || call->m_holdWanted)) {
            others << call;
        }
    }
    for (const QPointer<SipCall> &other : std::as_const(others)) {
        if (!other || other->m_state != State::Confirmed) {
            continue;
        }
        const bool held = co_await other->setHold(true);
        if (!self || m_state == State::Ended || !m_replaced || m_replaced->isEnding()) {
            co_return; // runAnswer declines a takeover of a line that is gone
        }
        if (!held && other && other->m_state == State::Confirmed) {
            // That party would hear the new one: the new line is taken over held instead.
            m_localHold = true;
            co_return;
        }
    }
}

void SipCall::endReplaced()
{
    switch (m_state) {
    case State::Calling:
    case State::Progress:
        if (m_awaitingTakeover) {
            sendBye();
            end(200, QStringLiteral("Replaced"));
            return;
        }
        // runOutgoing ends the call: with the INVITE's final answer, or with a BYE once a 2xx's answer is applied.
        m_cancelRequested = true;
        if (m_answeredTag.isEmpty() && m_provisionalSeen) {
            sendCancel();
        }
        return;
    case State::Confirmed:
        sendBye();
        // Whatever became of a transfer under way, this dialog can no longer be told.
        end(200, QStringLiteral("Replaced"), TransferOutcome::Unreported);
        return;
    case State::Ringing:
    case State::Answering:
        hangup();
        return;
    case State::Ended:
        return;
    }
}

void SipCall::keepAfterFailedTakeover()
{
    m_replacedBy = nullptr;
    if (m_awaitingTakeover && m_state != State::Ended) {
        m_awaitingTakeover = false;
        setState(State::Confirmed, 200, QStringLiteral("OK"));
    }
}

void SipCall::startSessionTimer(const SipMessage &message, bool weAreUac)
{
    const QString value = message.header("Session-Expires");
    const std::optional<int> requested = deltaSeconds(value.section(';', 0, 0), timerLimitSeconds);
    if (!requested || *requested < minSessionExpires) {
        m_sessionExpires = 0;
        return;
    }
    const int minimum = deltaSeconds(message.header("Min-SE").section(';', 0, 0), timerLimitSeconds).value_or(0);
    const int interval = std::min(*requested, std::max(maxSessionExpires, minimum));
    const QString refresher = headerParam(value, "refresher").toLower();
    m_sessionExpires = interval;
    // No refresher named in the request: the UAC refreshes (we answer so).
    m_sessionRefresher = weAreUac ? refresher != "uas" : refresher == "uas";
    const int seconds = m_sessionRefresher ? interval / 2 : interval - std::min(32, interval / 3);
    m_sessionTimer->start(std::chrono::seconds(seconds));
}

void SipCall::refuseTooBriefSession(const SipMessage &request, int minimum)
{
    m_agent->reply(request, 422, QStringLiteral("Session Interval Too Small"), m_localTag,
        [minimum](SipMessage &response) { response.addHeader("Min-SE", QString::number(minimum)); });
}

QString SipCall::sessionExpiresAnswer() const
{
    return QString::number(m_sessionExpires) + (m_sessionRefresher ? ";refresher=uas" : ";refresher=uac");
}

// ---- in-dialog requests ---------------------------------------------------------------------------------------

void SipCall::handleRequest(const SipMessage &request)
{
    const QString method = request.method();
    if (method == "ACK") {
        return;
    }
    if (method == "CANCEL") {
        m_agent->reply(request, 200, QStringLiteral("OK"));
        if (m_state == State::Ringing || m_state == State::Answering) {
            m_agent->reply(*m_invite, 487, QStringLiteral("Request Terminated"), m_localTag);
            end(487, QStringLiteral("Request Terminated"));
        }
        return;
    }
    if (request.cseq() < m_remoteCSeq && method != "ACK") {
        m_agent->reply(request, 500, QStringLiteral("Server Internal Error"));
        return;
    }
    m_remoteCSeq = request.cseq();
    if (method == "BYE") {
        m_agent->reply(request, 200, QStringLiteral("OK"));
        // A transferee leaves the transferor once it has reached the target, whether or not it said so first.
        end(200, QStringLiteral("Remote hangup"), TransferOutcome::Transferred);
    } else if (method == "INVITE") {
        handleReinvite(request);
    } else if (method == "UPDATE") {
        if (const auto minimum = tooBriefSession(request)) {
            refuseTooBriefSession(request, *minimum);
        } else if (request.body().isEmpty()) {
            startSessionTimer(request, false);
            m_agent->reply(request, 200, QStringLiteral("OK"), {}, [this](SipMessage &response) {
                response.addHeader("Contact", '<' + m_agent->contactUri() + '>');
                if (m_sessionExpires > 0) {
                    response.addHeader("Session-Expires", sessionExpiresAnswer());
                    response.addHeader("Require", "timer");
                }
            });
        } else {
            m_agent->reply(request, 488, QStringLiteral("Not Acceptable Here"));
        }
    } else if (method == "REFER") {
        handleRefer(request);
    } else if (method == "NOTIFY") {
        handleNotify(request);
    } else if (method == "OPTIONS") {
        m_agent->reply(request, 200, QStringLiteral("OK"), {},
            [](SipMessage &response) { response.addHeader("Allow", allowedMethods); });
    } else {
        m_agent->reply(request, 405, QStringLiteral("Method Not Allowed"), {},
            [](SipMessage &response) { response.addHeader("Allow", allowedMethods); });
    }
}

QCoro::Task<void> SipCall::handleReinvite(SipMessage invite)
{
    QPointer<SipCall> self(this);
    if (m_reinviteRunning || m_state != State::Confirmed) {
        m_agent->reply(invite, 491, QStringLiteral("Request Pending"));
        co_return;
    }
    if (const auto minimum = tooBriefSession(invite)) {
        refuseTooBriefSession(invite, *minimum);
        co_return;
    }
    m_reinviteRunning = true;
    const QString contact = NameAddr::parse(invite.headerValues("Contact").value(0)).uri;
    if (!contact.isEmpty()) {
        m_remoteTarget = contact;
    }
    QByteArray answer;
    if (invite.body().isEmpty()) {
        // A refresh without an offer: our offer goes in the 200 and the ACK carries the answer; we keep
        // the media as it is.
        answer = sdp::withDirection(m_media->currentDescription(), sipDirection());
    } else {
        const sdp::Direction offered = sdp::direction(invite.body());
        const bool remoteHold = offered == sdp::Direction::SendOnly || offered == sdp::Direction::Inactive;
        const QByteArray offer = invite.body();
        if (m_media->sameTransport(offer)) {
            answer = m_media->currentDescription();
        } else {
            answer = co_await m_media->answerOffer(offer);
            if (!self) {
                co_return;
            }
        }
        if (answer.isEmpty()) {
            m_reinviteRunning = false;
            m_agent->reply(invite, 488, QStringLiteral("Not Acceptable Here"));
            co_return;
        }
        if (remoteHold != m_remoteHold) {
            m_remoteHold = remoteHold;
            applyHold();
            Q_EMIT holdChanged(m_localHold, m_remoteHold);
        }
        answer = sdp::withDirection(answer, sipDirection());
        m_lastLocalSdp = answer;
    }
    startSessionTimer(invite, false);
    m_agent->reply(invite, 200, QStringLiteral("OK"), {}, [&](SipMessage &response) {
        response.addHeader("Contact", '<' + m_agent->contactUri() + '>');
        response.addHeader("Allow", allowedMethods);
        if (m_sessionExpires > 0) {
            response.addHeader("Session-Expires", sessionExpiresAnswer());
            response.addHeader("Require", "timer");
        }
        response.setBody(answer, "application/sdp");
    });
    m_reinviteRunning = false;
}

QCoro::Task<bool> SipCall::reinvite()
{
    QPointer<SipCall> self(this);
    if (m_reinviteRunning || m_state != State::Confirmed) {
        co_return false;
    }
    m_reinviteRunning = true;
    QByteArray offer = m_media->currentDescription();
    if (offer.isEmpty()) {
        m_reinviteRunning = false;
        co_return false;
    }
    offer = sdp::withDirection(offer, sipDirection());
    QList<std::pair<QString, QString>> headers;
    headers.append({QStringLiteral("Supported"), QStringLiteral("replaces, timer")});
    if (m_sessionExpires > 0) {
        headers.append({QStringLiteral("Session-Expires"), QString::number(m_sessionExpires) + ";refresher=uac"});
    }
    const SipMessage response
        = co_await inDialog(QStringLiteral("INVITE"), offer, QStringLiteral("application/sdp"), headers);
    if (!self) {
        co_return false;
    }
    m_reinviteRunning = false;
    if (response.status() < 200 || response.status() >= 300) {
        if (response.status() == 481 || response.status() == 408) {
            end(response.status(), response.reason());
        }
        co_return false;
    }
    sendAck(response);
    // The media keeps running as negotiated; an answer that moves the transport cannot be followed.
    const bool accepted = m_media->sameTransport(response.body());
    m_lastLocalSdp = offer;
    if (m_sessionExpires > 0) {
        startSessionTimer(response, true);
    }
    co_return accepted;
}

QCoro::Task<bool> SipCall::setHold(bool held)
{
    QPointer<SipCall> self(this);
    // A hold or resume still out decides what this call is: it is asked for once that one's answer is in.
    while (m_holdWanted && m_state == State::Confirmed) {
        co_await kit::waitForSignal(this, &SipCall::holdSettled);
        if (!self) {
            co_return false;
        }
    }
    if (m_state != State::Confirmed || m_localHold == held) {
        co_return m_localHold == held && m_state == State::Confirmed;
    }
    // The hold shows only once the far end accepted it.
    m_holdWanted = held;
    const bool ok = co_await reinvite();
    if (!self) {
        co_return false;
    }
    m_holdWanted.reset();
    Q_EMIT holdSettled();
    if (!ok) {
        co_return false;
    }
    m_localHold = held;
    applyHold();
    Q_EMIT holdChanged(m_localHold, m_remoteHold);
    co_return true;
}

void SipCall::setMuted(bool muted)
{
    if (m_muted == muted) {
        return;
    }
    m_muted = muted;
    m_media->setMuted(muted);
    Q_EMIT mutedChanged(muted);
}

void SipCall::sendDtmf(const QString &digits)
{
    if (m_state == State::Confirmed) {
        m_media->sendDtmf(digits);
    }
}

void SipCall::hangup()
{
    switch (m_state) {
    case State::Ringing:
    case State::Answering:
        m_agent->reply(*m_invite, 486, QStringLiteral("Busy Here"), m_localTag);
        end(486, QStringLiteral("Busy Here"));
        return;
    case State::Calling:
    case State::Progress:
        if (m_awaitingTakeover) {
            sendBye();
            end(200, QStringLiteral("Hangup"));
            return;
        }
        // A CANCEL may only follow a provisional response; runOutgoing sends it then, and ends the call with
        // the INVITE's final response. After a 2xx, runOutgoing ends the dialog with a BYE.
        m_cancelRequested = true;
        if (m_provisionalSeen && m_answeredTag.isEmpty()) {
            sendCancel();
        }
        return;
    case State::Confirmed:
        sendBye();
        end(200, QStringLiteral("Hangup"));
        return;
    case State::Ended:
        return;
    }
}

// ---- transfer -------------------------------------------------------------------------------------------------

QCoro::Task<bool> SipCall::refer(const QString &targetUri)
{
    m_referStatus = 0;
    m_referRefusedByPeer = false;
    if (m_state != State::Confirmed || !SipUri::parse(targetUri)) {
        co_return false;
    }
    co_return co_await transfer('<' + targetUri + '>');
}

QCoro::Task<bool> SipCall::referReplacing(SipCall *other)
{
    m_referStatus = 0;
    m_referRefusedByPeer = false;
    if (!other || other->m_state != State::Confirmed || m_state != State::Confirmed) {
        co_return false;
    }
    auto target = SipUri::parse(NameAddr::parse(other->m_remoteUri).uri);
    if (!target) {
        co_return false;
    }
    target->headers = "Replaces=" + QString::fromUtf8(QUrl::toPercentEncoding(other->replacesValue()));
    co_return co_await transfer('<' + target->toString() + '>');
}

bool SipCall::isTransferring() const
{
    return m_transfer && m_transfer->phase == TransferAttempt::Phase::Accepted;
}

// Once accepted, the transfer lasts until the far end reports its outcome, ends this call, or lets the report
// subscription expire: a transferee may ring its target for as long as it likes, and ending our subscription
// would not withdraw the REFER.
QCoro::Task<bool> SipCall::transfer(QString referTo)
{
    QPointer<SipCall> self(this);
    if (m_state != State::Confirmed || (m_transfer && m_transfer->phase != TransferAttempt::Phase::Ended)) {
        co_return false;
    }
    const auto attempt = std::make_shared<TransferAttempt>();
    m_transfer = attempt;
    attempt->firstCSeq = m_localCSeq + 1;
    QList<std::pair<QString, QString>> headers;
    headers.append({QStringLiteral("Refer-To"), referTo});
    headers.append({QStringLiteral("Referred-By"), '<' + m_agent->settings().aor + '>'});
    const SipMessage response = co_await inDialog(QStringLiteral("REFER"), {}, {}, headers);
    if (!self) {
        co_return false;
    }
    const int status = response.status();
    const bool accepted = status >= 200 && status < 300;
    m_referStatus = status;
    // No answer, or a dialog the far end no longer knows, says nothing of what it did.
    m_referRefusedByPeer = !accepted && !response.isLocal() && status != 408 && status != 481;
    if (!accepted || attempt->phase != TransferAttempt::Phase::Sent) {
        attempt->phase = TransferAttempt::Phase::Ended;
        co_return accepted;
    }
    attempt->phase = TransferAttempt::Phase::Accepted;
    m_referExpiry->start(attempt->expires.value_or(referSubscriptionFor(response.header("Expires"))));
    Q_EMIT transferringChanged(true);
    if (attempt->early) {
        // The outcome came first: it is told after the acceptance, as it would have been in order.
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                if (attempt->phase == TransferAttempt::Phase::Accepted) {
                    settleTransfer(attempt, attempt->early->first, attempt->early->second);
                }
            },
            Qt::QueuedConnection);
    }
    co_return true;
}

void SipCall::settleTransfer(const std::shared_ptr<TransferAttempt> &attempt, TransferOutcome outcome, int status)
{
    attempt->phase = TransferAttempt::Phase::Ended;
    m_referExpiry->stop();
    Q_EMIT transferEnded(outcome, status);
    if (m_state != State::Confirmed) {
        return; // hung up meanwhile
    }
    if (outcome == TransferOutcome::Transferred) {
        // The far end reached the target: our leg has nothing left to do.
        sendBye();
        end(200, QStringLiteral("Transferred"));
    } else {
        Q_EMIT transferringChanged(false);
    }
}

// Where a REFER sends us: one well-formed SIP or tel address (RFC 3515 section 2.4.2), a tel number dialled at our
// domain. A Replaces among its URI headers goes into the INVITE; the other headers are dropped.
std::optional<SipCall::TransferTarget> SipCall::transferTarget(const SipMessage &refer) const
{
    const QStringList values = refer.headerValues("Refer-To");
    const auto referTo = values.size() == 1 ? parseSingleAddress(values.first()) : std::nullopt;
    if (!referTo) {
        return std::nullopt;
    }
    TransferTarget target;
    if (referTo->uri.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        target.uri = "sip:" + telAsSipUser(QStringView(referTo->uri).mid(4)) + '@' + m_agent->domain() + ";user=phone";
        return target;
    }
    auto uri = SipUri::parse(referTo->uri);
    if (!uri) {
        return std::nullopt;
    }
    for (const QString &header : uri->headers.split('&', Qt::SkipEmptyParts)) {
        if (header.section('=', 0, 0).compare("Replaces", Qt::CaseInsensitive) != 0) {
            continue;
        }
        target.replaces = QUrl::fromPercentEncoding(header.section('=', 1).toUtf8());
        if (!parseReplaces(target.replaces)) {
            return std::nullopt; // it would go out as a header of our INVITE
        }
    }
    uri->headers.clear();
    target.uri = uri->toString();
    return target;
}

void SipCall::handleRefer(const SipMessage &refer)
{
    const auto target = transferTarget(refer);
    if (!target || m_state != State::Confirmed) {
        m_agent->reply(refer, 400, QStringLiteral("Bad Request"));
        return;
    }
    if (m_subscription) {
        m_agent->reply(refer, 491, QStringLiteral("Request Pending"));
        return;
    }
    m_agent->reply(refer, 202, QStringLiteral("Accepted"), {},
        [this](SipMessage &response) { response.addHeader("Contact", '<' + m_agent->contactUri() + '>'); });
    runTransferee(refer, *target);
}

QCoro::Task<void> SipCall::runTransferee(SipMessage refer, TransferTarget target)
{
    QPointer<SipCall> self(this);
    m_subscription = std::make_unique<SipMessage>(refer);
    co_await sendNotify(QStringLiteral("SIP/2.0 100 Trying"), false);
    if (!self) {
        co_return;
    }
    // Who referred goes to the target only as a well-formed address.
    const QString referredBy
        = parseSingleAddress(refer.header("Referred-By")) ? refer.header("Referred-By") : QString();
    QPointer<SipCall> transferred;
    if (m_agent->isConnected()) {
        MediaSettings media = m_agent->settings().media;
        transferred = m_agent->addCall(
            std::unique_ptr<SipCall>(new SipCall(m_agent, Direction::Outgoing, randomToken(24), media)));
        // Listeners of callAdded see whom the call goes to.
        transferred->m_remoteUri = '<' + target.uri + '>';
        Q_EMIT m_agent->callAdded(transferred);
        transferred->runOutgoing(target.uri, target.replaces, referredBy);
    }
    while (transferred && transferred->state() != State::Confirmed && transferred->state() != State::Ended) {
        auto changed = kit::waitForSignal(transferred.data(), &SipCall::stateChanged);
        co_await changed;
    }
    if (!self) {
        co_return;
    }
    const int status = transferred ? transferred->status() : 503;
    const QString reason = transferred ? transferred->reason() : QStringLiteral("Service Unavailable");
    const bool ok = transferred && transferred->state() == State::Confirmed;
    const QString finalFrag = ok ? QStringLiteral("SIP/2.0 200 OK")
                                 : QStringLiteral("SIP/2.0 %1 %2").arg(status >= 300 ? status : 503).arg(reason);
    co_await sendNotify(finalFrag, true);
    if (self) {
        m_subscription.reset();
    }
}

QCoro::Task<void> SipCall::sendNotify(QString sipfrag, bool final)
{
    QList<std::pair<QString, QString>> headers;
    headers.append({QStringLiteral("Event"), QStringLiteral("refer")});
    // The report lasts as long as a transferor waits without being told an expiry: the target may ring long.
    headers.append({QStringLiteral("Subscription-State"),
        final ? QStringLiteral("terminated;reason=noresource")
              : QStringLiteral("active;expires=%1").arg(referSubscriptionDefault.count())});
    const QByteArray body = (sipfrag + "\r\n").toUtf8();
    const QString contentType = QStringLiteral("message/sipfrag;version=2.0");
    co_await inDialog(QStringLiteral("NOTIFY"), body, contentType, headers);
}

void SipCall::handleNotify(const SipMessage &notify)
{
    // A call's only subscription is the report on the REFER it sent last: the package is "refer" as written
    // (RFC 6665 section 8.2.1), parameters aside. An older REFER's report, or one that comes after the outcome or the
    // expiry, has no subscription any more (the 481 ends it at the far end too).
    const QString event = notify.header("Event");
    const QString id = headerParam(event, QStringLiteral("id"));
    const std::shared_ptr<TransferAttempt> attempt = m_transfer;
    if (event.section(';', 0, 0).trimmed() != QLatin1String("refer") || !attempt
        || attempt->phase == TransferAttempt::Phase::Ended || attempt->early
        || (!id.isEmpty() && id.toUInt() < attempt->firstCSeq)) {
        m_agent->reply(notify, 481, QStringLiteral("Subscription Does Not Exist"));
        return;
    }
    // A report that is not one (RFC 3515 section 2.4.5, RFC 6665 section 4.1.3) is refused and tells nothing.
    const QString subscription = notify.header("Subscription-State").trimmed();
    if (subscription.isEmpty()) {
        m_agent->reply(notify, 400, QStringLiteral("Missing Subscription-State"));
        return;
    }
    if (notify.header("Content-Type").section(';', 0, 0).trimmed().compare("message/sipfrag", Qt::CaseInsensitive)
        != 0) {
        m_agent->reply(notify, 415, QStringLiteral("Unsupported Media Type"), {},
            [](SipMessage &response) { response.addHeader("Accept", "message/sipfrag"); });
        return;
    }
    const auto report = sipfragStatus(notify.body());
    if (!report) {
        m_agent->reply(notify, 400, QStringLiteral("Bad Request"));
        return;
    }
    m_agent->reply(notify, 200, QStringLiteral("OK"));
    const int status = report->first;
    Q_EMIT transferProgress(status);
    std::optional<TransferOutcome> outcome;
    if (status >= 200) {
        outcome = status < 300 ? TransferOutcome::Transferred : TransferOutcome::Failed;
    } else if (subscription.startsWith("terminated", Qt::CaseInsensitive)) {
        // The report ended without saying the target was reached; one that merely ran out says nothing either way.
        const bool expired
            = headerParam(subscription, QStringLiteral("reason")).compare("timeout", Qt::CaseInsensitive) == 0;
        outcome = expired ? TransferOutcome::Unreported : TransferOutcome::Failed;
    }
    if (!outcome) {
        // Each report says how much longer the subscription lasts.
        const auto expires = referSubscriptionFor(headerParam(subscription, QStringLiteral("expires")));
        if (attempt->phase == TransferAttempt::Phase::Accepted) {
            m_referExpiry->start(expires);
        } else {
            attempt->expires = expires;
        }
        return;
    }
    if (attempt->phase == TransferAttempt::Phase::Sent) {
        attempt->early = std::pair(*outcome, status);
        return;
    }
    settleTransfer(attempt, *outcome, status);
}

} // namespace kit::sip
