#pragma once

#include "domain/entities/ai_assistant.h"
#include "domain/entities/canned_response.h"
#include "domain/entities/conversation.h"
#include "domain/entities/conversation_tag.h"
#include "domain/entities/customer.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace tervanis {

// The agent's own conversations, the unassigned queue, and the inbox that merges them.
extern const kit::FutureProvider<QList<AgentConversation>> conversationsProvider;
// Never fails: a failed queue request reads as an empty queue so the inbox still shows the agent's own.
extern const kit::FutureProvider<QList<AgentConversation>> waitingQueueProvider;
extern const kit::FutureProvider<QList<AgentConversation>> inboxProvider;

extern const kit::FutureProvider<QList<ConvTag>> tagDefinitionsProvider;
extern const kit::AutoDisposeFutureProviderFamily<QList<ConvTag>, QString> conversationTagsProvider;
extern const kit::FutureProvider<QList<CannedResponse>> cannedResponsesProvider;
extern const kit::FutureProvider<QList<TransferTeam>> transferTeamsProvider;
extern const kit::FutureProvider<QList<TransferAgent>> transferAgentsProvider;
extern const kit::FutureProviderFamily<CustomerCard, AgentConversation, kit::KeyById> conversationCustomerProvider;
extern const kit::FutureProviderFamily<QList<CustomerInteraction>, QString> conversationInteractionsProvider;
extern const kit::AutoDisposeFutureProviderFamily<AiInsights, AgentConversation, kit::KeyById>
    conversationAiInsightsProvider;
extern const kit::AutoDisposeFutureProviderFamily<std::optional<AiTransferSummary>, QString>
    conversationTransferSummaryProvider;

// Polling periods, overridable so tests can run the pollers quickly.
extern const kit::Provider<std::chrono::milliseconds> chatInboxPollPeriodProvider; // 20 s
extern const kit::Provider<std::chrono::milliseconds> conversationMessagesPollPeriodProvider; // 4 s

// Keeps the inbox fresh while watched: 0 at once, then every period refreshes the two inbox sources and
// counts the refreshes.
extern const kit::AutoDisposeStreamProvider<qint64> chatInboxPollerProvider;
// An open conversation's messages, newest first, fetched at once and again a period after each fetch ends.
extern const kit::AutoDisposeStreamProviderFamily<QList<ConvMessage>, QString> conversationMessagesProvider;

// Delivery statuses pushed by the realtime channel: conversation id -> message id -> "sent"/"delivered"/"read".
using MessageStatusMap = QMap<QString, QMap<QString, QString>>;

class MessageStatusOverrides : public kit::Notifier<MessageStatusMap>
{
public:
    MessageStatusMap build(kit::Ref &ref) override;
    // Ignores empty ids; any status other than "delivered" or "read" is stored as "sent"; the latest wins.
    void set(const QString &conversationId, const QString &messageId, const QString &status);
};

extern const kit::NotifierProvider<MessageStatusOverrides> messageStatusOverridesProvider;

// The agent's conversations in the server's order, then the unassigned waiting ones not already among them.
QList<AgentConversation> mergeInbox(const QList<AgentConversation> &mine, const QList<AgentConversation> &waiting);

} // namespace tervanis
