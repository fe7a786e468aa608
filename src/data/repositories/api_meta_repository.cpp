/*
 * Reads and writes conversations of the Meta channels: it fetches a thread's newest page, sends
 * text, and sends files in two steps, upload first and message second. The messages provider ties
 * this to the interface by polling messages() for one conversation at the period given by its own
 * provider. Sending doesn't touch that stream, so a sent message shows up with a later fetch.
 */
#include "api_meta_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/channel_feed.h"
#include "data/repositories/repository_support.h"
#include "data/repositories/storage_upload.h"
#include "domain/entities/meta_channel_message.h"
#include "kit/http/http_client.h"

#include <stdexcept>

namespace tervanis {

namespace {
// The key is passed through api::seg as one path segment; rest is appended as it is and must bring
// its own leading slash.
QString conversationPath(const QString &key, const QString &rest)
{
    return QStringLiteral("/meta/conversations/") + api::seg(key) + rest;
}
} // namespace

ApiMetaRepository::ApiMetaRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<ChannelMsg>> ApiMetaRepository::messages(QString conversationKey)
{
    const QString path = conversationPath(conversationKey, QStringLiteral("/messages"));
    const kit::HttpQuery query {
        {QStringLiteral("limit"), QStringLiteral("50")}, {QStringLiteral("offset"), QStringLiteral("0")}};
    const QJsonObject body = channelfeed::requireObject(co_await api::get(*m_client, path, query));
    // The raw records are kept beside the converted messages because the sort below takes its
    // times from them. Both lists must hold the same entries in the same order, so a record may
    // not be skipped in the loop.
    const QList<QJsonObject> records = channelfeed::byDataMessages(body);
    QList<ChannelMsg> out;
    out.reserve(records.size());
    for (const QJsonObject &record : records) {
        out.append(MetaChannelMessage::fromJson(record).toChannelMsg());
    }
    co_return channelfeed::newestFirst(out, records, {QLatin1StringView("created_at"), QLatin1StringView("timestamp")});
}

QCoro::Task<> ApiMetaRepository::sendText(QString conversationKey, QString text)
{
    const QString path = conversationPath(conversationKey, QStringLiteral("/messages"));
    const QJsonObject body {{QStringLiteral("text"), text}};
    const QJsonValue answer = co_await api::post(*m_client, path, body);
    // Called for its check alone; the object it returns is not needed.
    channelfeed::requireObject(answer);
}

QCoro::Task<> ApiMetaRepository::sendAttachment(QString conversationKey, QString fileName, QString filePath)
{
    // Must finish before the message is posted, since the message refers to the file by this URL.
    const QString url = co_await uploadToStorage(*m_client, filePath, fileName);
    if (url.isEmpty()) {
        // This is a plain runtime_error, so a handler that catches just AppFailure does not see
        // it.
        throw std::runtime_error("upload failed");
    }
    const QString path = conversationPath(conversationKey, QStringLiteral("/messages/attachment"));
    // The type is derived from the given file name, not from the file's content, so the name
    // should keep its extension.
    const QJsonObject body {{QStringLiteral("attachment_url"), url},
        {QStringLiteral("attachment_type"), mimeFromName(fileName)}, {QStringLiteral("attachment_name"), fileName}};
    co_await api::post(*m_client, path, body);
}

const kit::Provider<std::shared_ptr<ApiMetaRepository>> metaRepositoryProvider {"metaRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiMetaRepository>(ref.watch(httpClientProvider)); }};

const kit::Provider<std::chrono::milliseconds> metaPollPeriodProvider {
    "metaPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(std::chrono::seconds(15)); }};

const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById> metaMessagesProvider {
    "metaMessagesProvider", [](kit::Ref &ref, const AgentConversation &conversation) {
        const auto repository = ref.watch(metaRepositoryProvider);
        // Copied into a local so that the polling lambda can hold it by value. The lambda runs
        // after this function has returned, when the conversation reference may no longer be
        // valid. The captured repository pointer likewise keeps the object alive between polls.
        const QString key = conversation.originId.isEmpty() ? conversation.id : conversation.originId;
        return channelfeed::poll(
            ref, [repository, key] { return repository->messages(key); }, ref.watch(metaPollPeriodProvider));
    }};

} // namespace tervanis
