#pragma once

#include "kit/sip_ws/media_settings.h"
#include "kit/sip_ws/sdp_adapter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace kit::sip {

class SipMessage;
class SipUserAgent;
class CallMedia;

// One call leg and its dialog. Created by SipUserAgent (dial, incoming INVITE, transfer); the agent deletes it
// after it ended.
class SipCall : public QObject
{
    Q_OBJECT
public:
    enum class Direction { Incoming, Outgoing };
    enum class State {
        Calling,    // outgoing INVITE sent, no answer yet
        Progress,   // outgoing, the far end is ringing (1xx)
        Ringing,    // incoming, waiting for answer()
        Answering,  // incoming, answer() is preparing media
        Confirmed,  // dialog established
        Ended,      // terminated; status() says why
    };
    Q_ENUM(State)

    ~SipCall() override;

    // The call's id among the agent's calls: its Call-ID, unless a live call of another caller already uses that one.
    QString id() const { return m_id; }
    QString sipCallId() const { return m_callId; }
    Direction direction() const { return m_direction; }
    State state() const { return m_state; }
    QString remoteUri() const { return m_remoteUri; }
    QString remoteDisplayName() const { return m_remoteDisplayName; }
    QString remoteUser() const; // user part of the remote URI
    bool isHeld() const { return m_localHold; }
    // An incoming call that takes over one of ours (an INVITE with Replaces): answered without ringing.
    bool replacesAnother() const { return !m_replacesOnAnswer.isEmpty(); }
    // The id of the call that one replaces.
    QString replacedCallId() const { return m_replacesOnAnswer; }
    bool isRemoteHeld() const { return m_remoteHold; }
    bool isMuted() const { return m_muted; }
    int status() const { return m_status; }       // last SIP status that moved the call (0 = none)
    QString reason() const { return m_reason; }
    QDateTime confirmedAt() const { return m_confirmedAt; }
    QString mediaError() const;

    // Answers a ringing incoming call; inputDevice overrides the microphone for this call.
    void answer(const QString &inputDevice = {});
    void hangup();
    QCoro::Task<bool> setHold(bool held);
    void setMuted(bool muted);
    void sendDtmf(const QString &digits);
    // How a transfer that the far end accepted came out.
    enum class TransferOutcome {
        Transferred, // final 2xx report, or the transferee ended this call while the transfer was under way
        Failed, // final failure report, or the report subscription ended without a final status
        Unreported, // the subscription expired, or this call ended, with no outcome
    };
    Q_ENUM(TransferOutcome)

    // Blind transfer: REFER to target. True once the far end accepted the REFER (2xx): the call is then
    // transferring until transferEnded. False when it was refused or not sent; referStatus() says which.
    QCoro::Task<bool> refer(const QString &targetUri);
    // Attended transfer: REFER whose Refer-To replaces other's dialog at the far end of other; outcome as refer().
    QCoro::Task<bool> referReplacing(SipCall *other);
    // The final answer to the last REFER of this call: 0 when it was not sent, 408/503 made up here when no answer
    // came or the connection was down.
    int referStatus() const { return m_referStatus; }
    // Whether the far end itself refused the last REFER, so it has done nothing about it (a 403, 420, 501...).
    bool referRefusedByPeer() const { return m_referRefusedByPeer; }
    // From the REFER's acceptance until its outcome.
    bool isTransferring() const;
    // How long the report subscription of an accepted REFER lasts when the far end names no expiry.
    static constexpr std::chrono::seconds referSubscriptionDefault {600};
    // Tests only: an incoming call's media answer comes this much later than the media gives it (a slow gathering).
    static void delayMediaAnswersForTests(std::chrono::milliseconds delay);

Q_SIGNALS:
    void stateChanged(kit::sip::SipCall::State state, int status, const QString &reason);
    void holdChanged(bool localHold, bool remoteHold);
    void mutedChanged(bool muted);
    void dtmfReceived(QChar digit);
    // Progress of a transfer we asked for, from the NOTIFY sipfrag (100, 180, 200, 486...).
    void transferProgress(int status);
    // A transfer we asked for was accepted (true), or it ended and this call goes on as before (false).
    void transferringChanged(bool transferring);
    // The outcome of a transfer we asked for, before the call ends or goes back to what it was. status is the
    // final sipfrag status, 0 when there was none.
    void transferEnded(kit::sip::SipCall::TransferOutcome outcome, int status);
    // A hold or resume asked for got its answer, whatever it was.
    void holdSettled();

private:
    friend class SipUserAgent;
    SipCall(SipUserAgent *agent, Direction direction, const QString &callId, const MediaSettings &media);

    QCoro::Task<void> runOutgoing(QString target, QString replaces, QString referredBy);
    QCoro::Task<void> runAnswer();
    // Before a call takes another's place: hold as the replaced one is held, or hold the other calls.
    QCoro::Task<void> prepareTakeover();
    // A takeover whose dialog ended meanwhile is declined (603) and this call ends; true when it was.
    bool declineLostTakeover();
    // The call that took this one's place was answered: this one ends. Or it failed: this one goes on.
    void endReplaced();
    void keepAfterFailedTakeover();
    // Ended, or on its way to it (a CANCEL asked for): a Replaces naming it is declined.
    bool isEnding() const { return m_state == State::Ended || m_cancelRequested; }
    // A response to our INVITE as it arrives, before the call's own task reads it: the dialogs it opens can be named
    // by a Replaces that follows it at once.
    void noteInviteResponse(const SipMessage &response);
    QCoro::Task<bool> reinvite();
    void handleRequest(const SipMessage &request);
    void handleInvite(const SipMessage &invite);
    // An INVITE with Replaces: refused as RFC 3891 says, or answered at once in the named dialog's place.
    void takeOver(const SipMessage &invite);
    // A 422 naming the shortest session interval we take.
    void refuseTooBriefSession(const SipMessage &request, int minimum);
    QCoro::Task<void> handleReinvite(SipMessage invite);
    // Where a REFER asks us to go: the URI to call and the dialog that call replaces at the target, if any.
    struct TransferTarget
    {
        QString uri;
        QString replaces;
    };
    std::optional<TransferTarget> transferTarget(const SipMessage &refer) const;
    void handleRefer(const SipMessage &refer);
    QCoro::Task<void> runTransferee(SipMessage refer, TransferTarget target);
    void handleNotify(const SipMessage &notify);
    struct TransferAttempt;
    QCoro::Task<bool> transfer(QString referTo);
    void settleTransfer(const std::shared_ptr<TransferAttempt> &attempt, TransferOutcome outcome, int status);
    QCoro::Task<void> sendNotify(QString sipfrag, bool final);
    QCoro::Task<SipMessage> inDialog(const QString &method, QByteArray body = {}, QString contentType = {},
                                     QList<std::pair<QString, QString>> headers = {});
    void sendAck(const SipMessage &okResponse);
    void setState(State state, int status, const QString &reason);
    // Ends the call; a transfer under way ends first, with transferOutcome.
    void end(int status, const QString &reason, std::optional<TransferOutcome> transferOutcome = std::nullopt);
    void applyHold();
    sdp::Direction sipDirection() const;
    bool matchesDialog(const SipMessage &message) const;
    // Which of this call's dialogs an INVITE's Replaces names.
    // Confirmed also covers our INVITE's dialog from its 2xx on, and an ended call's dialog.
    enum class DialogMatch { None, Confirmed, EarlyOutgoing, EarlyIncoming };
    DialogMatch matchReplaces(const QString &callId, const QString &toTag, const QString &fromTag) const;
    QString replacesValue() const;
    void startSessionTimer(const SipMessage &message, bool weAreUac);
    // Session-Expires of our answer to a request that set the session timer.
    QString sessionExpiresAnswer() const;
    void learnRemote(const QString &nameAddr);
    void sendBye();
    void sendCancel();

    SipUserAgent *m_agent;
    Direction m_direction;
    State m_state;
    QString m_id;
    QString m_callId;
    QString m_localTag;
    QString m_remoteTag;
    QString m_localUri;
    QString m_remoteUri;
    QString m_remoteDisplayName;
    QString m_remoteTarget;
    QStringList m_routeSet;
    quint32 m_localCSeq = 0;
    quint32 m_remoteCSeq = 0;
    int m_status = 0;
    QString m_reason;
    QDateTime m_confirmedAt;
    bool m_localHold = false;
    std::optional<bool> m_holdWanted; // hold being negotiated
    bool m_remoteHold = false;
    bool m_muted = false;
    bool m_cancelRequested = false;
    bool m_cancelSent = false;
    bool m_provisionalSeen = false;
    QStringList m_earlyTags; // far-end tags of the early dialogs of our INVITE
    QString m_answeredTag; // the far-end tag of our INVITE's 2xx, known from its arrival on
    QString m_remoteAllow;
    bool m_reinviteRunning = false;
    std::unique_ptr<SipMessage> m_invite;       // the INVITE that created the call (ours or the peer's)
    std::unique_ptr<SipMessage> m_inviteSent;   // our INVITE as it last went out (for CANCEL)
    std::unique_ptr<SipMessage> m_subscription; // the REFER we are reporting on (transferee)
    std::shared_ptr<TransferAttempt> m_transfer; // the last REFER we sent (transferor)
    int m_referStatus = 0;
    bool m_referRefusedByPeer = false;
    CallMedia *m_media = nullptr;
    QTimer *m_sessionTimer = nullptr;
    QTimer *m_referExpiry = nullptr; // the report subscription of an accepted REFER
    QString m_replacesOnAnswer; // call id of a call this one replaces (attended transfer target)
    QPointer<SipCall> m_replaced; // that call, while it is there
    QPointer<SipCall> m_replacedBy; // the call taking this one's place, once its INVITE was accepted
    bool m_awaitingTakeover = false; // our INVITE's answer is applied, and a call taking our place decides
    QByteArray m_lastLocalSdp;
    int m_sessionExpires = 0;
    bool m_sessionRefresher = false;
};

} // namespace kit::sip
