#pragma once

#include "domain/contracts/wrapup_repository.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The wrap-up disposition catalogue, filing a disposition on a call record, CRM notes and the newest call record.
class ApiWrapUpRepository final : public WrapUpRepository
{
public:
    explicit ApiWrapUpRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<wrapup::Disposition>> dispositions() override;
    QCoro::Task<> applyDisposition(QString callId, QString disposition, QString notes = {}) override;
    QCoro::Task<> addNote(QString contactId, QString content) override;
    // The id of the extension's newest call record; a body that is not a JSON object is an AppFailure (unknown).
    QCoro::Task<std::optional<QString>> latestCdrId(QString extensionId) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
