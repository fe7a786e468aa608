#pragma once

#include "domain/entities/customer_document.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The documents stored for a customer, identified by a contact key (a phone number or an e-mail address).
class ApiDocumentsRepository
{
public:
    explicit ApiDocumentsRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<CustomerDocument>> list(QString contactKey);
    // Stores the file, then records it for the customer under its storage id.
    QCoro::Task<> upload(QString contactKey, QString name, qint64 size, QString path);
    // A URL to open a stored file, "" when none came back.
    QCoro::Task<QString> signedUrl(QString fileId);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiDocumentsRepository>> documentsRepositoryProvider;
// Keyed by contact key.
extern const kit::AutoDisposeFutureProviderFamily<QList<CustomerDocument>, QString> customerDocumentsProvider;

} // namespace tervanis
