#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// CRM look-ups around a call (card and brief by phone) and the creation of a contact and of a note.
class ApiCrmRepository final : public CrmRepository
{
public:
    explicit ApiCrmRepository(std::shared_ptr<kit::HttpClient> client);

    // None when no contact has the number (also when the server answers 404).
    QCoro::Task<std::optional<CrmCard>> lookupByPhone(QString phone) override;
    QCoro::Task<std::optional<CrmContactBrief>> briefByPhone(QString phone) override;
    QCoro::Task<QString> createContact(QString firstName, QString phone, QString lastName = {}) override;
    QCoro::Task<> createNote(QString contactId, QString content) override;

private:
    QCoro::Task<std::optional<QJsonObject>> contactByPhone(QString phone);

    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
