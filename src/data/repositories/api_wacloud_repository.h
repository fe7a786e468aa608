#pragma once

#include "domain/entities/channel_msg.h"
#include "domain/entities/conversation.h"
#include "domain/entities/wacloud_channel.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// WhatsApp Cloud conversations: the thread, sending text, plain templates and files, and an account's
// templates for the conversation's template picker.
class ApiWaCloudRepository
{
public:
    explicit ApiWaCloudRepository(std::shared_ptr<kit::HttpClient> client);

    // Every status, in the server's order.
    QCoro::Task<QList<WaCloudTemplate>> templates(QString accountId);
    // Newest first.
    QCoro::Task<QList<ChannelMsg>> messages(AgentConversation conversation);
    QCoro::Task<> sendText(AgentConversation conversation, QString text);
    // Always carries the language, never components.
    QCoro::Task<> sendTemplate(QString accountId, QString language, QString templateName, QString to);
    // Images go as images, anything else as a document; an upload without a URL fails with "upload failed".
    QCoro::Task<> sendAttachment(AgentConversation conversation, QString caption, QString fileName, QString filePath);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiWaCloudRepository>> waCloudRepositoryProvider;
// Keyed by account id.
extern const kit::AutoDisposeFutureProviderFamily<QList<WaCloudTemplate>, QString> waCloudTemplatesProvider;
// How often an open channel panel fetches its thread again (10 s); tests shorten it.
extern const kit::Provider<std::chrono::milliseconds> waCloudPollPeriodProvider;
// Polled every waCloudPollPeriodProvider period while watched.
extern const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById>
    waCloudMessagesProvider;

} // namespace tervanis
