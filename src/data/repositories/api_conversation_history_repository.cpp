/*
 * Turns the filter values held in state providers into one paged search over past conversations,
 * and loads the messages of one thread by its conversation id. The search provider watches the
 * range, channel, text, page and agent id, has the range turned into a start date, and awaits the
 * repository, which builds the query and reads the rows and the total. Threads are sorted here and
 * their times shortened for display. Wrongly typed "total" and "data" fields raise a format error
 * that travels through the awaited task to the provider.
 */
#include "api_conversation_history_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <QJsonObject>

#include <algorithm>

namespace tervanis {

namespace {

using L = QLatin1StringView;

bool newerFirst(const QJsonObject &a, const QJsonObject &b)
{
    const auto ta = json::parseIsoDateTime(json::text(a.value(L("created_at"))));
    const auto tb = json::parseIsoDateTime(json::text(b.value(L("created_at"))));
    if (!ta || !tb) {
        return false;
    }
    return *ta > *tb;
}

// Any other sender type, an empty one included, counts as the other side and so keeps its sender
// name in messages().
bool isOwnSide(const QString &senderType)
{
    return senderType == QLatin1String("agent") || senderType == QLatin1String("bot")
        || senderType == QLatin1String("system");
}

} // namespace

ApiConversationHistoryRepository::ApiConversationHistoryRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

// The texts are taken by value because the coroutine can be suspended after the caller's own
// strings are gone.
QCoro::Task<HistoryPage> ApiConversationHistoryRepository::history(
    QString agentId, QString channel, qint64 page, QString search, std::optional<QString> startDate)
{
    kit::HttpQuery query;
    if (!channel.isEmpty() && channel != QLatin1String("all")) {
        query.append({QStringLiteral("channel"), channel});
    }
    if (!search.isEmpty()) {
        query.append({QStringLiteral("search"), search});
    }
    if (startDate && !startDate->isEmpty()) {
        query.append({QStringLiteral("start_date"), *startDate});
    }
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(pageSize)});
    query.append({QStringLiteral("sort_by"), QStringLiteral("started_at")});
    query.append({QStringLiteral("sort_order"), QStringLiteral("desc")});
    // Without an id the filter is left out altogether, which widens the search to every agent;
    // histResultProvider relies on this while the id is still loading.
    if (!agentId.isEmpty()) {
        query.append({QStringLiteral("assigned_agent_id"), agentId});
    }
    const QString path = QStringLiteral("/contact-center/conversations");
    const QJsonObject body = (co_await api::get(*m_client, path, query)).toObject();

    HistoryPage result;
    for (const QJsonObject &item : api::asList(body.value(L("data")))) {
        result.items.append(AgentConversation::fromJson(item));
    }
    // An absent total leaves the count at 0 even when rows were read, while a total of another
    // type, such as the text "12", fails the whole page.
    const QJsonValue total = body.value(L("total"));
    if (!json::isAbsent(total)) {
        if (!total.isDouble()) {
            throw json::JsonFormatError("\"total\" is not a number");
        }
        result.total = json::truncateToInt(total.toDouble());
    }
    co_return result;
}

QCoro::Task<QString> ApiConversationHistoryRepository::myAgentId()
{
    const QString path = QStringLiteral("/contact-center/agents/me");
    const QJsonObject body = (co_await api::get(*m_client, path)).toObject();
    const QJsonValue data = body.value(L("data"));
    // Only a present value of the wrong type is an error. An absent "data" reads as an empty
    // object below, so the lookup moves on to the top-level "id".
    if (!json::isAbsent(data) && !data.isObject()) {
        throw json::JsonFormatError("\"data\" is not an object");
    }
    const QJsonValue inner = data.toObject().value(L("id"));
    co_return json::text(json::isAbsent(inner) ? body.value(L("id")) : inner);
}

QCoro::Task<QList<ChannelMsg>> ApiConversationHistoryRepository::messages(QString conversationId)
{
    const QString path = QStringLiteral("/contact-center/conversations/%1/messages").arg(api::seg(conversationId));
    const kit::HttpQuery query {{QStringLiteral("limit"), QStringLiteral("100")}};
    const QJsonObject body = (co_await api::get(*m_client, path, query)).toObject();
    QList<QJsonObject> items = api::asList(body.value(L("data")));
    // The stable sort leaves messages with the same time in the order the server sent them.
    std::stable_sort(items.begin(), items.end(), &newerFirst);
    // Taken once for the thread, so that all messages are judged against the same day even if
    // midnight passes during the loop.
    const QDateTime now = QDateTime::currentDateTime();
    QList<ChannelMsg> out;
    out.reserve(items.size());
    for (const QJsonObject &item : items) {
        ChannelMsg message;
        message.id = json::text(item, L("id"));
        message.text = json::text(item, L("content"));
        message.outbound = isOwnSide(json::text(item, L("sender_type")));
        message.senderName = message.outbound ? QString() : json::text(item, L("sender_name"));
        message.time = formatWhen(json::text(item, L("created_at")), now);
        out.append(message);
    }
    co_return out;
}

std::optional<QString> ApiConversationHistoryRepository::rangeStart(qint64 rangeDays, const QDateTime &now)
{
    if (rangeDays < 1) {
        return std::nullopt;
    }
    // Whole days of 86400 seconds are taken off before the date is read: 30 days back from noon
    // UTC on 2025-03-07 gives 2025-02-05.
    const QDate day = now.addSecs(-rangeDays * 24 * 3600).date();
    // Month and day are padded to two digits, so February is written "02" and not "2".
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString ApiConversationHistoryRepository::formatWhen(const QString &text, const QDateTime &now)
{
    if (text.isEmpty()) {
        return {};
    }
    const auto parsed = json::parseIsoDateTime(text);
    if (!parsed) {
        return {};
    }
    // Both sides are compared as local dates. In a UTC+2 zone "2025-02-05T23:30:00Z" is 01:30 on 6
    // February: it shows as "01:30" during that day and as "06/02" afterwards.
    const QDateTime local = parsed->toLocalTime();
    if (local.date() == now.toLocalTime().date()) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    return local.toString(QStringLiteral("dd/MM"));
}

const kit::Provider<std::shared_ptr<ApiConversationHistoryRepository>> conversationHistoryRepositoryProvider {
    "conversationHistoryRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiConversationHistoryRepository>(ref.watch(httpClientProvider)); }};

const kit::StateProvider<qint64> histPageProvider {"histPageProvider", [](kit::Ref &) { return qint64(1); }, true};
const kit::StateProvider<qint64> histRangeProvider {"histRangeProvider", [](kit::Ref &) { return qint64(30); }, true};
const kit::StateProvider<QString> histChannelProvider {
    "histChannelProvider", [](kit::Ref &) { return QString(); }, true};
const kit::StateProvider<QString> histSearchProvider {"histSearchProvider", [](kit::Ref &) { return QString(); }, true};
const kit::StateProvider<std::optional<AgentConversation>> selectedHistoryConvProvider {
    "selectedHistoryConvProvider", std::optional<AgentConversation>()};

// Kept apart from the search, so a failed id lookup does not become a failed result list.
const kit::FutureProvider<QString> histAgentIdProvider {
    "histAgentIdProvider", [](kit::Ref &ref) -> QCoro::Task<QString> {
        const auto repository = ref.watch(conversationHistoryRepositoryProvider);
        co_return co_await repository->myAgentId();
    }};

const kit::AutoDisposeFutureProvider<HistoryPage> histResultProvider {
    "histResultProvider", [](kit::Ref &ref) -> QCoro::Task<HistoryPage> {
        const auto repository = ref.watch(conversationHistoryRepositoryProvider);
        // The search does not wait for the agent id: until it loads (or when it failed) every agent is asked.
        const auto agent = ref.watch(histAgentIdProvider);
        const QString agentId = agent.hasValue() ? agent.value() : QString();
        const qint64 range = ref.watch(histRangeProvider);
        const QString channel = ref.watch(histChannelProvider);
        const QString search = ref.watch(histSearchProvider);
        // The page is read independently of the other filters: changing the channel or the search
        // text does not reset it here.
        const qint64 page = ref.watch(histPageProvider);
        // The current time is read on each run, so the start date moves along with the calendar.
        co_return co_await repository->history(agentId, channel, page, search,
            ApiConversationHistoryRepository::rangeStart(range, QDateTime::currentDateTime()));
    }};

const kit::AutoDisposeFutureProviderFamily<QList<ChannelMsg>, QString> histMessagesProvider {
    "histMessagesProvider", [](kit::Ref &ref, const QString &conversationId) -> QCoro::Task<QList<ChannelMsg>> {
        // The local shared pointer lives in the coroutine's frame and keeps the repository alive
        // until the answer has been read.
        const auto repository = ref.watch(conversationHistoryRepositoryProvider);
        co_return co_await repository->messages(conversationId);
    }};

} // namespace tervanis
