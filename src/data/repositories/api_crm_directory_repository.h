#pragma once

// The searchable CRM directory of the contacts section.

#include "domain/entities/crm_directory_contact.h"
#include "kit/reactive/reactive.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

class ApiCrmDirectoryRepository
{
public:
    explicit ApiCrmDirectoryRepository(std::shared_ptr<kit::HttpClient> client);

    // The first 50 contacts matching the trimmed query (all when it is blank).
    QCoro::Task<QList<CrmDirectoryContact>> list(QString query);
    QCoro::Task<> update(QString contactId, QJsonObject fields);
    QCoro::Task<> setFavorite(QString contactId, bool favorite);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiCrmDirectoryRepository>> crmDirectoryRepositoryProvider;
extern const kit::StateProvider<QString> crmDirectoryQueryProvider;
extern const kit::AutoDisposeFutureProvider<QList<CrmDirectoryContact>> crmDirectoryProvider;
extern const kit::StateProvider<std::optional<CrmDirectoryContact>> selectedCrmContactProvider;

} // namespace tervanis
