#pragma once

#include "domain/entities/channel_msg.h"
#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Messenger and Instagram conversations through the Meta back-end. The key is the conversation's origin id,
// else its id.
class ApiMetaRepository
{
public:
    explicit ApiMetaRepository(std::shared_ptr<kit::HttpClient> client);

    // Newest first.
    QCoro::Task<QList<ChannelMsg>> messages(QString conversationKey);
    QCoro::Task<> sendText(QString conversationKey, QString text);
    // Uploads the file first; an upload without a URL fails with "upload failed" and sends nothing.
    QCoro::Task<> sendAttachment(QString conversationKey, QString fileName, QString filePath);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiMetaRepository>> metaRepositoryProvider;
// How often an open channel panel fetches its thread again (15 s); tests shorten it.
extern const kit::Provider<std::chrono::milliseconds> metaPollPeriodProvider;
// Polled every metaPollPeriodProvider period while watched.
extern const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById>
    metaMessagesProvider;

} // namespace tervanis
