#include "pjsip_telephony_engine.h"

#include "core/network/app_failure.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/dial_target.h"
#include "services/telephony/pjsip/pjsip_bindings.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace tervanis {

namespace {

const QString kTag = QStringLiteral("PJSIP");
constexpr QChar kSeparator(0x1f);

void logInfo(const QString &message)
{
    CrashReporter::logInfo(kTag, message);
}

void logFailure(const QString &message)
{
    CrashReporter::logError(kTag, message);
}

// The library refused the operation (a line not answered yet, a transfer already out, a target it cannot use):
// the line stays as it was, and the caller must not report the action as done.
void pjsipRefuseUnless(int32_t rc, const QString &operation, const QString &code)
{
    if (rc == 0) {
        return;
    }
    logFailure(QStringLiteral("%1 → rc=%2: el nativo rechazó la operación").arg(operation, QString::number(rc)));
    throw AppFailure(FailureKind::unknown, code);
}

QString pjsipTelephonyEngineBoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

int32_t lineNumber(const QString &lineId)
{
    bool ok = false;
    const int32_t value = lineId.toInt(&ok);
    if (!ok) {
        throw std::invalid_argument("id de línea no numérico: " + lineId.toStdString());
    }
    return value;
}

int fieldInt(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

QString typeName(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("reg");
    case 2:
        return QStringLiteral("callState");
    case 3:
        return QStringLiteral("incoming");
    case 4:
        return QStringLiteral("media");
    case 5:
        return QStringLiteral("refused");
    case 6:
        return QStringLiteral("transfer");
    case 7:
        return QStringLiteral("replaces");
    case 8:
        return QStringLiteral("held");
    default:
        return QString::number(type);
    }
}

// The library names the far end as "Display Name" <sip:user@host>.
QString numberOf(const QString &remote)
{
    static const QRegularExpression pattern(QStringLiteral("sip:([^@>;]+)"));
    const QRegularExpressionMatch match = pattern.match(remote);
    return match.hasMatch() ? match.captured(1) : remote;
}

QString nameOf(const QString &remote)
{
    static const QRegularExpression pattern(QStringLiteral("\"?([^\"<]+)\"?\\s*<"));
    const QRegularExpressionMatch match = pattern.match(remote);
    if (match.hasMatch()) {
        const QString name = match.captured(1).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return numberOf(remote);
}

ActiveCall newLine(
    const QString &id, CallState state, CallDirection direction, const QString &name, const QString &number)
{
    ActiveCall line;
    line.id = id;
    line.state = state;
    line.direction = direction;
    line.remoteName = name;
    line.remoteNumber = number;
    return line;
}

// Runs a library call that waits for the far end (a hold, a transfer) on a thread of its own: the UI stays live.
// (A plain function: its future is awaited from a named local, never as a temporary of the awaiting expression.)
QFuture<int32_t> pjsipOffUiThread(std::function<int32_t()> work)
{
    auto promise = std::make_shared<QPromise<int32_t>>();
    promise->start();
    QFuture<int32_t> done = promise->future();
    std::thread([work = std::move(work), promise] {
        promise->addResult(work());
        promise->finish();
    }).detach();
    return done;
}

// Must match the library's host hand-off: a function that delivers one event text to a port.
struct HostApi
{
    uint32_t version;
    void *context;
    void (*post)(void *context, int64_t port, const char *text);
};

} // namespace

// Where the library's threads post event texts: a port number that leads to one engine on the UI event loop.
// Closing the port makes later posts vanish, so a late event never reaches an engine that is gone.
class PjsipEventPort
{
public:
    explicit PjsipEventPort(PjsipTelephonyEngine *engine) : m_number(++s_lastNumber)
    {
        const QMutexLocker lock(&s_mutex);
        s_engines.insert(m_number, engine);
    }

    ~PjsipEventPort()
    {
        const QMutexLocker lock(&s_mutex);
        s_engines.remove(m_number);
    }

    PjsipEventPort(const PjsipEventPort &) = delete;
    PjsipEventPort &operator=(const PjsipEventPort &) = delete;

    int64_t number() const { return m_number; }

    static HostApi *hostApi()
    {
        static HostApi api {1u, nullptr, &PjsipEventPort::post};
        return &api;
    }

private:
    // Runs on a library thread. Queued calls to one object keep their order, so events arrive as posted.
    static void post(void * /*context*/, int64_t port, const char *text)
    {
        if (!text) {
            return;
        }
        const QString copy = QString::fromUtf8(text);
        const QMutexLocker lock(&s_mutex);
        PjsipTelephonyEngine *engine = s_engines.value(port);
        if (!engine) {
            return;
        }
        QMetaObject::invokeMethod(
            engine, [engine, copy] { engine->handleNativeEvent(copy); }, Qt::QueuedConnection);
    }

    static inline QMutex s_mutex;
    static inline QHash<int64_t, PjsipTelephonyEngine *> s_engines;
    static inline std::atomic<int64_t> s_lastNumber {0};
    int64_t m_number;
};

PjsipTelephonyEngine::PjsipTelephonyEngine() : PjsipTelephonyEngine(QString()) { }

PjsipTelephonyEngine::PjsipTelephonyEngine(const QString &libraryPath)
{
    m_bindings = PjsipBindings::open(libraryPath);
    initNative();
}

PjsipTelephonyEngine::~PjsipTelephonyEngine()
{
    if (!m_disposed) {
        m_port.reset();
        if (m_ready) {
            try {
                m_bindings->shutdown();
            } catch (const std::exception &error) {
                logFailure(QString::fromUtf8(error.what()));
            }
        }
    }
}

void PjsipTelephonyEngine::initNative()
{
    if (m_bindings->initVornApi(PjsipEventPort::hostApi()) != 0) {
        setRegistration(RegistrationState::failed);
        return;
    }
    m_port = std::make_unique<PjsipEventPort>(this);
    m_bindings->setEventPort(m_port->number());
    m_ready = m_bindings->init() == 0;
    if (!m_ready) {
        setRegistration(RegistrationState::failed);
        return;
    }
    try {
        logInfo(QStringLiteral("dispositivos de audio PJSUA2 (idx|in|out|nombre):\n") + m_bindings->enumAudDevs());
        logInfo(QStringLiteral("captura compartida (PipeWire) → índice ")
            + QString::number(m_bindings->useSharedCapture()));
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("no se pudo fijar la captura compartida: ") + QString::fromUtf8(error.what()));
    }
}

QList<ActiveCall> PjsipTelephonyEngine::calls() const
{
    QList<ActiveCall> list;
    list.reserve(m_order.size());
    for (const QString &id : m_order) {
        list.append(m_lines.value(id));
    }
    return list;
}

void PjsipTelephonyEngine::setRegistration(RegistrationState state)
{
    m_registration = state;
    if (m_disposed) {
        return;
    }
    m_replayRegistration = false;
    emit registrationStateChanged(state);
}

void PjsipTelephonyEngine::publishCalls()
{
    if (m_disposed) {
        return;
    }
    m_replayCalls = false;
    emit callsChanged(calls());
}

void PjsipTelephonyEngine::putLine(const ActiveCall &line)
{
    if (!m_lines.contains(line.id)) {
        m_order.append(line.id);
    }
    // The talk time counts from the answer: ringing, in either direction, is not part of it.
    ActiveCall kept = line;
    if (!kept.startedAt && kept.state == CallState::confirmed) {
        kept.startedAt = QDateTime::currentDateTime();
    }
    m_lines.insert(kept.id, kept);
}

void PjsipTelephonyEngine::connectNotify(const QMetaMethod &signal)
{
    if (m_disposed) {
        return;
    }
    if (signal == QMetaMethod::fromSignal(&TelephonyEngine::registrationStateChanged)) {
        m_replayRegistration = true;
    } else if (signal == QMetaMethod::fromSignal(&TelephonyEngine::callsChanged)) {
        m_replayCalls = true;
    } else {
        return;
    }
    if (!m_replayQueued) {
        m_replayQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { replayCurrent(); }, Qt::QueuedConnection);
    }
}

// A listener that arrived after the last publication learns the current state here (a value published in the
// meantime already reached it, so that one is not sent twice).
void PjsipTelephonyEngine::replayCurrent()
{
    m_replayQueued = false;
    if (m_replayRegistration) {
        setRegistration(m_registration);
    }
    if (m_replayCalls) {
        publishCalls();
    }
}

QCoro::Task<> PjsipTelephonyEngine::registerAccount(SipCredentials credentials)
{
    logInfo(QStringLiteral("register %1@%2 ready=%3").arg(credentials.user, credentials.domain, pjsipTelephonyEngineBoolText(m_ready)));
    if (m_ready) {
        setRegistration(RegistrationState::registering);
        m_bindings->registerAccount(credentials.user, credentials.password, credentials.domain);
    }
    co_return;
}

QCoro::Task<> PjsipTelephonyEngine::unregister()
{
    m_bindings->unregisterAccount();
    co_return;
}

QCoro::Task<> PjsipTelephonyEngine::reregister()
{
    m_bindings->reregister();
    co_return;
}

QCoro::Task<> PjsipTelephonyEngine::dial(QString target)
{
    if (!m_ready) {
        logFailure(QStringLiteral("dial(%1) ignorado: motor no iniciado (_ready=false)").arg(target));
        throw AppFailure(FailureKind::unknown, QStringLiteral("engine_not_ready"));
    }
    const QString normalized = normalizeDialTarget(target);
    if (!isDialableTarget(normalized)) {
        logFailure(QStringLiteral("dial(\"%1\") rechazado: destino no marcable").arg(target));
        throw AppFailure(FailureKind::unknown, QStringLiteral("invalid_number"));
    }
    const int32_t rc = m_bindings->call(normalized);
    if (rc < 0) {
        logFailure(QStringLiteral("call(%1) → rc=%2: PJSUA2 no creó la llamada (reg=%3)")
                       .arg(normalized, QString::number(rc), registrationStateText(m_registration)));
        const bool registered = m_registration == RegistrationState::registered;
        throw AppFailure(
            FailureKind::unknown, registered ? QStringLiteral("call_rejected") : QStringLiteral("not_registered"));
    }
    putLine(newLine(QString::number(rc), CallState::outgoing, CallDirection::outbound, normalized, normalized));
    publishCalls();
    co_return;
}

QCoro::Task<> PjsipTelephonyEngine::answer(QString lineId)
{
    const int32_t rc = m_bindings->answer(lineNumber(lineId));
    pjsipRefuseUnless(rc, QStringLiteral("answer(%1)").arg(lineId), QStringLiteral("answer_refused"));
    co_return;
}

QCoro::Task<> PjsipTelephonyEngine::hangup(QString lineId)
{
    m_bindings->hangup(lineNumber(lineId));
    co_return;
}

QCoro::Task<> PjsipTelephonyEngine::setHold(QString lineId, bool held)
{
    const int32_t id = lineNumber(lineId);
    // The library answers once the peer has taken (or refused) the re-INVITE: wait for it off the UI thread.
    const PjsipBindings::HoldFunction hold = m_bindings->holdFunction();
    QPointer<PjsipTelephonyEngine> self(this);
    const QFuture<int32_t> answered = pjsipOffUiThread([hold, id, held] { return hold(id, held ? 1 : 0); });
    const int32_t rc = co_await answered;
    if (!self) {
        co_return;
    }
    logInfo(QStringLiteral("hold(%1, held=%2) → rc=%3").arg(lineId, pjsipTelephonyEngineBoolText(held), QString::number(rc)));
    if (rc != 0) {
        logFailure(QStringLiteral("hold falló (rc=%1): la llamada nativa no aplicó el hold").arg(rc));
        co_return;
    }
    m_libraryHolds.remove(lineId); // the user's word from now on
    const auto found = m_lines.constFind(lineId);
    if (found != m_lines.constEnd()) {
        const CallState state = held ? CallState::held : CallState::confirmed;
        if (m_transferReturns.contains(lineId)) {
            m_transferReturns.insert(lineId, state); // shown once the transfer is over, if the call stays
            co_return;
        }
        putLine(found->copyWith(std::nullopt, std::nullopt, state));
        publishCalls();
    }
}

QCoro::Task<> PjsipTelephonyEngine::setMuted(QString lineId, bool muted)
{
    const int32_t id = lineNumber(lineId);
    const int32_t rc = m_bindings->mute(id, muted ? 1 : 0);
    logInfo(QStringLiteral("mute(%1, muted=%2) → rc=%3").arg(lineId, pjsipTelephonyEngineBoolText(muted), QString::number(rc)));
    if (rc != 0) {
        logFailure(QStringLiteral("mute falló (rc=%1): el nativo no aplicó el silencio").arg(rc));
        co_return;
    }
    const auto found = m_lines.constFind(lineId);
    if (found != m_lines.constEnd()) {
        putLine(found->copyWith(muted));
        publishCalls();
    }
}

QCoro::Task<> PjsipTelephonyEngine::sendDtmf(QString lineId, QString digits)
{
    const int32_t rc = m_bindings->dtmf(lineNumber(lineId), digits);
    pjsipRefuseUnless(rc, QStringLiteral("dtmf(%1, %2)").arg(lineId, digits), QStringLiteral("dtmf_refused"));
    co_return;
}

// Both transfers wait (off the UI thread) only for the far end to take or refuse the REFER; the line then shows as
// transferring until the library posts the far end's outcome (type-6 events).
QCoro::Task<> PjsipTelephonyEngine::blindTransfer(QString lineId, QString target)
{
    const int32_t id = lineNumber(lineId);
    const PjsipBindings::BlindTransferFunction transfer = m_bindings->blindTransferFunction();
    const QByteArray utf8 = target.toUtf8();
    const QFuture<int32_t> reported = pjsipOffUiThread([transfer, id, utf8] { return transfer(id, utf8.constData()); });
    const int32_t rc = co_await reported;
    pjsipRefuseUnless(
        rc, QStringLiteral("blindTransfer(%1, %2)").arg(lineId, target), QStringLiteral("transfer_refused"));
}

QCoro::Task<> PjsipTelephonyEngine::attendedTransfer(QString lineId, QString otherLineId)
{
    const int32_t id = lineNumber(lineId);
    const int32_t other = lineNumber(otherLineId);
    const PjsipBindings::AttendedTransferFunction transfer = m_bindings->attendedTransferFunction();
    const QFuture<int32_t> reported = pjsipOffUiThread([transfer, id, other] { return transfer(id, other); });
    const int32_t rc = co_await reported;
    pjsipRefuseUnless(
        rc, QStringLiteral("attendedTransfer(%1, %2)").arg(lineId, otherLineId), QStringLiteral("transfer_refused"));
}

QCoro::Task<> PjsipTelephonyEngine::mergeCalls(QString lineId, QString otherLineId)
{
    const int32_t id = lineNumber(lineId);
    const int32_t other = lineNumber(otherLineId);
    logInfo(QStringLiteral("mergeCalls %1 + %2 (conferencia local)").arg(lineId, otherLineId));
    const int32_t rc = m_bindings->merge(id, other);
    pjsipRefuseUnless(rc, QStringLiteral("merge(%1, %2)").arg(lineId, otherLineId), QStringLiteral("merge_refused"));
    for (const QString &each : {lineId, otherLineId}) {
        m_libraryHolds.remove(each); // the library resumes both
        const auto found = m_lines.constFind(each);
        if (found != m_lines.constEnd()) {
            putLine(found->copyWith(std::nullopt, std::nullopt, CallState::confirmed));
        }
    }
    publishCalls();
    co_return;
}

void PjsipTelephonyEngine::selectInputDevice(std::optional<QString> deviceId, std::optional<QString> label)
{
    bool isIndex = false;
    const int32_t index = deviceId ? deviceId->toInt(&isIndex) : 0;
    if (isIndex) {
        m_bindings->setCaptureDev(index);
        return;
    }
    const QString name = label ? label->trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    logInfo(QStringLiteral("dispositivos de audio PJSUA2:\n") + m_bindings->enumAudDevs());
    const int32_t chosen = m_bindings->setCaptureDevByName(name);
    logInfo(QStringLiteral("micrófono \"%1\" → índice PJSUA2 %2").arg(*label, QString::number(chosen)));
    if (chosen < 0) {
        logInfo(QStringLiteral("sin coincidencia para \"%1\": se mantiene el dispositivo actual (revisa la lista de "
                               "arriba)")
                    .arg(*label));
    }
}

void PjsipTelephonyEngine::selectOutputDevice(std::optional<QString> deviceId, std::optional<QString> label)
{
    bool isIndex = false;
    const int32_t index = deviceId ? deviceId->toInt(&isIndex) : 0;
    if (isIndex) {
        const int32_t rc = m_bindings->setPlaybackDev(index);
        logInfo(QStringLiteral("altavoz de llamada → índice %1 (rc=%2)").arg(index).arg(rc));
        return;
    }
    const QString name = label ? label->trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    const int32_t chosen = m_bindings->setPlaybackDevByName(name);
    logInfo(QStringLiteral("altavoz de llamada \"%1\" → índice PJSUA2 %2").arg(*label, QString::number(chosen)));
}

void PjsipTelephonyEngine::setAudioLevels(std::optional<double> micGain, std::optional<double> speakerGain)
{
    if (!m_ready) {
        return;
    }
    if (micGain) {
        const int32_t rc = m_bindings->setMicLevel(static_cast<float>(*micGain));
        logInfo(QStringLiteral("ganancia de micrófono %1 → rc=%2").arg(QString::number(*micGain, 'f', 2)).arg(rc));
    }
    if (speakerGain) {
        const int32_t rc = m_bindings->setSpeakerLevel(static_cast<float>(*speakerGain));
        logInfo(QStringLiteral("volumen de altavoz %1 → rc=%2").arg(QString::number(*speakerGain, 'f', 2)).arg(rc));
    }
}

QString PjsipTelephonyEngine::enumAudioDevices()
{
    return m_ready ? m_bindings->enumAudDevs() : QString();
}

QCoro::Task<> PjsipTelephonyEngine::dispose()
{
    if (m_disposed) {
        co_return;
    }
    // The port and the streams close even when the library's shutdown is missing.
    std::exception_ptr failure;
    try {
        m_bindings->shutdown();
    } catch (...) {
        failure = std::current_exception();
    }
    m_port.reset();
    m_disposed = true;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void PjsipTelephonyEngine::handleNativeEvent(const QString &text)
{
    if (m_disposed) {
        return;
    }
    const QStringList fields = text.split(kSeparator);
    if (fields.size() < 4) {
        return;
    }
    const int type = fieldInt(fields.at(0), 0);
    const int id = fieldInt(fields.at(1), -1);
    const int code = fieldInt(fields.at(2), 0);
    const QString remote = fields.mid(3).join(kSeparator);
    const QString lineId = QString::number(id);
    logInfo(QStringLiteral("ev %1 call=%2 code=%3 %4").arg(typeName(type)).arg(id).arg(code).arg(remote));

    switch (type) {
    case 1:
        setRegistration(code == 1 ? RegistrationState::registering
                : code == 2       ? RegistrationState::registered
                                  : RegistrationState::failed);
        return;
    case 2:
        break;
    case 3:
        putLine(newLine(lineId, CallState::incoming, CallDirection::inbound, nameOf(remote), numberOf(remote)));
        publishCalls();
        return;
    case 4: {
        const auto found = m_lines.constFind(lineId);
        if (found == m_lines.constEnd()) {
            return;
        }
        // The code says whether the media is SRTP: only then may the screens call the voice encrypted.
        ActiveCall line = found->state == CallState::early
            ? found->copyWith(std::nullopt, std::nullopt, CallState::confirmed)
            : *found;
        line.encrypted = code == 1;
        if (line != *found) {
            putLine(line);
            publishCalls();
        }
        return;
    }
    case 5:
        // The far end's refusal of our call; the line ends with the disconnected state that follows.
        m_refusals.insert(lineId, code);
        return;
    case 6:
        handleTransferEvent(lineId, code);
        return;
    case 7:
        takeOverLine(lineId, QString::number(code), remote);
        return;
    case 8:
        holdByLibrary(lineId);
        return;
    default:
        return;
    }

    if (code == 6) {
        m_transferReturns.remove(lineId);
        m_libraryHolds.remove(lineId);
        const int refusal = m_refusals.take(lineId);
        const auto ended = m_lines.constFind(lineId);
        if (ended != m_lines.constEnd()) {
            emit lineEnded(*ended, refusal);
        }
        if (m_lines.remove(lineId) > 0) {
            m_order.removeOne(lineId);
        }
        publishCalls();
        return;
    }
    const auto found = m_lines.constFind(lineId);
    std::optional<CallState> state;
    switch (code) {
    case 1:
        state = CallState::outgoing;
        break;
    case 2:
        state = CallState::incoming;
        break;
    case 3:
        state = CallState::early;
        break;
    case 5:
        // A line the library holds (answered held, or held while its ACK was on the way) stays held as it comes up.
        state = m_libraryHolds.contains(lineId) ? CallState::held : CallState::confirmed;
        break;
    default:
        break;
    }
    if (found != m_lines.constEnd() && m_transferReturns.contains(lineId)) {
        // The line shows the transfer until its outcome; the new state is where it goes back to.
        if (state) {
            m_transferReturns.insert(lineId, *state);
        }
        return;
    }
    if (found != m_lines.constEnd()) {
        putLine(found->copyWith(std::nullopt, std::nullopt, state.value_or(found->state)));
    } else {
        putLine(newLine(
            lineId, state.value_or(CallState::early), CallDirection::outbound, nameOf(remote), numberOf(remote)));
    }
    publishCalls();
}

// Type 7: a new call took over the dialog of another line (the colleague's end of an attended transfer). It was
// answered without ringing, so it shows as a call in progress in the replaced line's place; that line's end follows.
void PjsipTelephonyEngine::takeOverLine(const QString &lineId, const QString &replacedId, const QString &remote)
{
    const bool known = m_lines.contains(lineId);
    // The library answers it as the replaced line stood: held stays held (its type 8 came first, and only it knows:
    // the last hold or resume asked of the replaced line may not have reached us yet), muted stays muted.
    const CallState state = m_libraryHolds.contains(lineId) ? CallState::held : CallState::confirmed;
    ActiveCall line = newLine(lineId, state, CallDirection::inbound, nameOf(remote), numberOf(remote));
    const auto replaced = m_lines.constFind(replacedId);
    if (replaced != m_lines.constEnd()) {
        line.muted = replaced->muted;
    }
    putLine(line);
    const qsizetype place = m_order.indexOf(replacedId);
    if (!known && place >= 0) {
        // Right after the replaced line, so it is the current line at once.
        m_order.removeLast();
        m_order.insert(place + 1, lineId);
    }
    publishCalls();
}

// Type 8: a line the library put on hold itself (a live call took over another line, as an answer does; a call
// taking over a held line is answered held, and told so before the takeover itself). The hold stands until the
// user resumes or holds the line.
void PjsipTelephonyEngine::holdByLibrary(const QString &lineId)
{
    m_libraryHolds.insert(lineId);
    const auto found = m_lines.constFind(lineId);
    if (found == m_lines.constEnd()) {
        return;
    }
    if (m_transferReturns.contains(lineId)) {
        m_transferReturns.insert(lineId, CallState::held);
        return;
    }
    if (found->state != CallState::held) {
        putLine(found->copyWith(std::nullopt, std::nullopt, CallState::held));
        publishCalls();
    }
}

// Type 6: the far end took a REFER of the line (code 1), then reported how it came out (2 transferred, 3 failed,
// 4 unreported). The outcome is told before the line changes: back to its earlier state when the call stays, or
// its end (the library's disconnected state follows a success).
void PjsipTelephonyEngine::handleTransferEvent(const QString &lineId, int code)
{
    const auto found = m_lines.constFind(lineId);
    if (code == 1) {
        if (found == m_lines.constEnd() || m_transferReturns.contains(lineId)) {
            return;
        }
        m_transferReturns.insert(lineId, found->state);
        putLine(found->copyWith(std::nullopt, std::nullopt, CallState::transferring));
        publishCalls();
        return;
    }
    std::optional<TransferOutcome> outcome;
    switch (code) {
    case 2:
        outcome = TransferOutcome::transferred;
        break;
    case 3:
        outcome = TransferOutcome::failed;
        break;
    case 4:
        outcome = TransferOutcome::unreported;
        break;
    default:
        break;
    }
    if (!outcome || !m_transferReturns.contains(lineId)) {
        return;
    }
    const CallState previous = m_transferReturns.take(lineId);
    emit transferEnded(lineId, *outcome);
    if (*outcome == TransferOutcome::transferred) {
        return;
    }
    const auto line = m_lines.constFind(lineId);
    if (line != m_lines.constEnd()) {
        putLine(line->copyWith(std::nullopt, std::nullopt, previous));
        publishCalls();
    }
}

} // namespace tervanis
