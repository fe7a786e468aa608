#pragma once

// Both ends of a supervisor viewing an agent's screen: the handshake over the realtime channel, the request
// time-out, and the media room of the share.

#include "kit/reactive/reactive.h"
#include "kit/sfu/room.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace tervanis {

class RealtimeService;
class ApiScreenShareRepository;
struct RealtimeEvent;

enum class SsPhase { idle, requesting, incoming, sharing, viewing };

struct IncomingReq
{
    QString sessionId;
    QString supervisorName; // plain text from the request, empty when it carried none

    bool operator==(const IncomingReq &) const = default;
};

struct ScreenShareState
{
    SsPhase phase = SsPhase::idle;
    QString sessionId;
    QString roomName;
    std::shared_ptr<kit::sfu::Room> room; // sharing and viewing only
    std::optional<IncomingReq> incoming; // incoming only
    std::optional<QString> error; // "ss_declined" or "ss_error", idle only

    bool operator==(const ScreenShareState &) const = default;

    static ScreenShareState idle(std::optional<QString> error = std::nullopt);
};

// Creates the room objects of shares; the application's media client unless overridden.
extern const kit::Provider<kit::sfu::RoomFactory> sfuRoomFactoryProvider;

class ScreenShareController : public kit::Notifier<ScreenShareState>
{
public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout {30000};

    explicit ScreenShareController(std::chrono::milliseconds requestTimeout = defaultRequestTimeout);
    ~ScreenShareController() override;

    ScreenShareState build(kit::Ref &ref) override;

    // Supervisor end.
    QCoro::Task<> requestShare(QString agentId, QString agentName);
    // Agent end: the consent card's Share and Decline.
    QCoro::Task<> acceptIncoming();
    void declineIncoming();
    // Either end: Cancel, close, Stop.
    QCoro::Task<> stop();

private:
    void listenTo(std::shared_ptr<RealtimeService> service);
    void onEvent(const RealtimeEvent &event);
    void endForSignOut();
    QCoro::Task<> joinAsViewer(QString sessionId);
    QCoro::Task<> teardownRoom();
    QString newSessionId() const;
    void send(const QString &type, const class QJsonObject &payload);
    std::shared_ptr<ApiScreenShareRepository> repo();
    void cancelRequestTimer();
    void publish(ScreenShareState next);

    std::chrono::milliseconds m_requestTimeout;
    std::shared_ptr<kit::sfu::Room> m_liveRoom; // the room of the current state
    std::shared_ptr<RealtimeService> m_service; // the service whose events are followed
    std::shared_ptr<void> m_subscription;
    QTimer *m_requestTimer = nullptr;
    kit::ProviderContainer *m_container = nullptr;
    // The last session id's time: ids made within one millisecond still differ.
    mutable qint64 m_lastSessionMicros = 0;
    quint64 m_acceptRun = 0; // the accept in flight; a later stop or request supersedes it
};

extern const kit::NotifierProvider<ScreenShareController> screenShareControllerProvider;

} // namespace tervanis
