#pragma once

#include "domain/entities/channel_msg.h"
#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

// One page of past conversations and the number matching over all pages.
struct HistoryPage
{
    QList<AgentConversation> items;
    qint64 total = 0;

    friend bool operator==(const HistoryPage &a, const HistoryPage &b) = default;
};

// Searches the contact centre's past conversations of every channel and reads one past thread.
class ApiConversationHistoryRepository
{
public:
    explicit ApiConversationHistoryRepository(std::shared_ptr<kit::HttpClient> client);

    // Empty texts leave their filter out; channel "all" means every channel.
    QCoro::Task<HistoryPage> history(
        QString agentId, QString channel, qint64 page, QString search, std::optional<QString> startDate);
    // The signed-in agent's id, "" when the answer has none.
    QCoro::Task<QString> myAgentId();
    // Newest first.
    QCoro::Task<QList<ChannelMsg>> messages(QString conversationId);

    static constexpr qint64 pageSize = 20;

    // The first day of a range of days back from now ("2025-02-05"); none for a range below 1.
    static std::optional<QString> rangeStart(qint64 rangeDays, const QDateTime &now);
    // Hours:minutes for today's local date, else day/month; "" when absent or unreadable.
    static QString formatWhen(const QString &text, const QDateTime &now);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiConversationHistoryRepository>> conversationHistoryRepositoryProvider;
extern const kit::StateProvider<qint64> histPageProvider; // 1-based
extern const kit::StateProvider<qint64> histRangeProvider; // days back; below 1: no start date
extern const kit::StateProvider<QString> histChannelProvider; // "" or "all": every channel
extern const kit::StateProvider<QString> histSearchProvider;
extern const kit::StateProvider<std::optional<AgentConversation>> selectedHistoryConvProvider;
extern const kit::FutureProvider<QString> histAgentIdProvider;
extern const kit::AutoDisposeFutureProvider<HistoryPage> histResultProvider;
extern const kit::AutoDisposeFutureProviderFamily<QList<ChannelMsg>, QString> histMessagesProvider;

} // namespace tervanis
