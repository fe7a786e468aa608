/*
 * Runs a screen share as a state machine that serves both ends. requestShare sends a request and
 * starts a timer; the other end's onEvent shows it as incoming, and acceptIncoming joins the room
 * and starts capture before it sends the acceptance, on which joinAsViewer connects the requesting
 * end. Phase changes go through publish, which also remembers the room so that disposal can leave
 * it. A wait can outlast the controller or the phase it began in, so the coroutines test
 * lifetime() before they touch members again.
 */
#include "services/screenshare/screen_share_controller.h"

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "data/repositories/api_screen_share_repository.h"
#include "domain/entities/json_read.h"
#include "kit/async/fire_and_forget.h"
#include "kit/sfu/room_factory.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/session/auth_controller.h"

#include <QDateTime>

#include <algorithm>
#include <QJsonObject>
#include <QTimer>

namespace tervanis {

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kSsRequest = u"screenshare.request"_s;
const QString kSsAccepted = u"screenshare.accepted"_s;
const QString kSsDeclined = u"screenshare.declined"_s;
const QString kSsEnd = u"screenshare.end"_s;

// The media server is trusted as the rest of the platform is.
kit::sfu::RoomOptions shareRoomOptions()
{
    kit::sfu::RoomOptions options;
    options.extraCaFile = AppEnv::settings().extraCaFile;
    return options;
}

// The room name is not part of the handshake: each end builds it from the session id, so ss-5-9
// gives support-ss-5-9 on both. A prefix changed on one end only would put them in different
// rooms.
QString shareRoomName(const QString &sessionId)
{
    return u"support-"_s + sessionId;
}

// Leaving a room never fails towards the caller.
QCoro::Task<> leaveShareRoom(std::shared_ptr<kit::sfu::Room> room)
{
    // Callers also come here when the join failed before a room was made.
    if (!room) {
        co_return;
    }
    try {
        co_await room->disconnect();
    } catch (...) {
    }
    // A block of its own, so that a failed disconnect does not skip the dispose.
    try {
        co_await room->dispose();
    } catch (...) {
    }
}

QString shareOwnUserId(const std::optional<Session> &session)
{
    return session ? session->userId : QString();
}

} // namespace

// Starts from a default state, so going idle also drops the session id, the room and the incoming
// request.
ScreenShareState ScreenShareState::idle(std::optional<QString> error)
{
    ScreenShareState state;
    state.error = std::move(error);
    return state;
}

const kit::Provider<kit::sfu::RoomFactory> sfuRoomFactoryProvider {"sfuRoomFactoryProvider", [](kit::Ref &) {
                                                                        return kit::sfu::defaultRoomFactory();
                                                                    }};

ScreenShareController::ScreenShareController(std::chrono::milliseconds requestTimeout)
    : m_requestTimeout(requestTimeout)
{ }

ScreenShareController::~ScreenShareController()
{
    // The timer has no parent to delete it. The pointer is still null if no request was made,
    // which delete accepts.
    delete m_requestTimer;
}

ScreenShareState ScreenShareController::build(kit::Ref &ref)
{
    m_container = &ref.container();
    // Read here and followed by a listener instead of watched: a watch would run build again for
    // each new service, including after a token refresh, and put a running share back to idle.
    listenTo(ref.read(realtimeServiceProvider));
    ref.listen(realtimeServiceProvider,
        [this](const std::shared_ptr<RealtimeService> &, const std::shared_ptr<RealtimeService> &next) {
            listenTo(next);
        });
    // Sign-out drops the access token before the session, while the channel can still tell the other side.
    ref.listen(accessTokenProvider, [this](const std::optional<QString> &, const std::optional<QString> &next) {
        if (!next || next->isEmpty()) {
            endForSignOut();
        }
    });
    // Compares user ids and not whole sessions, because a token refresh also brings a new session
    // value and must not end the share.
    ref.listen(sessionProvider, [this](const std::optional<Session> &previous, const std::optional<Session> &next) {
        if (shareOwnUserId(previous) != shareOwnUserId(next)) {
            endForSignOut();
        }
    });
    ref.onDispose([this] {
        listenTo(nullptr);
        cancelRequestTimer();
        // The coroutine holds the room through its own shared pointer, so it can finish leaving
        // after the controller is gone.
        if (m_liveRoom) {
            kit::fireAndForget(leaveShareRoom(std::exchange(m_liveRoom, nullptr)));
        }
    });
    return ScreenShareState::idle();
}

void ScreenShareController::listenTo(std::shared_ptr<RealtimeService> service)
{
    m_subscription.reset();
    m_service = std::move(service);
    if (!m_service) {
        return;
    }
    auto subscription = std::make_shared<RealtimeEventStream::Subscription>(
        m_service->events().listen([this](const RealtimeEvent &event) {
            try {
                onEvent(event);
            } catch (...) {
                CrashReporter::logException(u"screenShare"_s, std::current_exception());
            }
        }));
    m_subscription = subscription;
}

// Before build has run there is no container, and while signed out there is no service; in both
// cases the message is dropped without an error.
void ScreenShareController::send(const QString &type, const QJsonObject &payload)
{
    if (!m_container) {
        return;
    }
    if (const auto service = m_container->read(realtimeServiceProvider)) {
        service->send(type, payload);
    }
}

std::shared_ptr<ApiScreenShareRepository> ScreenShareController::repo()
{
    return m_container->read(screenShareRepositoryProvider);
}

QString ScreenShareController::newSessionId() const
{
    // At least one more than the last value, so ids also stay distinct when the clock steps back.
    // Two calls at 1000 ms give 1000000 and 1000001.
    const qint64 micros = std::max(QDateTime::currentMSecsSinceEpoch() * 1000, m_lastSessionMicros + 1);
    m_lastSessionMicros = micros;
    // The controller's address stands for its identity: fixed for its lifetime.
    const auto identity = quint64(reinterpret_cast<quintptr>(this) & 0x3fffffff);
    return u"ss-%1-%2"_s.arg(micros).arg(identity);
}

void ScreenShareController::publish(ScreenShareState next)
{
    // Has to come before the move on the next line, which empties next.room.
    m_liveRoom = next.room; // read at disposal, when the state may no longer be read
    setState(std::move(next));
}

void ScreenShareController::cancelRequestTimer()
{
    if (m_requestTimer) {
        m_requestTimer->stop();
    }
}

// Publishes the requesting phase before it sends, because onEvent ignores an answer that finds
// another phase or session id. Nothing is awaited: the task is done once the request is out and
// the timer runs, not when the agent answers.
QCoro::Task<> ScreenShareController::requestShare(QString agentId, QString agentName)
{
    const std::optional<Session> session = m_container->read(sessionProvider);
    const QString sessionId = newSessionId();
    ScreenShareState next;
    next.phase = SsPhase::requesting;
    next.sessionId = sessionId;
    next.roomName = shareRoomName(sessionId);
    publish(next);
    send(kSsRequest,
        QJsonObject {{"session_id", sessionId}, {"supervisor_id", session ? session->userId : QString()},
            {"supervisor_name", session ? session->fullName : QString()}, {"agent_id", agentId},
            {"agent_name", agentName}, {"reason", "supervision"}});
    // One timer serves successive requests, and starting it again replaces the deadline, so an
    // earlier request cannot cut a later one short.
    if (!m_requestTimer) {
        m_requestTimer = new QTimer();
        m_requestTimer->setSingleShot(true);
        QObject::connect(m_requestTimer, &QTimer::timeout, m_requestTimer, [this] {
            if (state().phase == SsPhase::requesting) {
                publish(ScreenShareState::idle());
            }
        });
    }
    m_requestTimer->start(m_requestTimeout);
    co_return;
}

void ScreenShareController::onEvent(const RealtimeEvent &event)
{
    const ScreenShareState &current = state();
    const QString sessionId = json::text(event.payload, "session_id"_L1);
    if (event.type == kSsRequest) {
        const QString ownId = shareOwnUserId(m_container->read(sessionProvider));
        // The test for an empty own id is needed because, with nobody signed in, a request without
        // an agent_id would otherwise match.
        if (ownId.isEmpty() || json::text(event.payload, "agent_id"_L1) != ownId || sessionId.isEmpty()) {
            return;
        }
        // A share in progress is kept; the new request is refused rather than silently dropping the room.
        if (current.phase == SsPhase::sharing || current.phase == SsPhase::viewing) {
            return;
        }
        // A request that arrives while another one waits takes its place; an accept already
        // running for the earlier one then fails its stillWanted test.
        ScreenShareState next;
        next.phase = SsPhase::incoming;
        next.sessionId = sessionId;
        next.roomName = shareRoomName(sessionId);
        next.incoming = IncomingReq {sessionId, json::text(event.payload, "supervisor_name"_L1)};
        publish(next);
        return;
    }
    // An answer counts only while this end is requesting under the same session id, so a late
    // reply to an earlier request is ignored.
    if (event.type == kSsAccepted) {
        if (current.phase == SsPhase::requesting && sessionId == current.sessionId) {
            // The phase stays at requesting until the room is connected, so a timer left running
            // could drop the state to idle in the middle of the join.
            cancelRequestTimer();
            kit::fireAndForget(joinAsViewer(sessionId));
        }
        return;
    }
    if (event.type == kSsDeclined) {
        if (current.phase == SsPhase::requesting && sessionId == current.sessionId) {
            cancelRequestTimer();
            publish(ScreenShareState::idle(u"ss_declined"_s));
        }
        return;
    }
    if (event.type == kSsEnd) {
        if (current.phase == SsPhase::viewing || current.phase == SsPhase::sharing) {
            // The task runs as soon as it is called, up to its first suspension, so teardownRoom
            // has taken the room from the state before the next line publishes idle.
            kit::fireAndForget(teardownRoom());
            publish(ScreenShareState::idle());
        }
    }
}

// Waits twice, first for the address and token, then for the connection. After the first wait only
// the lifetime matters; after the second the phase and session id must still match, or the new
// room is left and nothing is published.
QCoro::Task<> ScreenShareController::joinAsViewer(QString sessionId)
{
    const QString roomName = state().roomName;
    // The controller goes with its container (sign-out of the application, a test's end) while this waits.
    const std::weak_ptr<const void> alive = lifetime();
    std::shared_ptr<kit::sfu::Room> room;
    // A later stop or request while this one connects takes the state; the room made here is then left.
    const auto stillWanted = [this, alive, sessionId] {
        return !alive.expired() && state().phase == SsPhase::requesting && state().sessionId == sessionId;
    };
    try {
        auto joining = repo()->join(roomName);
        const ScreenShareJoin join = co_await std::move(joining);
        if (alive.expired()) {
            co_return;
        }
        room = m_container->read(sfuRoomFactoryProvider)(shareRoomOptions());
        co_await room->connect(join.wsUrl, join.token);
        if (!stillWanted()) {
            co_await leaveShareRoom(room);
            co_return;
        }
        ScreenShareState next;
        next.phase = SsPhase::viewing;
        next.sessionId = sessionId;
        next.roomName = roomName;
        next.room = room;
        publish(next);
        co_return;
    } catch (...) {
    }
    // Reached only after an exception; room is still null if the join call itself failed. The
    // error is shown only while this attempt owns the state, so it cannot overwrite a newer
    // request.
    co_await leaveShareRoom(room);
    if (stillWanted()) {
        publish(ScreenShareState::idle(u"ss_error"_s));
    }
}

// The acceptance goes out only once the local participant reports a running screen share, so the
// viewer is not called into a room with nothing to see. A failed join, connection or capture
// becomes a decline with the reason capture_failed and the ss_error state.
QCoro::Task<> ScreenShareController::acceptIncoming()
{
    const std::optional<IncomingReq> request = state().incoming;
    if (!request) {
        co_return;
    }
    // Two quick accepts of one request see the same phase and the same request; the counter is
    // what tells them apart, and only the later one stays wanted.
    const quint64 run = ++m_acceptRun;
    const QString sessionId = request->sessionId;
    const QString roomName = shareRoomName(sessionId);
    // The controller goes with its container (sign-out of the application, a test's end) while this waits.
    const std::weak_ptr<const void> alive = lifetime();
    const auto stillWanted = [this, alive, run, request] {
        return !alive.expired() && m_acceptRun == run && state().phase == SsPhase::incoming
            && state().incoming == request;
    };
    try {
        auto creating = repo()->createRoom(roomName);
        co_await std::move(creating);
    } catch (...) {
        // The room may already exist; the join decides.
    }
    if (alive.expired()) {
        co_return;
    }
    std::shared_ptr<kit::sfu::Room> room;
    bool published = false;
    try {
        auto joining = repo()->join(roomName);
        const ScreenShareJoin join = co_await std::move(joining);
        if (alive.expired()) {
            co_return;
        }
        room = m_container->read(sfuRoomFactoryProvider)(shareRoomOptions());
        co_await room->connect(join.wsUrl, join.token);
        co_await room->setScreenShareEnabled(true);
        // A call that returned is not enough: capture counts as started only if the local
        // participant exists and reports it.
        const std::optional<kit::sfu::Participant> local = room->localParticipant();
        published = local && local->isScreenShareEnabled();
    } catch (...) {
        published = false;
    }
    if (!stillWanted()) {
        // Answered otherwise meanwhile (a newer request, sign-out): nothing of this run may start sharing.
        co_await leaveShareRoom(room);
        co_return;
    }
    if (published) {
        send(kSsAccepted, QJsonObject {{"session_id", sessionId}});
        ScreenShareState next;
        next.phase = SsPhase::sharing;
        next.sessionId = sessionId;
        next.roomName = roomName;
        next.room = room;
        publish(next);
        co_return;
    }
    co_await leaveShareRoom(room);
    // Leaving was another wait, so the lifetime is tested again before send reads m_container.
    if (alive.expired()) {
        co_return;
    }
    send(kSsDeclined, QJsonObject {{"session_id", sessionId}, {"reason", "capture_failed"}});
    if (stillWanted()) {
        publish(ScreenShareState::idle(u"ss_error"_s));
    }
}

void ScreenShareController::declineIncoming()
{
    const std::optional<IncomingReq> request = state().incoming;
    // Makes an accept that is still connecting leave its room instead of announcing a share.
    ++m_acceptRun;
    send(kSsDeclined, QJsonObject {{"session_id", request ? request->sessionId : QString()}, {"reason", "declined"}});
    publish(ScreenShareState::idle());
}

// The counter is raised and the timer stopped before the wait, so neither an accept in flight nor
// the time-out can act while the room is being left. The session id is copied first because the
// state may change during that wait.
QCoro::Task<> ScreenShareController::stop()
{
    const QString sessionId = state().sessionId;
    ++m_acceptRun;
    cancelRequestTimer();
    const std::weak_ptr<const void> alive = lifetime();
    co_await teardownRoom();
    if (alive.expired()) {
        co_return; // the disposal left the room and closed the channel
    }
    send(kSsEnd, QJsonObject {{"session_id", sessionId}});
    publish(ScreenShareState::idle());
}

// Does not touch the state; the callers publish idle themselves.
QCoro::Task<> ScreenShareController::teardownRoom()
{
    std::shared_ptr<kit::sfu::Room> room = state().room;
    co_await leaveShareRoom(std::move(room));
}

void ScreenShareController::endForSignOut()
{
    // The share belonged to the user who is leaving: it ends, and its peer is told while the channel is open.
    const ScreenShareState current = state();
    // One sign-out can call this twice, for the lost token and for the lost session; the second
    // call finds idle and stops here.
    if (current.phase == SsPhase::idle) {
        return;
    }
    ++m_acceptRun;
    cancelRequestTimer();
    if (current.phase == SsPhase::sharing || current.phase == SsPhase::viewing) {
        // Uses the service already followed, not send(), which reads the provider again and could
        // find another service or none once the session has changed.
        if (m_service) {
            m_service->send(kSsEnd, QJsonObject {{"session_id", current.sessionId}});
        }
        kit::fireAndForget(leaveShareRoom(current.room));
    }
    publish(ScreenShareState::idle());
}

const kit::NotifierProvider<ScreenShareController> screenShareControllerProvider {"screenShareControllerProvider"};

} // namespace tervanis
