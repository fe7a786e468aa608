#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The user's call history from the PBX's call records.
class ApiRecentsRepository final : public RecentsRepository
{
public:
    static constexpr int limit = 50;

    explicit ApiRecentsRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<RecentCall>> listRecents(QString extensionId) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
