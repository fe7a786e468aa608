#pragma once

// Rooms in which a supervisor views an agent's screen: create one, and get a media-server token for it.

#include "kit/reactive/reactive.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

struct ScreenShareJoin
{
    QString token;
    QString wsUrl;
};

class ApiScreenShareRepository
{
public:
    explicit ApiScreenShareRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<> createRoom(QString roomName);
    QCoro::Task<ScreenShareJoin> join(QString roomName);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiScreenShareRepository>> screenShareRepositoryProvider;

} // namespace tervanis
