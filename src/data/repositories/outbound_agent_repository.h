#pragma once

// The agent's side of outbound dialling campaigns: campaigns, the campaign session, the connected contact,
// scripts and outcomes; and the providers of the outbound views, among them the polled session.

#include "domain/entities/outbound.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

class ApiOutboundAgentRepository
{
public:
    explicit ApiOutboundAgentRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<OutboundCampaign>> campaigns();
    QCoro::Task<> login(QString campaignId);
    QCoro::Task<> logout(QString campaignId);
    QCoro::Task<> pause(QString campaignId);
    QCoro::Task<> ready(QString campaignId);
    // None when the server has no session (404 or an empty record).
    QCoro::Task<std::optional<OutboundSession>> session(QString campaignId, QString agentId);
    QCoro::Task<std::optional<CampaignContact>> contact(QString contactId);
    // Default script first, then by display order.
    QCoro::Task<QList<CampaignScript>> scripts(QString campaignId);
    // Targets the attempt when attemptId is set, else the contact; with neither it throws std::invalid_argument.
    QCoro::Task<> setDisposition(QString attemptId, QString code, QString contactId);
    QCoro::Task<> addToDnc(QString phoneNumber, QString reason = {});
    // transferType: "blind" or "attended".
    QCoro::Task<> transferCall(QString callId, QString campaignId, QString destination, QString transferType);
    // By display order.
    QCoro::Task<QList<outbound::Disposition>> dispositions();

private:
    QCoro::Task<> postSessionAction(QString campaignId, const char *action);

    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiOutboundAgentRepository>> outboundAgentRepositoryProvider;
extern const kit::AutoDisposeFutureProvider<QList<OutboundCampaign>> outboundCampaignsProvider;
// The campaign the agent joined; set after a successful login, cleared after logout and on a change of user.
extern const kit::StateProvider<std::optional<QString>> activeCampaignProvider;
// The signed-in user's id (empty without a session), as the agent id of the campaign session.
extern const kit::Provider<QString> outboundAgentIdProvider;
// Time between the end of one session poll and the start of the next (4 s; tests shorten it).
extern const kit::Provider<std::chrono::milliseconds> outboundPollPeriodProvider;
extern const kit::AutoDisposeStreamProvider<std::optional<OutboundSession>> outboundSessionProvider;
extern const kit::AutoDisposeFutureProviderFamily<std::optional<CampaignContact>, QString> campaignContactProvider;
extern const kit::AutoDisposeFutureProviderFamily<QList<CampaignScript>, QString> campaignScriptsProvider;
extern const kit::AutoDisposeFutureProvider<QList<outbound::Disposition>> campaignDispositionsProvider;

} // namespace tervanis
