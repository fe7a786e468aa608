/*
 * Loads and answers conversations held through linked WhatsApp sessions. A thread request is
 * limited to the time since the hand-off when the conversation has one, and its records are
 * converted and then ordered newest first. Replies take the session, chat address and conversation
 * id from the same conversation object. The providers at the end build the repository from the
 * shared HTTP client and poll the thread while handing each result to the watchers.
 */
#include "api_whatsapp_channel_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/channel_feed.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/whatsapp_channel_message.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiWhatsappChannelRepository::ApiWhatsappChannelRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

// Builds the query, accepts either answer shape, converts the records and leaves the ordering to
// channelfeed::newestFirst.
QCoro::Task<QList<ChannelMsg>> ApiWhatsappChannelRepository::messages(AgentConversation conversation)
{
    const QString path = QStringLiteral("/whatsapp/conversations/%1/messages").arg(api::seg(conversation.realId()));
    kit::HttpQuery query {
        {QStringLiteral("limit"), QStringLiteral("100")}, {QStringLiteral("offset"), QStringLiteral("0")}};
    const QString since = conversation.handoffRequestedAt();
    // "since" is added only when a hand-off time exists; without one the request covers the thread
    // with no lower time bound.
    if (!since.isEmpty()) {
        query.append({QStringLiteral("since"), since});
    }
    const QJsonValue body = co_await api::get(*m_client, path, query);
    // This back-end may also answer with the bare list.
    const QList<QJsonObject> records = body.isArray() ? api::asList(body) : channelfeed::byDataMessages(body);
    QList<ChannelMsg> out;
    out.reserve(records.size());
    // Each record yields exactly one message in the same position. Keep it so: newestFirst
    // receives both lists, and the time fields it is given are keys of the raw records.
    for (const QJsonObject &record : records) {
        out.append(WaChannelMessage::fromJson(record).toChannelMsg());
    }
    co_return channelfeed::newestFirst(out, records, {QLatin1StringView("timestamp"), QLatin1StringView("created_at")});
}

QCoro::Task<> ApiWhatsappChannelRepository::sendText(AgentConversation conversation, QString text)
{
    const QString path = QStringLiteral("/whatsapp/messages/text");
    // ApiWhatsappRepository::sendText posts to the same endpoint without "conversation_id"; here
    // the id ties the reply to this conversation.
    const QJsonObject body {{QStringLiteral("session_id"), conversation.waSessionId()},
        {QStringLiteral("phone"), conversation.waChatJid()}, {QStringLiteral("text"), text},
        {QStringLiteral("conversation_id"), conversation.realId()}};
    const QJsonValue answer = co_await api::post(*m_client, path, body);
    // The returned object is dropped; the call is there for its check on the shape of the answer.
    channelfeed::requireObject(answer);
}

const kit::Provider<std::shared_ptr<ApiWhatsappChannelRepository>> whatsappChannelRepositoryProvider {
    "whatsappChannelRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiWhatsappChannelRepository>(ref.watch(httpClientProvider)); }};

// 12 s, held as 12000 ms; the stream below reads its period from here, so overriding this provider
// changes the polling rate.
const kit::Provider<std::chrono::milliseconds> whatsappChannelPollPeriodProvider {
    "whatsappChannelPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(std::chrono::seconds(12)); }};

const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById>
    whatsappChannelMessagesProvider {
        "whatsappChannelMessagesProvider", [](kit::Ref &ref, const AgentConversation &conversation) {
            const auto repository = ref.watch(whatsappChannelRepositoryProvider);
            // Each poll calls messages() with a copy of the captured conversation, so its hand-off
            // time stays the one known when the stream was built.
            return channelfeed::poll(
                ref, [repository, conversation] { return repository->messages(conversation); },
                ref.watch(whatsappChannelPollPeriodProvider));
        }};

} // namespace tervanis
