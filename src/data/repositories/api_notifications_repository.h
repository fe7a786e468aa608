#pragma once

#include "domain/contracts/repositories.h"
#include "domain/entities/app_notification.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The user's in-app notifications over REST.
class ApiNotificationsRepository : public NotificationsRepository
{
public:
    explicit ApiNotificationsRepository(std::shared_ptr<kit::HttpClient> client);

    // The latest 50, in the server's order.
    QCoro::Task<QList<AppNotification>> list() override;
    QCoro::Task<> markRead(QString id) override;
    QCoro::Task<> markAllRead() override;
    QCoro::Task<> remove(QString id) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
