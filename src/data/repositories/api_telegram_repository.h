#pragma once

#include "domain/entities/channel_msg.h"
#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QJsonValue>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Telegram bot conversations: the thread and sending text, locations and files.
class ApiTelegramRepository
{
public:
    explicit ApiTelegramRepository(std::shared_ptr<kit::HttpClient> client);

    // Newest first.
    QCoro::Task<QList<ChannelMsg>> messages(QString conversationKey);
    QCoro::Task<> sendText(QString botId, QString chatId, QString text);
    QCoro::Task<> sendLocation(QString chatId, double latitude, double longitude);
    // Images go as photos, anything else as a document; an upload without a URL fails with "upload failed".
    QCoro::Task<> sendAttachment(QString botId, QString caption, QString chatId, QString fileName, QString filePath);

    // A decimal 64-bit integer goes as a JSON number, anything else as the text.
    static QJsonValue chatIdValue(const QString &chatId);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiTelegramRepository>> telegramRepositoryProvider;
// How often an open channel panel fetches its thread again (12 s); tests shorten it.
extern const kit::Provider<std::chrono::milliseconds> telegramPollPeriodProvider;
// Polled every telegramPollPeriodProvider period while watched.
extern const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById>
    telegramMessagesProvider;

} // namespace tervanis
