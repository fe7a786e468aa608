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

// Conversations of WhatsApp numbers linked as web sessions: the thread since the hand-off, and replying.
class ApiWhatsappChannelRepository
{
public:
    explicit ApiWhatsappChannelRepository(std::shared_ptr<kit::HttpClient> client);

    // Newest first.
    QCoro::Task<QList<ChannelMsg>> messages(AgentConversation conversation);
    QCoro::Task<> sendText(AgentConversation conversation, QString text);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiWhatsappChannelRepository>> whatsappChannelRepositoryProvider;
// How often an open channel panel fetches its thread again (12 s); tests shorten it.
extern const kit::Provider<std::chrono::milliseconds> whatsappChannelPollPeriodProvider;
// Polled every whatsappChannelPollPeriodProvider period while watched.
extern const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById>
    whatsappChannelMessagesProvider;

} // namespace tervanis
