#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The follow-me set-up of the user's extension and switching it on or off.
class ApiFollowMeRepository : public FollowMeRepository
{
public:
    explicit ApiFollowMeRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<std::optional<FollowMeConfig>> forExtension(QString extensionId) override;
    QCoro::Task<> setEnabled(QString id, bool enabled) override;

private:
    QCoro::Task<QList<FollowMeDestination>> destinations(QString id);

    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
