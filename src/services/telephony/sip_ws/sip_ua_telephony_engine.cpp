#include "services/telephony/sip_ws/sip_ua_telephony_engine.h"

#include "core/env/app_env.h"
#include "core/network/app_failure.h"
#include "kit/sip_ws/sip_call.h"
#include "kit/sip_ws/sip_user_agent.h"
#include "kit/sip_ws/call_media.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/dial_target.h"

#include <QMetaMethod>
#include <QPointer>

namespace tervanis {

namespace {

using kit::sip::SipCall;
using kit::sip::SipUserAgent;

const QString kSipUaTelephonyEngineTag = QStringLiteral("SIP");
const QString kDialSource = QStringLiteral("SIP.dial");

QString stackStateName(kit::sip::RegistrationState state)
{
    switch (state) {
    case kit::sip::RegistrationState::Unregistered:
        return QStringLiteral("Unregistered");
    case kit::sip::RegistrationState::Registering:
        return QStringLiteral("Registering");
    case kit::sip::RegistrationState::Registered:
        return QStringLiteral("Registered");
    case kit::sip::RegistrationState::Failed:
        return QStringLiteral("RegistrationFailed");
    }
    return {};
}

RegistrationState toRegistrationState(kit::sip::RegistrationState state)
{
    switch (state) {
    case kit::sip::RegistrationState::Registered:
        return RegistrationState::registered;
    case kit::sip::RegistrationState::Failed:
        return RegistrationState::failed;
    case kit::sip::RegistrationState::Unregistered:
        return RegistrationState::unregistered;
    case kit::sip::RegistrationState::Registering:
        break;
    }
    return RegistrationState::registering;
}

// The stack did not carry the operation out: the line stays as it was, and the caller must not report it done.
AppFailure sipUaRefusal(const QString &what, const QString &code)
{
    CrashReporter::logError(kSipUaTelephonyEngineTag, what + QStringLiteral(": rechazado"));
    return AppFailure(FailureKind::unknown, code);
}

// A REFER that the far end did not accept: what it answered, or that it was never sent.
AppFailure transferFailure(const QString &uri, const QPointer<SipCall> &call)
{
    const int status = call ? call->referStatus() : 0;
    return sipUaRefusal(
        QStringLiteral("REFER a %1 (%2)").arg(uri, status > 0 ? QString::number(status) : QStringLiteral("no enviado")),
        QStringLiteral("transfer_refused"));
}

bool isRinging(SipCall::State state)
{
    return state == SipCall::State::Calling || state == SipCall::State::Progress || state == SipCall::State::Ringing
        || state == SipCall::State::Answering;
}

// The line of an answered call: a transfer under way shows over our own hold, which comes back if it fails.
CallState answeredState(const SipCall *call)
{
    if (call->isTransferring()) {
        return CallState::transferring;
    }
    return call->isHeld() ? CallState::held : CallState::confirmed;
}

TransferOutcome toTransferOutcome(SipCall::TransferOutcome outcome)
{
    switch (outcome) {
    case SipCall::TransferOutcome::Transferred:
        return TransferOutcome::transferred;
    case SipCall::TransferOutcome::Failed:
        return TransferOutcome::failed;
    case SipCall::TransferOutcome::Unreported:
        break;
    }
    return TransferOutcome::unreported;
}

QString transferOutcomeText(SipCall::TransferOutcome outcome)
{
    switch (outcome) {
    case SipCall::TransferOutcome::Transferred:
        return QStringLiteral("transferida");
    case SipCall::TransferOutcome::Failed:
        return QStringLiteral("fallida");
    case SipCall::TransferOutcome::Unreported:
        break;
    }
    return QStringLiteral("sin resultado del otro extremo");
}

} // namespace

SipUaEngineOptions sipUaEngineOptionsFromEnv()
{
    SipUaEngineOptions options;
    options.extraCaFile = AppEnv::settings().extraCaFile;
    options.media.stunServer = AppEnv::settings().sipStunServer;
    return options;
}

QString sipTarget(const QString &target, const QString &domain)
{
    const QString n = normalizeDialTarget(target);
    if (n.startsWith(QLatin1String("sip:"))) {
        return n;
    }
    if (n.contains(QLatin1Char('@'))) {
        return QStringLiteral("sip:") + n;
    }
    return QStringLiteral("sip:") + n + QLatin1Char('@') + domain;
}

SipUaTelephonyEngine::SipUaTelephonyEngine() : SipUaTelephonyEngine(sipUaEngineOptionsFromEnv()) { }

SipUaTelephonyEngine::SipUaTelephonyEngine(SipUaEngineOptions options)
    : m_options(std::move(options)), m_ua(std::make_unique<SipUserAgent>())
{
    connect(m_ua.get(), &SipUserAgent::registrationStateChanged, this,
        [this](kit::sip::RegistrationState state, int status, const QString &reason) {
            onRegistrationReport(int(state), status, reason);
        });
    connect(m_ua.get(), &SipUserAgent::callAdded, this, &SipUaTelephonyEngine::watch);
}

SipUaTelephonyEngine::~SipUaTelephonyEngine()
{
    // The stack's calls report their end while it is torn down; nobody is listening any more.
    m_disposed = true;
    m_ua->disconnect(this);
    for (SipCall *call : m_ua->calls()) {
        call->disconnect(this);
    }
    m_ua.reset();
}

QCoro::Task<> SipUaTelephonyEngine::registerAccount(SipCredentials credentials)
{
    m_domain = credentials.domain;
    kit::sip::UserAgentSettings settings;
    settings.serverUrl = QUrl(credentials.wssUrl);
    settings.aor = QStringLiteral("sip:") + credentials.user + QLatin1Char('@') + credentials.domain;
    settings.authUser = credentials.user;
    settings.password = credentials.password;
    settings.displayName = credentials.displayName.value_or(QString());
    settings.userAgent = QStringLiteral("Tervanis Softphone Desktop");
    settings.extraCaFile = m_options.extraCaFile;
    settings.media = m_options.media;
    m_ua->start(settings);
    co_return;
}

QCoro::Task<> SipUaTelephonyEngine::unregister()
{
    QPointer<SipUaTelephonyEngine> self(this);
    try {
        co_await m_ua->unregister();
    } catch (...) {
        // Signing out goes on whatever the registrar said.
    }
    if (self) {
        publishRegistration(RegistrationState::unregistered);
    }
}

QCoro::Task<> SipUaTelephonyEngine::reregister()
{
    m_ua->reregister();
    co_return;
}

QCoro::Task<> SipUaTelephonyEngine::dial(QString target)
{
    const QString t = sipTarget(target, m_domain);
    CrashReporter::logInfo(kSipUaTelephonyEngineTag, QStringLiteral("dial → ") + t);
    QString refusal;
    QString code;
    try {
        const auto registration = m_ua->registrationState();
        if (!m_ua->isConnected()) {
            refusal = QStringLiteral("WebSocket no conectado");
            code = QStringLiteral("not_registered");
        } else if (registration == kit::sip::RegistrationState::Unregistered
            || registration == kit::sip::RegistrationState::Failed) {
            refusal = QStringLiteral("extensión no registrada (") + stackStateName(registration) + QLatin1Char(')');
            code = QStringLiteral("not_registered");
        } else if (!m_ua->dial(t, microphoneForNextCall())) {
            refusal = QStringLiteral("destino SIP no válido");
            code = QStringLiteral("invalid_number");
        }
    } catch (...) {
        CrashReporter::logException(kDialSource, std::current_exception());
        throw;
    }
    if (!refusal.isEmpty()) {
        // A refused call must not look like a call that was placed.
        CrashReporter::logError(
            kDialSource, QStringLiteral("la pila SIP rechazó la llamada a ") + t + QStringLiteral(": ") + refusal);
        throw AppFailure(FailureKind::unknown, code);
    }
    co_return;
}

QCoro::Task<> SipUaTelephonyEngine::answer(QString lineId)
{
    if (SipCall *call = stackCall(lineId)) {
        call->answer(microphoneForNextCall());
    }
    co_return;
}

QCoro::Task<> SipUaTelephonyEngine::hangup(QString lineId)
{
    if (SipCall *call = stackCall(lineId)) {
        call->hangup();
    }
    co_return;
}

QCoro::Task<> SipUaTelephonyEngine::setHold(QString lineId, bool held)
{
    if (SipCall *call = stackCall(lineId)) {
        // The line follows the stack's hold report, not this request.
        co_await call->setHold(held);
    }
}

QCoro::Task<> SipUaTelephonyEngine::setMuted(QString lineId, bool muted)
{
    SipCall *call = stackCall(lineId);
    if (!call) {
        co_return;
    }
    call->setMuted(muted);
    const auto it = m_lines.find(lineId);
    if (it != m_lines.end()) {
        it->muted = muted;
        publishCalls();
    }
}

QCoro::Task<> SipUaTelephonyEngine::sendDtmf(QString lineId, QString digits)
{
    if (SipCall *call = stackCall(lineId)) {
        if (call->state() != SipCall::State::Confirmed) {
            throw sipUaRefusal(QStringLiteral("DTMF en una llamada sin contestar"), QStringLiteral("dtmf_refused"));
        }
        call->sendDtmf(digits);
    }
    co_return;
}

// A transfer completes once the far end accepted the REFER; the line is then transferring until the call reports
// how it ended. A REFER refused or not sent fails with "transfer_refused", and the line stays as it was.
QCoro::Task<> SipUaTelephonyEngine::blindTransfer(QString lineId, QString target)
{
    QPointer<SipCall> call = stackCall(lineId);
    if (call) {
        const QString uri = sipTarget(target, m_domain);
        if (!co_await call->refer(uri)) {
            throw transferFailure(uri, call);
        }
    }
}

QCoro::Task<> SipUaTelephonyEngine::attendedTransfer(QString lineId, QString otherLineId)
{
    const auto other = m_lines.constFind(otherLineId);
    if (other == m_lines.constEnd()) {
        co_return;
    }
    const QString uri = sipTarget(other->remoteNumber, m_domain);
    QPointer<SipCall> call = stackCall(lineId);
    QPointer<SipCall> consultation = stackCall(otherLineId);
    if (call && consultation) {
        bool accepted = false;
        bool fallBack = false;
        try {
            accepted = co_await call->referReplacing(consultation.data());
            // Only a far end that refused the REFER itself has done nothing: once it accepted, or when its answer
            // is unknown, a second transfer could move the party twice.
            fallBack = !accepted && call && call->referRefusedByPeer();
        } catch (...) {
            fallBack = true;
        }
        if (accepted) {
            co_return;
        }
        if (!fallBack) {
            throw transferFailure(uri, call);
        }
        CrashReporter::logInfo(kSipUaTelephonyEngineTag,
            QStringLiteral("REFER con Replaces rechazado (%1): se transfiere a %2 sin consulta")
                .arg(call ? call->referStatus() : 0)
                .arg(uri));
    }
    if (call && !co_await call->refer(uri)) {
        throw transferFailure(uri, call);
    }
}

void SipUaTelephonyEngine::selectInputDevice(std::optional<QString> deviceId, std::optional<QString>)
{
    m_microphone = deviceId;
}

QString SipUaTelephonyEngine::microphoneForNextCall() const
{
    // "pw:" ids are PipeWire nodes that the audio service makes the default; the call then uses the default.
    if (!m_microphone || m_microphone->startsWith(QLatin1String("pw:"))) {
        return {};
    }
    return *m_microphone;
}

QCoro::Task<> SipUaTelephonyEngine::dispose()
{
    m_ua->disconnect(this);
    for (SipCall *call : m_ua->calls()) {
        call->disconnect(this);
    }
    m_disposed = true;
    co_return;
}

QList<ActiveCall> SipUaTelephonyEngine::currentCalls() const
{
    QList<ActiveCall> lines;
    lines.reserve(m_order.size());
    for (const QString &id : m_order) {
        lines.append(m_lines.value(id));
    }
    return lines;
}

void SipUaTelephonyEngine::connectNotify(const QMetaMethod &signal)
{
    // A new listener gets the current value at once (everyone else sees it again, which changes nothing).
    if (m_disposed) {
        return;
    }
    if (signal == QMetaMethod::fromSignal(&TelephonyEngine::registrationStateChanged)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_disposed && m_registration) {
                    Q_EMIT registrationStateChanged(*m_registration);
                }
            },
            Qt::QueuedConnection);
    } else if (signal == QMetaMethod::fromSignal(&TelephonyEngine::callsChanged)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_disposed && m_callsPublished) {
                    Q_EMIT callsChanged(currentCalls());
                }
            },
            Qt::QueuedConnection);
    }
}

void SipUaTelephonyEngine::watch(SipCall *call)
{
    // The media libraries are loaded by the first call, not with the engine (most sessions never call).
    if (!m_mediaChecked) {
        m_mediaChecked = true;
        QString error;
        if (!kit::sip::initializeCallMedia(&error)) {
            // Signalling still works; calls fail at their media step and say why.
            CrashReporter::logError(QStringLiteral("SIP.media"), error);
        }
    }
    connect(call, &SipCall::stateChanged, this, [this, call] { onCallReport(call, Report::state); });
    connect(call, &SipCall::holdChanged, this, [this, call] { onCallReport(call, Report::hold); });
    connect(call, &SipCall::mutedChanged, this,
        [this, call](bool muted) { onCallReport(call, muted ? Report::muted : Report::unmuted); });
    connect(call, &SipCall::transferringChanged, this, [this, call] { onCallReport(call, Report::state); });
    connect(call, &SipCall::transferEnded, this, [this, call](SipCall::TransferOutcome outcome, int status) {
        if (m_disposed || !m_lines.contains(call->id())) {
            return;
        }
        CrashReporter::logInfo(kSipUaTelephonyEngineTag,
            QStringLiteral("transferencia de %1: %2 (%3)").arg(call->id(), transferOutcomeText(outcome)).arg(status));
        Q_EMIT transferEnded(call->id(), toTransferOutcome(outcome));
    });
    onCallReport(call, Report::state);
}

void SipUaTelephonyEngine::onCallReport(SipCall *call, Report report)
{
    const QString id = call->id();
    if (id.isEmpty() || m_disposed) {
        return;
    }
    if (call->state() == SipCall::State::Ended) {
        const auto last = m_lines.constFind(id);
        if (last != m_lines.constEnd()) {
            // Only a call that never came up was refused; a later status (a BYE's) is no refusal.
            const bool refused = call->status() >= 300 && !call->confirmedAt().isValid();
            Q_EMIT lineEnded(*last, refused ? call->status() : 0);
        }
        if (m_lines.remove(id) > 0) {
            m_order.removeAll(id);
        }
        publishCalls();
        return;
    }
    const auto previous = m_lines.constFind(id);
    const bool known = previous != m_lines.constEnd();
    if (!known && call->replacesAnother() && call->state() != SipCall::State::Confirmed) {
        // It never rings: the line appears once answered, in place of the one it replaces.
        return;
    }
    const bool incoming = call->direction() == SipCall::Direction::Incoming;
    const CallState ringing = incoming ? CallState::incoming : CallState::outgoing;
    const CallState before = known ? previous->state : ringing;
    const bool mutedBefore = known && previous->muted;

    CallState state = before;
    bool muted = mutedBefore;
    switch (report) {
    case Report::state:
        if (isRinging(call->state())) {
            state = ringing;
        } else if (call->state() == SipCall::State::Confirmed) {
            state = answeredState(call);
        }
        break;
    case Report::hold:
        // Only our own hold puts the line on hold: a far end that holds us leaves nothing for us to resume.
        state = answeredState(call);
        break;
    case Report::muted:
    case Report::unmuted:
        // Muting a held call leaves it held.
        state = answeredState(call);
        muted = report == Report::muted;
        break;
    }

    ActiveCall line;
    line.id = id;
    line.state = state;
    line.direction = incoming ? CallDirection::inbound : CallDirection::outbound;
    const QString identity = call->remoteUser();
    line.remoteName = call->remoteDisplayName().isEmpty() ? identity : call->remoteDisplayName();
    line.remoteNumber = identity;
    line.muted = muted;
    line.recording = known && previous->recording;
    line.encrypted = true; // WebRTC media is always DTLS-SRTP
    line.startedAt = known ? previous->startedAt : std::nullopt;
    if (!line.startedAt && state == CallState::confirmed) {
        line.startedAt = QDateTime::currentDateTime();
    }
    if (!known) {
        // A call that took another's place shows right after it, so it becomes the current line as the native
        // engine shows it; the replaced line's end follows.
        const qsizetype place = call->replacesAnother() ? m_order.indexOf(call->replacedCallId()) : -1;
        m_order.insert(place >= 0 ? place + 1 : m_order.size(), id);
    }
    m_lines.insert(id, line);
    publishCalls();
}

void SipUaTelephonyEngine::onRegistrationReport(int state, int status, const QString &reason)
{
    const auto stackState = kit::sip::RegistrationState(state);
    QString cause;
    if (stackState == kit::sip::RegistrationState::Failed) {
        cause = status > 0 ? QString::number(status) + QLatin1Char(' ') + reason : reason;
    }
    CrashReporter::logInfo(
        kSipUaTelephonyEngineTag, (QStringLiteral("registro: ") + stackStateName(stackState) + QLatin1Char(' ') + cause).trimmed());
    publishRegistration(toRegistrationState(stackState));
}

void SipUaTelephonyEngine::publishCalls()
{
    if (m_disposed) {
        return;
    }
    m_callsPublished = true;
    Q_EMIT callsChanged(currentCalls());
}

void SipUaTelephonyEngine::publishRegistration(RegistrationState state)
{
    if (m_disposed) {
        return;
    }
    m_registration = state;
    Q_EMIT registrationStateChanged(state);
}

SipCall *SipUaTelephonyEngine::stackCall(const QString &id) const
{
    SipCall *call = m_ua->call(id);
    return call && call->state() != SipCall::State::Ended ? call : nullptr;
}

} // namespace tervanis
