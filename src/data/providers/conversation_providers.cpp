/*
 * Feeds the agent's chat screens: the inbox, the customer and AI panels, the message threads and
 * local message statuses. The inbox makes no request itself: it merges the agent's own
 * conversations with the waiting queue, and a poller refreshes it by invalidating those two lists.
 * Each thread polls separately, with a shorter period. Failures are treated by weight: the waiting
 * queue and the three AI requests fall back to empty values, while the agent's own list and the
 * first load of a thread report their error.
 */
#include "conversation_providers.h"

#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace tervanis {

using namespace std::chrono_literals;

namespace {

// Each AI request degrades to its empty value: the panel shows what did arrive.
QCoro::Task<QList<AiSuggestion>> suggestionsOrNone(std::shared_ptr<ConversationRepository> repository, QString channel,
    QString conversationId, QString customerMessage, QJsonArray history)
{
    try {
        // The request must be awaited inside the try. Handing its task back unawaited would let
        // the exception surface in the caller, past this handler.
        co_return co_await repository->aiSuggestions(channel, conversationId, customerMessage, history);
    } catch (...) { }
    co_return QList<AiSuggestion>();
}

// The parameters are taken by value because a coroutine outlives the call that starts it:
// references to the caller's temporaries could dangle once it suspends.
QCoro::Task<std::optional<AiSentiment>> sentimentOrNone(std::shared_ptr<ConversationRepository> repository,
    QString channel, QString conversationId, QStringList customerTexts)
{
    try {
        co_return co_await repository->aiSentiment(channel, conversationId, customerTexts);
    } catch (...) { }
    co_return std::nullopt;
}

QCoro::Task<QList<AiKbArticle>> articlesOrNone(
    std::shared_ptr<ConversationRepository> repository, QString conversationId, QString query)
{
    try {
        co_return co_await repository->aiKbSuggestions(conversationId, query);
    } catch (...) { }
    // A failed search looks the same as one without hits, so the caller cannot tell the two apart.
    co_return QList<AiKbArticle>();
}

// Counts messages of both sides, after the blank ones have been removed.
constexpr qsizetype aiHistoryLimit = 20;

} // namespace

// Puts the agent's own conversations first, then the waiting ones that nobody has taken and that
// are not listed yet. With mine A, B, A again and waiting B, C, D, where D already has an agent,
// the result is the second A, B, C.
QList<AgentConversation> mergeInbox(const QList<AgentConversation> &mine, const QList<AgentConversation> &waiting)
{
    QList<AgentConversation> merged;
    merged.reserve(mine.size() + waiting.size());
    // Maps an id to its index in merged, not in mine. The indexes stay valid because merged is
    // only appended to or overwritten in place.
    QHash<QString, qsizetype> positions;
    positions.reserve(mine.size() + waiting.size());
    for (const AgentConversation &conversation : mine) {
        const auto found = positions.constFind(conversation.id);
        if (found != positions.cend()) {
            merged[*found] = conversation; // a repeated id replaces the value and keeps the first position
        } else {
            positions.insert(conversation.id, merged.size());
            merged.append(conversation);
        }
    }
    for (const AgentConversation &conversation : waiting) {
        // A name of blanks counts as unassigned. For an id present in both lists the agent's own
        // copy stays, and of two waiting entries with one id the first stays, the reverse of the
        // loop above, where the later value wins.
        if (conversation.assignedAgentName.trimmed().isEmpty() && !positions.contains(conversation.id)) {
            positions.insert(conversation.id, merged.size());
            merged.append(conversation);
        }
    }
    return merged;
}

// An error here is also the inbox's error, since inboxProvider awaits this list without catching.
const kit::FutureProvider<QList<AgentConversation>> conversationsProvider {
    "conversationsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<AgentConversation>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->list();
    }};

const kit::FutureProvider<QList<AgentConversation>> waitingQueueProvider {
    "waitingQueueProvider", [](kit::Ref &ref) -> QCoro::Task<QList<AgentConversation>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        QList<AgentConversation> waiting;
        // Losing the waiting queue must not hide the agent's own conversations, so a failure is
        // turned into an empty list and inboxProvider can still merge.
        try {
            waiting = co_await repository->queue();
        } catch (...) {
            waiting.clear();
        }
        co_return waiting;
    }};

const kit::FutureProvider<QList<AgentConversation>> inboxProvider {
    "inboxProvider", [](kit::Ref &ref) -> QCoro::Task<QList<AgentConversation>> {
        // Both lists are watched, so a refresh of either one merges the inbox again. If this await
        // throws, the waiting list is not reached in that run.
        const QList<AgentConversation> mine = co_await ref.watchFuture(conversationsProvider);
        const QList<AgentConversation> waiting = co_await ref.watchFuture(waitingQueueProvider);
        co_return mergeInbox(mine, waiting);
    }};

const kit::FutureProvider<QList<ConvTag>> tagDefinitionsProvider {
    "tagDefinitionsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<ConvTag>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->tagDefinitions();
    }};

const kit::AutoDisposeFutureProviderFamily<QList<ConvTag>, QString> conversationTagsProvider {
    "conversationTagsProvider", [](kit::Ref &ref, const QString &conversationId) -> QCoro::Task<QList<ConvTag>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->conversationTags(conversationId);
    }};

const kit::FutureProvider<QList<CannedResponse>> cannedResponsesProvider {
    "cannedResponsesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<CannedResponse>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->cannedResponses();
    }};

const kit::FutureProvider<QList<TransferTeam>> transferTeamsProvider {
    "transferTeamsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<TransferTeam>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->teams();
    }};

const kit::FutureProvider<QList<TransferAgent>> transferAgentsProvider {
    "transferAgentsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<TransferAgent>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->agents();
    }};

// Keyed by the conversation's id, so a refreshed copy of the same conversation shares the entry
// and does not look the customer up again.
const kit::FutureProviderFamily<CustomerCard, AgentConversation, kit::KeyById> conversationCustomerProvider {
    "conversationCustomerProvider",
    [](kit::Ref &ref, const AgentConversation &conversation) -> QCoro::Task<CustomerCard> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        const QString identifier = conversation.customerIdentifier;
        // Without an identifier there is nothing to search by, so the card says "not found" and no
        // request is made.
        if (identifier.isEmpty()) {
            co_return CustomerCard::notFound();
        }
        std::optional<QString> email;
        std::optional<QString> phone;
        // The "@" alone decides the kind of search. Exactly one of the two optionals is set, and
        // an identifier without that sign is passed on as a phone.
        if (identifier.contains(QLatin1Char('@'))) {
            email = identifier;
        } else {
            phone = identifier;
        }
        co_return co_await repository->lookupCustomer(email, phone);
    }};

const kit::FutureProviderFamily<QList<CustomerInteraction>, QString> conversationInteractionsProvider {
    "conversationInteractionsProvider",
    [](kit::Ref &ref, const QString &customerId) -> QCoro::Task<QList<CustomerInteraction>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        co_return co_await repository->customerInteractions(customerId);
    }};

// Loads the thread, cleans and reverses it, then asks for suggestions, sentiment and articles. The
// loading is not guarded, so its failure is the panel's error, whereas a failing AI request only
// leaves its own part empty.
const kit::AutoDisposeFutureProviderFamily<AiInsights, AgentConversation, kit::KeyById> conversationAiInsightsProvider {
    "conversationAiInsightsProvider",
    [](kit::Ref &ref, const AgentConversation &conversation) -> QCoro::Task<AiInsights> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        const QString conversationId = conversation.id;
        const QString channel = conversation.channel;
        const QList<ConvMessage> newestFirst = co_await repository->messages(conversationId);

        QList<ConvMessage> visible;
        // Walking the list backwards turns newest first into oldest first, and blank messages are
        // dropped on the way: "c", "", "a" becomes "a", "c". The steps below rely on this order.
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
            if (!it->content.trimmed().isEmpty()) {
                visible.append(*it);
            }
        }
        // Searches from the end and so finds the customer's latest message, even when the agent
        // has written after it.
        const auto newestCustomer = std::find_if(
            visible.crbegin(), visible.crend(), [](const ConvMessage &message) { return !message.mine(); });
        // With no customer text there is nothing to analyse, so the panel gets empty insights and
        // no AI request is sent.
        if (newestCustomer == visible.crend()) {
            co_return AiInsights();
        }
        const QString customerMessage = newestCustomer->content;

        // The oldest messages make the history, as the assistant expects the start of the conversation.
        QJsonArray history;
        // The min is needed because first(n) requires n to be within the list: 35 messages give
        // the first 20, and 5 give all 5.
        for (const ConvMessage &message : visible.first(std::min(visible.size(), aiHistoryLimit))) {
            QJsonObject entry;
            entry.insert(QStringLiteral("role"), message.mine() ? QStringLiteral("agent") : QStringLiteral("customer"));
            entry.insert(QStringLiteral("message"), message.content);
            entry.insert(QStringLiteral("timestamp"), message.time);
            history.append(entry);
        }
        // Not cut to the history limit: the sentiment is judged on all non-blank customer
        // messages, including those past the twentieth.
        QStringList customerTexts;
        for (const ConvMessage &message : visible) {
            if (!message.mine()) {
                customerTexts.append(message.content);
            }
        }

        // The three requests run together.
        auto suggestions = suggestionsOrNone(repository, channel, conversationId, customerMessage, history);
        auto sentiment = sentimentOrNone(repository, channel, conversationId, customerTexts);
        auto articles = articlesOrNone(repository, conversationId, customerMessage);
        AiInsights insights;
        // A QCoro task starts running when its function is called, so all three are already under
        // way and these awaits only collect the results. Awaiting each one at its call would run
        // them one after another. None of the requests can throw here, as the helpers catch their
        // failures.
        insights.suggestions = co_await std::move(suggestions);
        insights.sentiment = co_await std::move(sentiment);
        insights.articles = co_await std::move(articles);
        co_return insights;
    }};

// Unlike the requests of the AI panel, this one is not caught, so a failed summary reaches the
// view as an error and can be told from an empty answer.
const kit::AutoDisposeFutureProviderFamily<std::optional<AiTransferSummary>, QString>
    conversationTransferSummaryProvider {"conversationTransferSummaryProvider",
        [](kit::Ref &ref, const QString &conversationId) -> QCoro::Task<std::optional<AiTransferSummary>> {
            const auto repository = ref.watch(conversationRepositoryProvider);
            co_return co_await repository->aiTransferSummary(conversationId);
        }};

const kit::Provider<std::chrono::milliseconds> chatInboxPollPeriodProvider {
    "chatInboxPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(20s); }};
const kit::Provider<std::chrono::milliseconds> conversationMessagesPollPeriodProvider {
    "conversationMessagesPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(4s); }};

// The number yielded is only a count of rounds; the real work is the side effect of marking the
// two lists as outdated. It gives 0 at once, then 1, 2 and so on, one after each period.
const kit::AutoDisposeStreamProvider<qint64> chatInboxPollerProvider {
    "chatInboxPollerProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<qint64> {
        // Read, not watched: a change of the period does not restart a running stream and takes
        // effect the next time one starts.
        const auto period = ref.read(chatInboxPollPeriodProvider);
        qint64 ticks = 0;
        qint64 first = ticks;
        // The first value comes before the first sleep and without a refresh, so starting the
        // poller does not reload lists that have just been loaded.
        co_yield first;
        for (;;) {
            co_await ref.sleep(period);
            // Invalidating the two sources is enough. The inbox watches both and is merged again
            // from them, so it needs no call of its own.
            ref.invalidate(conversationsProvider);
            ref.invalidate(waitingQueueProvider);
            qint64 next = ++ticks;
            co_yield next;
        }
    }};

const kit::AutoDisposeStreamProviderFamily<QList<ConvMessage>, QString> conversationMessagesProvider {
    "conversationMessagesProvider",
    [](kit::Ref &ref, const QString &conversationId) -> QCoro::AsyncGenerator<QList<ConvMessage>> {
        const auto repository = ref.watch(conversationRepositoryProvider);
        const auto period = ref.read(conversationMessagesPollPeriodProvider);
        // The first failure is the thread's error; its retry restarts the stream.
        QList<ConvMessage> first = co_await repository->messages(conversationId);
        co_yield first;
        for (;;) {
            // The pause starts only after the previous answer was handled, so requests of one
            // thread never overlap. With a period of 4 s and an answer that takes 1 s, a round
            // lasts about 5 s.
            co_await ref.sleep(period);
            std::optional<QList<ConvMessage>> messages;
            // Only the request is inside the try. The co_yield stays outside, so that this handler
            // swallows nothing but failures of the request.
            try {
                messages = co_await repository->messages(conversationId);
            } catch (...) {
                messages.reset(); // a later failure keeps the last list on screen
            }
            // The optional tells a failed round from a thread without messages: an empty list is
            // still sent on, a failure sends nothing.
            if (messages) {
                QList<ConvMessage> next = std::move(*messages);
                co_yield next;
            }
        }
    }};

MessageStatusMap MessageStatusOverrides::build(kit::Ref &)
{
    // Starts empty and watches nothing, so no other provider's change can reset the overrides.
    return {};
}

void MessageStatusOverrides::set(const QString &conversationId, const QString &messageId, const QString &status)
{
    // An override without both ids could not be matched to a message, so it is ignored and
    // listeners are not notified.
    if (conversationId.isEmpty() || messageId.isEmpty()) {
        return;
    }
    // Changes a copy and hands it over through setState, which is how listeners learn of it;
    // editing the current map in place would go unnoticed.
    MessageStatusMap next = state();
    // value() returns a copy, or an empty map for a conversation not seen before, so the changed
    // map has to be inserted again below. With m1 already stored, setting m2 keeps both, and
    // setting m1 again replaces its status.
    QMap<QString, QString> statuses = next.value(conversationId);
    // The status is normalised on the way in, so the map does not mix different spellings of one
    // status.
    statuses.insert(messageId, ConvMessage::normalizedStatus(status));
    next.insert(conversationId, statuses);
    setState(std::move(next));
}

const kit::NotifierProvider<MessageStatusOverrides> messageStatusOverridesProvider {"messageStatusOverridesProvider"};

} // namespace tervanis
