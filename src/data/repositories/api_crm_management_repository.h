#pragma once

// The conversation's CRM panel: the CRM contact behind a customer, its deals, tickets and activities, and
// their actions.

#include "domain/entities/crm_entities.h"
#include "kit/reactive/reactive.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The CRM contact found for a customer identifier: its id (none when unknown) and a name to show.
using CrmResolvedContact = std::pair<std::optional<QString>, QString>;

class ApiCrmManagementRepository
{
public:
    explicit ApiCrmManagementRepository(std::shared_ptr<kit::HttpClient> client);

    // By e-mail when the identifier holds "@", else by phone; a blank identifier asks nothing.
    QCoro::Task<CrmResolvedContact> resolveContact(QString identifier);
    QCoro::Task<CrmRelated> related(QString contactId);
    QCoro::Task<> createDeal(QString contactId, QString title, double value);
    QCoro::Task<> dealWon(QString dealId);
    QCoro::Task<> dealLost(QString dealId);
    QCoro::Task<> createTicket(QString channel, QString contactId, QString conversationId, QString description,
        QString priority, QString subject);
    QCoro::Task<> ticketAssign(QString ticketId, QString agentId);
    QCoro::Task<> ticketResolve(QString ticketId);
    QCoro::Task<> ticketClose(QString ticketId);
    QCoro::Task<> createActivity(QString body, QString contactId, QString subject, QString type);
    QCoro::Task<> activityComplete(QString activityId);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiCrmManagementRepository>> crmManagementRepositoryProvider;
extern const kit::AutoDisposeFutureProviderFamily<CrmResolvedContact, QString> crmContactProvider;
extern const kit::AutoDisposeFutureProviderFamily<CrmRelated, QString> crmRelatedProvider;

} // namespace tervanis
