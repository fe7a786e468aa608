#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The REST client of the agents' own chat: rooms, messages, read marks, sending, and the tenant's user
// directory with its fallbacks for accounts that may not list users.
class ApiInternalChatRepository : public InternalChatRepository
{
public:
    explicit ApiInternalChatRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<ChatRoom>> rooms() override;
    QCoro::Task<QList<ConvMessage>> messages(QString roomId, QString myUserId) override;
    QCoro::Task<> send(QString roomId, QString content) override;
    QCoro::Task<> sendMedia(QString roomId, QString mediaUrl, QString type, QString content) override;
    QCoro::Task<QString> uploadFile(QString path, QString name) override;
    QCoro::Task<> markRead(QString roomId) override;
    QCoro::Task<QString> createDm(QString targetUserId) override;
    QCoro::Task<QString> createGroup(QString name, QStringList memberIds) override;
    QCoro::Task<QList<ChatUser>> users() override;
    QCoro::Task<std::optional<ChatUser>> userById(QString userId) override;

    // At most this many pages of "/users" are read.
    static constexpr int maxUserPages = 20;

private:
    QCoro::Task<QList<ChatUser>> usersPaged();
    QCoro::Task<QList<ChatUser>> usersFromExtensions();
    QCoro::Task<QList<ChatUser>> usersFromAgents();

    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
