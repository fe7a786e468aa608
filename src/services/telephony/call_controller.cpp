/*
 * Turns user actions on calls into TelephonyEngine requests and the engine's signals into values
 * the screens can watch. build() subscribes to the engine; after that every published list of
 * lines goes through onCalls(), which stores it, picks the current line as the notifier's state
 * and moves transfers, consultations and a pending conference along. The actions are coroutines:
 * they ask the engine and mostly leave the state alone, since the result comes back as the next
 * list. They may outlive a build, so code that uses members after a suspension first tests its own
 * copy of the shared m_alive flag. The last functions map SIP statuses and failure codes to
 * localized text.
 */
#include "call_controller.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "data/providers/call_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/recording_repository.h"
#include "domain/entities/contact.h"
#include "kit/reactive/signal_stream.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tervanis {

const kit::NotifierProvider<CallController> callControllerProvider {
    "callControllerProvider", [] { return std::make_unique<CallController>(); }};

const kit::StreamProvider<QList<ActiveCall>> callLinesProvider {
    "callLinesProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<QList<ActiveCall>> {
        const std::shared_ptr<TelephonyEngine> engine = ref.watch(telephonyEngineProvider);
        // Ends when the container goes: a plain listener would keep the engine and itself alive for good.
        kit::SignalStream<QList<ActiveCall>> lines(ref, engine.get(), &TelephonyEngine::callsChanged);
        // An empty optional ends the loop and with it the generator. An empty list is an ordinary
        // value and is passed on, so watchers also learn that the last call is gone.
        while (std::optional<QList<ActiveCall>> calls = co_await lines.next()) {
            co_yield *calls;
        }
    }};

const kit::StreamProvider<RegistrationState> registrationStatusProvider {
    "registrationStatusProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<RegistrationState> {
        const std::shared_ptr<TelephonyEngine> engine = ref.watch(telephonyEngineProvider);
        kit::SignalStream<RegistrationState> states(ref, engine.get(), &TelephonyEngine::registrationStateChanged);
        while (std::optional<RegistrationState> state = co_await states.next()) {
            co_yield *state;
        }
    }};

const kit::StateProvider<std::optional<QString>> pendingWrapUpProvider {"pendingWrapUpProvider", std::nullopt};
const kit::StateProvider<bool> conferenceActiveProvider {"conferenceActiveProvider", false};
const kit::StateProvider<std::optional<CallRefusal>> callRefusalProvider {"callRefusalProvider", std::nullopt};
const kit::StateProvider<std::optional<TransferProgress>> transferProgressProvider {
    "transferProgressProvider", std::nullopt};

namespace {

// The pause between taking lines off hold and joining them in tryApplyConference(); it is skipped
// when no line had to be resumed.
constexpr std::chrono::milliseconds kResumeSettle {900};

// "PjsipTelephonyEngine", as the call log lines name the engine.
QString engineName(const TelephonyEngine *engine)
{
    if (!engine) {
        return QStringLiteral("null");
    }
    // className() includes the namespace. In "tervanis::PjsipTelephonyEngine" the last colon is at
    // index 9, so mid(10) leaves "PjsipTelephonyEngine"; a name without a colon gives -1 + 1 = 0
    // and stays whole.
    const QString name = QString::fromLatin1(engine->metaObject()->className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

QString stateName(CallState state)
{
    const QString text = toText(state);
    // Keeps what follows the first dot, so a text like "CallState.held" would become "held";
    // without a dot the index is -1 and the whole text is kept.
    return text.mid(text.indexOf(u'.') + 1);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CallController::CallController() = default;

CallController::~CallController()
{
    // The connections have the engine as their context object, so Qt does not drop them when this
    // controller goes; they must be cut by hand.
    QObject::disconnect(m_callsConnection);
    QObject::disconnect(m_endedConnection);
    QObject::disconnect(m_transferConnection);
    // Null when build() never ran. Timers and suspended coroutines hold copies of this flag, and
    // clearing it is how they learn that this object may no longer be used.
    if (m_alive) {
        *m_alive = false;
    }
}

// May run more than once on the same object: it first cuts the earlier connections and retires the
// earlier flag, then starts with no lines. m_lastDialledTarget is deliberately absent from the
// resets below, so redial() still has its number after a rebuild.
std::optional<ActiveCall> CallController::build(kit::Ref &ref)
{
    QObject::disconnect(m_callsConnection);
    QObject::disconnect(m_endedConnection);
    QObject::disconnect(m_transferConnection);
    if (m_alive) {
        *m_alive = false;
    }
    // A new flag, not the old one set back to true: coroutines begun under the previous build
    // still hold the old one and must keep reading false.
    m_alive = std::make_shared<bool>(true);
    m_container = &ref.container();
    m_engine = ref.watch(telephonyEngineProvider);
    m_lines.clear();
    m_currentLineId.reset();
    m_recording = false;
    m_conferencePending = false;
    m_conferenceApplying = false;
    m_consultation.reset();
    m_transfers.clear();
    // Each handler reads its copied flag before it touches this. The copy shares ownership of the
    // bool, so the test works even when the controller is already destroyed.
    m_callsConnection = QObject::connect(m_engine.get(), &TelephonyEngine::callsChanged, m_engine.get(),
        [this, alive = m_alive](const QList<ActiveCall> &lines) {
            if (*alive) {
                onCalls(lines);
            }
        });
    m_endedConnection = QObject::connect(m_engine.get(), &TelephonyEngine::lineEnded, m_engine.get(),
        [this, alive = m_alive](const ActiveCall &line, int sipStatus) {
            if (*alive) {
                onLineEnded(line, sipStatus);
            }
        });
    m_transferConnection = QObject::connect(m_engine.get(), &TelephonyEngine::transferEnded, m_engine.get(),
        [this, alive = m_alive](const QString &lineId, TransferOutcome outcome) {
            if (*alive) {
                onTransferEnded(lineId, outcome);
            }
        });
    ref.onDispose([this, alive = m_alive] {
        *alive = false;
        QObject::disconnect(m_callsConnection);
        QObject::disconnect(m_endedConnection);
        QObject::disconnect(m_transferConnection);
    });
    // There is no current line until the engine publishes a list and onCalls() picks one.
    return std::nullopt;
}

void CallController::onCalls(const QList<ActiveCall> &lines)
{
    // Compared by id and before m_lines is overwritten, as the old list is needed. Going from {A,
    // B} to {B} counts as a line gone and reloads the recent calls; going from {A} to {A, B} does
    // not.
    const bool lineGone = std::any_of(m_lines.cbegin(), m_lines.cend(), [&lines](const ActiveCall &before) {
        return std::none_of(
            lines.cbegin(), lines.cend(), [&before](const ActiveCall &now) { return now.id == before.id; });
    });
    // Must come before the steps below: followTransfers(), watchConsultation() and the conference
    // step all look lines up in m_lines.
    m_lines = lines;
    if (lineGone) {
        reloadRecentsSoon();
    }
    followTransfers();
    if (lines.isEmpty()) {
        // The empty list carries no number, so the one remembered from the last current line is
        // published. It is reset right after, so a second empty list does not ask for another
        // wrap-up.
        if (m_lastRemoteNumber && !m_lastRemoteNumber->isEmpty()) {
            m_container->set(pendingWrapUpProvider, m_lastRemoteNumber);
        }
        m_lastRemoteNumber.reset();
        m_recording = false;
        m_currentLineId.reset();
        m_conferencePending = false;
        m_consultation.reset();
        m_container->set(conferenceActiveProvider, false);
        setState(std::nullopt);
        return;
    }

    // The current line is the newest one not on hold, or the newest of all when every line is
    // held. [A confirmed, B held] gives A, [A confirmed, B incoming] gives B, and [A held, B held]
    // gives B.
    ActiveCall current = lines.last();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->state != CallState::held) {
            current = *it;
            break;
        }
    }
    // The recording mark belongs to the current line and is not carried over when another line
    // takes its place.
    if (m_currentLineId != current.id) {
        m_currentLineId = current.id;
        m_recording = false;
    }
    m_lastRemoteNumber = current.remoteNumber;
    // The state is replaced by the engine's own copy on every list, so the mark kept in
    // m_recording has to be put on it again each time.
    if (m_recording) {
        current = current.copyWith(std::nullopt, true);
    }
    setState(current);

    // A conference needs two lines: with fewer, a waiting request is dropped and an active one is
    // reported as over. With two or more, a waiting request is tried again on every list, which is
    // how it notices that the last party has answered.
    if (lines.size() < 2) {
        m_conferencePending = false;
        m_container->set(conferenceActiveProvider, false);
    } else if (m_conferencePending) {
        runConferenceStep();
    }
    watchConsultation();
}

void CallController::reloadRecentsSoon()
{
    // Each call takes a new number and a timer acts only if its number is still the latest. With
    // lines ending at 0 and 500 ms, the timer at 2000 ms holds 1 while the counter is 2 and does
    // nothing; the one at 2500 ms reloads once for both.
    const quint64 reload = ++m_recentsReloads;
    QTimer::singleShot(recentsReloadDelay, m_engine.get(), [this, alive = m_alive, reload] {
        if (*alive && reload == m_recentsReloads) {
            m_container->invalidate(recentsProvider);
        }
    });
}

void CallController::onLineEnded(const ActiveCall &line, int sipStatus)
{
    // Only our own call that never came up was refused; the screens say why.
    const bool answered = line.state == CallState::confirmed || line.state == CallState::held;
    // 487 is our own cancel coming back, not the far end's answer.
    if (sipStatus >= 300 && sipStatus != 487 && line.direction == CallDirection::outbound && !answered) {
        // An outgoing line that ends with 486 while ringing gets here. One that ends with 200, one
        // that had been answered, or an incoming one does not.
        CrashReporter::logInfo(QStringLiteral("call"),
            QStringLiteral("llamada a %1 rechazada por el destino (SIP %2)").arg(line.remoteNumber).arg(sipStatus));
        m_container->set(callRefusalProvider, std::optional(CallRefusal {line.remoteNumber, sipStatus}));
    }
}

void CallController::followTransfers()
{
    // The loop header has no increment because erase() already returns the next entry; advancing
    // the erased iterator would be invalid.
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        // A line that is gone without an outcome was hung up while it was being transferred.
        it = lineState(it.key()) ? std::next(it) : m_transfers.erase(it);
    }
    // Read once, before the loop, to compare with what the lines now say. Only the first
    // transferring line is followed; the return below keeps later ones from replacing it.
    const std::optional<TransferProgress> shown = m_container->read(transferProgressProvider);
    for (const ActiveCall &line : std::as_const(m_lines)) {
        if (line.state != CallState::transferring) {
            continue;
        }
        // Published only when the value on show is missing, belongs to another line or already has
        // an outcome, so repeated lists with the same transfer do not set it again.
        if (!shown || shown->lineId != line.id || shown->outcome) {
            // A transferring line with no entry here was not asked for through transfer() or
            // completeAttendedTransfer(); it is shown under its own remote name as not attended.
            const TransferAsked asked = m_transfers.value(line.id, TransferAsked {line.remoteName, false});
            m_container->set(
                transferProgressProvider, std::optional(TransferProgress {line.id, asked.label, asked.attended, {}}));
        }
        return;
    }
    // No line is transferring any more, so an entry still under way is removed. One with an
    // outcome stays, because the user has yet to be told.
    if (shown && !shown->outcome) {
        m_container->set(transferProgressProvider, std::optional<TransferProgress>());
    }
}

void CallController::onTransferEnded(const QString &lineId, TransferOutcome outcome)
{
    const std::optional<TransferProgress> shown = m_container->read(transferProgressProvider);
    // take() removes the entry and returns an empty label when there is none. The label and kind
    // already on show for this line are then kept, which covers transfers that followTransfers()
    // named from the line itself.
    TransferAsked asked = m_transfers.take(lineId);
    if (asked.label.isEmpty() && shown && shown->lineId == lineId) {
        asked = TransferAsked {shown->label, shown->attended};
    }
    CrashReporter::logInfo(QStringLiteral("call"),
        QStringLiteral("transferencia de la línea %1 a %2: %3")
            .arg(lineId, asked.label,
                outcome == TransferOutcome::transferred  ? QStringLiteral("transferida")
                    : outcome == TransferOutcome::failed ? QStringLiteral("fallida")
                                                         : QStringLiteral("sin resultado")));
    m_container->set(
        transferProgressProvider, std::optional(TransferProgress {lineId, asked.label, asked.attended, outcome}));
}

std::optional<CallState> CallController::lineState(const QString &id) const
{
    for (const ActiveCall &line : m_lines) {
        if (line.id == id) {
            return line.state;
        }
    }
    // Empty means the line is not in the latest list; the callers treat that as ended.
    return std::nullopt;
}

// A consultation that ended before it was answered (refused, busy, cancelled) gives the first party back.
void CallController::watchConsultation()
{
    if (!m_consultation) {
        return;
    }
    // Three cases follow. A line still being set up is left for the next list; an answered one
    // only ends the watch; one that is gone gives the first party back, provided that line is
    // still on hold.
    const std::optional<CallState> consult = lineState(m_consultation->line);
    if (consult && *consult != CallState::confirmed && *consult != CallState::held) {
        return; // still ringing
    }
    // Copied out because the reset destroys it. The reset comes before the request so that the
    // next list cannot resume the same line a second time.
    const QString held = m_consultation->heldLine;
    m_consultation.reset();
    // A consultation line that exists at this point was answered. The second test covers a first
    // party who hung up or was already resumed.
    if (consult || lineState(held) != CallState::held) {
        return;
    }
    CrashReporter::logInfo(
        QStringLiteral("call"), QStringLiteral("consulta terminada sin contestar: se reanuda la línea %1").arg(held));
    // The engine and id are parameters, not captures: captures live in the temporary lambda, which
    // is gone once this statement ends, while parameters are kept in the coroutine frame. Nobody
    // awaits the task, so errors are handled inside it.
    [](std::shared_ptr<TelephonyEngine> engine, QString id) -> QCoro::Task<> {
        try {
            co_await engine->setHold(id, false);
        } catch (...) {
            CrashReporter::logError(QStringLiteral("call"),
                QStringLiteral("no se pudo reanudar la línea %1: ").arg(id)
                    + describeException(std::current_exception()));
        }
    }(m_engine, held);
}

QCoro::Task<> CallController::holdOtherLines(QString answering)
{
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because onCalls() may replace m_lines while setHold() is awaited, which would
    // invalidate a loop over the member.
    const QList<ActiveCall> lines = m_lines;
    for (const ActiveCall &line : lines) {
        // A line being transferred is still connected to its party until the far end reports.
        if (line.id == answering || (line.state != CallState::confirmed && line.state != CallState::transferring)) {
            continue;
        }
        CrashReporter::logInfo(QStringLiteral("call"),
            QStringLiteral("contestar %1: primero en espera la línea %2").arg(answering, line.id));
        // One line at a time: each hold is finished and checked before the next is asked for, and
        // the result is read from m_lines as onCalls() last left it.
        co_await engine->setHold(line.id, true);
        if (!*alive) {
            co_return;
        }
        // A hold the far end refused leaves that party live: answering now would let it hear the new call.
        if (lineState(line.id) == CallState::confirmed) {
            CrashReporter::logError(QStringLiteral("call"),
                QStringLiteral("no se contestó %1: la línea %2 no quedó en espera").arg(answering, line.id));
            // Leaves accept() before it reaches answer(). Lines put on hold earlier in the loop
            // stay held, and callActionErrorText() recognises this code.
            throw AppFailure(FailureKind::unknown, QStringLiteral("hold_refused"));
        }
    }
}

void CallController::runConferenceStep()
{
    // Called from onCalls(), which cannot wait, so the task runs on its own and logs its errors.
    // QCoro tasks start at once, so self is first used while the caller is still running; after a
    // suspension only the flag tells whether it may be used.
    [](CallController *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        try {
            co_await self->tryApplyConference();
        } catch (...) {
            if (*alive) {
                CrashReporter::logException(QStringLiteral("conf"), std::current_exception());
            }
        }
    }(this, m_alive);
}

bool CallController::nativeEngine() const
{
    // False for any other engine type and for null. The static_cast in tryApplyConference() relies
    // on this test having passed.
    return dynamic_cast<PjsipTelephonyEngine *>(m_engine.get()) != nullptr;
}

bool CallController::canConference() const
{
    return nativeEngine() && m_lines.size() >= 2;
}

QCoro::Task<> CallController::accept()
{
    // A copy taken at the moment of the action: holding other lines can change the state, and the
    // line to answer must remain the one the user saw.
    const std::optional<ActiveCall> current = state();
    if (!current) {
        co_return;
    }
    // The local shared_ptr keeps the engine alive while this coroutine is suspended, even if a
    // rebuild replaces m_engine. The other actions do the same.
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    if (current->state == CallState::incoming) {
        // Every softphone keeps its lines apart: only the conference control joins them.
        co_await holdOtherLines(current->id);
    }
    co_await engine->answer(current->id);
}

QCoro::Task<> CallController::reject()
{
    co_await hangup();
}

QCoro::Task<> CallController::hangup()
{
    if (const std::optional<ActiveCall> current = state()) {
        std::shared_ptr<TelephonyEngine> engine = m_engine;
        co_await engine->hangup(current->id);
    }
}

QCoro::Task<> CallController::hangupLine(QString lineId)
{
    const bool present = std::any_of(
        m_lines.cbegin(), m_lines.cend(), [&lineId](const ActiveCall &line) { return line.id == lineId; });
    if (present) {
        std::shared_ptr<TelephonyEngine> engine = m_engine;
        co_await engine->hangup(lineId);
    }
}

QCoro::Task<> CallController::hangupAll()
{
    // Copied because lines leave m_lines as they are hung up, while this loop is still waiting
    // between them.
    const QList<ActiveCall> lines = m_lines;
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    for (const ActiveCall &line : lines) {
        co_await engine->hangup(line.id);
    }
}

QCoro::Task<> CallController::toggleHold()
{
    const std::optional<ActiveCall> current = state();
    if (!current) {
        CrashReporter::logInfo(QStringLiteral("call"), QStringLiteral("toggleHold ignorado: sin llamada activa"));
        co_return;
    }
    // This is the state to ask for, not the present one: a held line gives false and is resumed, a
    // line in any other state gives true.
    const bool held = current->state != CallState::held;
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    CrashReporter::logInfo(QStringLiteral("call"),
        QStringLiteral("toggleHold id=%1 held=%2 engine=%3")
            .arg(current->id, boolText(held), engineName(engine.get())));
    try {
        co_await engine->setHold(current->id, held);
    } catch (...) {
        CrashReporter::logError(
            QStringLiteral("call"), QStringLiteral("toggleHold falló: ") + describeException(std::current_exception()));
        // Logged here and still passed on, so the caller can show it with callActionErrorText().
        throw;
    }
}

QCoro::Task<> CallController::toggleMute()
{
    const std::optional<ActiveCall> current = state();
    if (!current) {
        CrashReporter::logInfo(QStringLiteral("call"), QStringLiteral("toggleMute ignorado: sin llamada activa"));
        co_return;
    }
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    CrashReporter::logInfo(QStringLiteral("call"),
        QStringLiteral("toggleMute id=%1 muted %2→%3 engine=%4")
            .arg(current->id, boolText(current->muted), boolText(!current->muted), engineName(engine.get())));
    try {
        co_await engine->setMuted(current->id, !current->muted);
    } catch (...) {
        CrashReporter::logError(
            QStringLiteral("call"), QStringLiteral("toggleMute falló: ") + describeException(std::current_exception()));
        throw;
    }
}

QCoro::Task<> CallController::sendDtmf(QString digits)
{
    if (const std::optional<ActiveCall> current = state()) {
        std::shared_ptr<TelephonyEngine> engine = m_engine;
        co_await engine->sendDtmf(current->id, digits);
    }
}

QCoro::Task<> CallController::transfer(QString target, QString label)
{
    const std::optional<ActiveCall> current = state();
    if (!current) {
        co_return;
    }
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    const std::shared_ptr<bool> alive = m_alive;
    // Named before the engine is asked: the line may turn transferring before the request completes.
    m_transfers.insert(current->id, TransferAsked {label.isEmpty() ? target : label, false});
    try {
        co_await engine->blindTransfer(current->id, target);
    } catch (...) {
        // After a failure the entry is normally dropped. If the line is transferring anyway, its
        // label is still needed by followTransfers() and onTransferEnded().
        if (*alive && lineState(current->id) != CallState::transferring) {
            m_transfers.remove(current->id);
        }
        throw;
    }
}

QCoro::Task<> CallController::startConsult(QString target)
{
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<ActiveCall> current = state();
    // Becomes true only when this call put the line on hold and the latest list confirms it. It
    // decides whether the line is resumed later, so a line the user had already put on hold is
    // never taken off it here.
    bool heldHere = false;
    if (current && current->state != CallState::held) {
        try {
            co_await engine->setHold(current->id, true);
            heldHere = *alive && lineState(current->id) == CallState::held;
        } catch (...) {
            // The consultation goes on, audible to the first party.
            CrashReporter::logError(QStringLiteral("call"),
                QStringLiteral("hold de la línea original falló (consulta audible): ")
                    + describeException(std::current_exception()));
        }
    }
    // The ids present just before dialling; comparing with them afterwards is how the consultation
    // line is recognised, as no id is taken from dial().
    QStringList before;
    if (*alive) {
        for (const ActiveCall &line : std::as_const(m_lines)) {
            before.append(line.id);
        }
    }
    // The error is stored because C++ does not allow co_await inside a catch handler, and resuming
    // the first party has to be awaited. The same applies to resumeFailure below.
    std::exception_ptr failure;
    try {
        co_await engine->dial(target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CrashReporter::logError(
            QStringLiteral("call"), QStringLiteral("la consulta no se pudo marcar: ") + describeException(failure));
        // The first party does not stay stranded on hold by a consultation that never started.
        if (heldHere && *alive) {
            std::exception_ptr resumeFailure;
            try {
                co_await engine->setHold(current->id, false);
            } catch (...) {
                resumeFailure = std::current_exception();
            }
            if (resumeFailure) {
                CrashReporter::logException(QStringLiteral("call"), resumeFailure);
            }
        }
        // The caller gets the dial error; a failure to resume the first party is only logged and
        // does not hide it.
        std::rethrow_exception(failure);
    }
    // With {A} before and {A, C} now, this records A as held and C as the consultation for
    // watchConsultation(). Nothing is recorded when the new line is not in m_lines by the time
    // dial() completes.
    if (heldHere && *alive) {
        for (const ActiveCall &line : std::as_const(m_lines)) {
            if (!before.contains(line.id)) {
                m_consultation = Consultation {current->id, line.id};
                break;
            }
        }
    }
}

std::optional<std::pair<ActiveCall, ActiveCall>> CallController::currentAndOther() const
{
    if (m_lines.size() < 2) {
        return std::nullopt;
    }
    ActiveCall current = m_lines.last();
    for (const ActiveCall &line : m_lines) {
        if (line.id == m_currentLineId) {
            current = line;
            break;
        }
    }
    // The first line with another id, in list order: for [A, B, C] with C current, the pair is C
    // and A.
    for (const ActiveCall &line : m_lines) {
        if (line.id != current.id) {
            return std::make_pair(current, line);
        }
    }
    return std::nullopt;
}

QCoro::Task<> CallController::completeAttendedTransfer()
{
    const auto pair = currentAndOther();
    if (!pair) {
        co_return;
    }
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    const std::shared_ptr<bool> alive = m_alive;
    // The line handed over is the other one, the first party, so the entry is filed under its id.
    // The label comes from the current line, whose party receives the call: its name, or its
    // number when the name is empty.
    const QString transferred = pair->second.id;
    const QString label = pair->first.remoteName.isEmpty() ? pair->first.remoteNumber : pair->first.remoteName;
    m_transfers.insert(transferred, TransferAsked {label, true});
    try {
        co_await engine->attendedTransfer(transferred, pair->first.id);
    } catch (...) {
        if (*alive && lineState(transferred) != CallState::transferring) {
            m_transfers.remove(transferred);
        }
        throw;
    }
}

QCoro::Task<> CallController::swapLines()
{
    const auto pair = currentAndOther();
    if (!pair) {
        co_return;
    }
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    // Hold first, then resume, so the two parties are not live together; if the hold throws, the
    // other line stays held. From A confirmed and B held this ends with A held and B confirmed,
    // and onCalls() then makes B current.
    co_await engine->setHold(pair->first.id, true);
    co_await engine->setHold(pair->second.id, false);
}

QCoro::Task<> CallController::merge()
{
    if (!nativeEngine() || m_lines.size() < 2) {
        co_return;
    }
    // Set before the attempt. If a party has not answered yet, tryApplyConference() returns with
    // this still true and onCalls() tries again on later lists.
    m_conferencePending = true;
    QStringList described;
    for (const ActiveCall &line : std::as_const(m_lines)) {
        described.append(line.id + u':' + stateName(line.state));
    }
    CrashReporter::logInfo(
        QStringLiteral("conf"), QStringLiteral("conferencia PEDIDA (líneas=") + described.join(u',') + u')');
    co_await tryApplyConference();
}

QCoro::Task<> CallController::tryApplyConference()
{
    // Reached both from merge() and from every list while a request waits. m_conferenceApplying
    // stops a second merge() from starting another run while this one is suspended.
    if (!m_conferencePending || m_conferenceApplying || !nativeEngine() || m_lines.size() < 2) {
        co_return;
    }
    // Every line must be answered, not just the two to be joined. With A held and B still ringing
    // the request stays pending.
    for (const ActiveCall &line : std::as_const(m_lines)) {
        if (line.state != CallState::confirmed && line.state != CallState::held) {
            CrashReporter::logInfo(
                QStringLiteral("conf"), QStringLiteral("conferencia en espera: aún no contestan ambas"));
            co_return;
        }
    }
    // Both flags change before the first co_await, because resuming a line makes the engine
    // publish lists that come back through onCalls().
    m_conferenceApplying = true;
    m_conferencePending = false;
    CrashReporter::logInfo(QStringLiteral("conf"), QStringLiteral("APLICANDO conferencia (ambas contestadas)"));

    const std::shared_ptr<bool> alive = m_alive;
    // The first two lines are the ones joined. They are copied since m_lines can change during the
    // waits below.
    const ActiveCall a = m_lines.at(0);
    const ActiveCall b = m_lines.at(1);
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    auto *native = static_cast<PjsipTelephonyEngine *>(engine.get());
    try {
        bool resumed = false;
        // Both lines have to be live to be joined. With A held and B confirmed, A is resumed, 900
        // ms pass and then the two are merged; with both confirmed the merge is immediate.
        for (const ActiveCall &line : {a, b}) {
            if (line.state == CallState::held) {
                co_await engine->setHold(line.id, false);
                resumed = true;
            }
        }
        if (resumed) {
            co_await QCoro::sleepFor(kResumeSettle);
        }
        co_await native->mergeCalls(a.id, b.id);
        if (*alive) {
            m_container->set(conferenceActiveProvider, true);
        }
    } catch (...) {
        // Only the running mark is cleared. The request is not set again, so a failed merge is not
        // retried until merge() is called.
        if (*alive) {
            m_conferenceApplying = false;
        }
        throw;
    }
    if (*alive) {
        m_conferenceApplying = false;
    }
}

QCoro::Task<> CallController::toggleRecording()
{
    if (!state()) {
        co_return;
    }
    const std::optional<QString> extension = m_container->read(currentExtensionProvider);
    if (!extension || extension->isEmpty()) {
        throw AppFailure(FailureKind::extensionInactive, QStringLiteral("Sin extensión SIP para grabar."));
    }
    const QString number = *extension;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<RecordingRepository> repository = m_container->read(recordingRepositoryProvider);

    // The mark is shown before the repository answers. If the request fails it goes back: from
    // false to true, then start() throws and !started restores false.
    m_recording = !m_recording;
    const bool started = m_recording;
    if (const std::optional<ActiveCall> current = state()) {
        setState(current->copyWith(std::nullopt, started));
    }
    try {
        if (started) {
            co_await repository->start(number);
        } else {
            co_await repository->stop(number);
        }
    } catch (...) {
        if (*alive) {
            m_recording = !started;
            if (const std::optional<ActiveCall> current = state()) {
                setState(current->copyWith(std::nullopt, m_recording));
            }
        }
        throw;
    }
}

QCoro::Task<> CallController::dialNumber(QString target)
{
    // Stored before dialling, so redial() can repeat a number whose call failed.
    m_lastDialledTarget = target;
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    co_await engine->dial(target);
}

QCoro::Task<> CallController::dialContact(Contact contact)
{
    // The full number is preferred; the extension is used only when the contact has no number.
    const QString target = contact.number.isEmpty() ? contact.extension : contact.number;
    m_lastDialledTarget = target;
    std::shared_ptr<TelephonyEngine> engine = m_engine;
    co_await engine->dial(target);
}

QCoro::Task<> CallController::redial()
{
    if (!m_lastDialledTarget || m_lastDialledTarget->isEmpty()) {
        co_return;
    }
    const QString target = *m_lastDialledTarget;
    co_await dialNumber(target);
}

QString callRefusalText(const AppLocalizations &localizations, int sipStatus)
{
    // Statuses with the same meaning for the user share a text: 486 and 600 both mean busy, and
    // 404, 410 and 484 all point to the number. Any other status is passed into the general text.
    switch (sipStatus) {
    case 486:
    case 600:
        return localizations.callRefusedBusy();
    case 603:
        return localizations.callRefusedDeclined();
    case 404:
    case 410:
    case 484:
        return localizations.dialInvalidNumber();
    case 408:
    case 480:
        return localizations.callRefusedNoAnswer();
    default:
        return localizations.callRefusedOther(sipStatus);
    }
}

QString transferProgressText(const AppLocalizations &localizations, const TransferProgress &progress)
{
    // No outcome means the transfer is still under way, which is how followTransfers() publishes
    // it.
    if (!progress.outcome) {
        return localizations.callMsgTransferring(progress.label);
    }
    switch (*progress.outcome) {
    case TransferOutcome::transferred:
        return progress.attended ? localizations.callMsgAttendedDone()
                                 : localizations.callMsgTransferred(progress.label);
    case TransferOutcome::failed:
        return localizations.callFailTransfer();
    case TransferOutcome::unreported:
        return localizations.callMsgTransferUnreported();
    }
    // Every outcome returns above; this line only serves a value outside the enumeration.
    return {};
}

QString callActionErrorText(const AppLocalizations &localizations, const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to get at the type inside an exception_ptr. The pointer must not
        // be null.
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        const QString code = failure.message().value_or(QString());
        if (code == u"transfer_refused") {
            return localizations.callFailTransfer();
        }
        if (code == u"dtmf_refused") {
            return localizations.callFailDtmf();
        }
        if (code == u"merge_refused") {
            return localizations.callFailMerge();
        }
        if (code == u"hold_refused") {
            return localizations.callFailHoldOthers();
        }
        if (code == u"answer_refused") {
            return localizations.callFailAnswer();
        }
        // These are the dial codes, which a consultation can produce: the general sentence is
        // followed by the reason from dialErrorText().
        if (code == u"engine_not_ready" || code == u"not_registered" || code == u"invalid_number"
            || code == u"call_rejected") {
            return localizations.dialerCallFailed() + dialErrorText(localizations, error);
        }
    } catch (...) { }
    // Reached by errors of other types and by an AppFailure whose message is absent or not one of
    // the codes above, such as the missing extension in toggleRecording().
    return localizations.callFailOther(describeException(error));
}

QString dialErrorText(const AppLocalizations &localizations, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        const QString code = failure.message().value_or(QString());
        if (code == u"engine_not_ready") {
            return localizations.dialEngineNotReady();
        }
        if (code == u"not_registered") {
            return localizations.dialNotRegistered();
        }
        if (code == u"invalid_number") {
            return localizations.dialInvalidNumber();
        }
        if (code == u"call_rejected") {
            return localizations.dialCallRejected();
        }
    } catch (...) { }
    // As above, an unknown code or another type of error falls through to its own description.
    return describeException(error);
}

} // namespace tervanis
