#pragma once

// The supervisor's REST operations (live lists, actions on agents and conversations, reports) and the
// providers the supervisor views read them through.

#include "domain/entities/supervisor.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

class ApiSupervisorRepository
{
public:
    explicit ApiSupervisorRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<SupActiveCall>> activeCalls();
    QCoro::Task<QList<SupAgent>> agents();
    QCoro::Task<SupDashboard> dashboard();
    QCoro::Task<> forceLogout(QString agentId, QString reason = {});
    QCoro::Task<> forceReady(QString agentId);
    // type: "info", "warning" or "urgent".
    QCoro::Task<> broadcast(QString message, QStringList agentIds, QString type = QStringLiteral("info"));
    QCoro::Task<> reassign(QString conversationId, QString toAgentId);
    // mode: "monitor", "whisper" or "barge".
    QCoro::Task<> startSpy(QString conversationId, QString mode, QString supervisorExtension);
    QCoro::Task<> stopSpy(QString conversationId);
    // date: the local day as yyyy-MM-dd.
    QCoro::Task<QList<AbandonmentHour>> abandonment(QString date);
    QCoro::Task<SlaReport> slaReport();

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiSupervisorRepository>> supervisorRepositoryProvider;
// Time between the end of one fetch of a live list and the start of the next (6 s; tests shorten it).
extern const kit::Provider<std::chrono::milliseconds> supervisorPollPeriodProvider;
extern const kit::AutoDisposeStreamProvider<QList<SupActiveCall>> supervisorCallsProvider;
extern const kit::AutoDisposeStreamProvider<QList<SupAgent>> supervisorAgentsProvider;
extern const kit::AutoDisposeStreamProvider<SupDashboard> supervisorDashboardProvider;
extern const kit::AutoDisposeFutureProviderFamily<QList<AbandonmentHour>, QString> supervisorAbandonmentProvider;
extern const kit::AutoDisposeFutureProvider<SlaReport> supervisorSlaProvider;

} // namespace tervanis
