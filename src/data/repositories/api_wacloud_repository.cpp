/*
 * Talks to the WhatsApp Cloud endpoints and exposes the results as reactive providers. The account
 * id and phone number used for replies come from the conversation itself, while template calls get
 * their account id from the caller. Sending a file is a two-step path: upload to storage first,
 * then post a message that points at the resulting URL. The message provider wraps the thread
 * request in a poll, so an observed conversation is fetched again at the configured period.
 */
#include "api_wacloud_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/channel_feed.h"
#include "data/repositories/repository_support.h"
#include "data/repositories/storage_upload.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <algorithm>
#include <stdexcept>

namespace tervanis {

namespace {
QString accountOf(const AgentConversation &conversation)
{
    return conversation.waCloudAccountId();
}
} // namespace

ApiWaCloudRepository::ApiWaCloudRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

// Accepts three shapes of answer: a list under "templates", a list under "data", or the bare list
// itself.
QCoro::Task<QList<WaCloudTemplate>> ApiWaCloudRepository::templates(QString accountId)
{
    const QString path = QStringLiteral("/wa-cloud/templates");
    const kit::HttpQuery query {{QStringLiteral("account_id"), accountId}};
    const QJsonValue body = co_await api::get(*m_client, path, query);
    const QJsonObject object = body.toObject();
    // The whole body is the fallback. For a bare array, toObject() gives an empty object, neither
    // key is found, and the array stays selected.
    QJsonValue list = body;
    // Order matters: "templates" wins when both keys are present, even if its list is empty.
    for (const QLatin1StringView key : {QLatin1StringView("templates"), QLatin1StringView("data")}) {
        if (!json::isAbsent(object.value(key))) {
            list = object.value(key);
            break;
        }
    }
    QList<WaCloudTemplate> out;
    for (const QJsonObject &item : api::asList(list)) {
        out.append(WaCloudTemplate::fromJson(item));
    }
    co_return out;
}

QCoro::Task<QList<ChannelMsg>> ApiWaCloudRepository::messages(AgentConversation conversation)
{
    const QString path = QStringLiteral("/wa-cloud/conversations/%1/messages").arg(api::seg(conversation.realId()));
    // Asks for the first 100 records from offset 0; older or newer ones beyond that page are not
    // requested.
    const kit::HttpQuery query {
        {QStringLiteral("limit"), QStringLiteral("100")}, {QStringLiteral("offset"), QStringLiteral("0")}};
    const QJsonObject body = channelfeed::requireObject(co_await api::get(*m_client, path, query));
    // Read once before the loop, since toChannelMsg needs the conversation's phone for each
    // record.
    const QString phone = conversation.waCloudPhone();
    QList<ChannelMsg> out;
    for (const QJsonObject &record : channelfeed::byMessagesThenData(body)) {
        out.append(WaCloudMessage::fromJson(record).toChannelMsg(phone));
    }
    // Nothing is sorted by time here. Reversing gives newest first only as long as the server
    // sends the records oldest first.
    std::reverse(out.begin(), out.end());
    co_return out;
}

QCoro::Task<> ApiWaCloudRepository::sendText(AgentConversation conversation, QString text)
{
    const QString path = QStringLiteral("/wa-cloud/messages/text");
    const QJsonObject body {{QStringLiteral("account_id"), accountOf(conversation)},
        {QStringLiteral("to"), conversation.waCloudPhone()}, {QStringLiteral("text"), text}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiWaCloudRepository::sendTemplate(QString accountId, QString language, QString templateName, QString to)
{
    const QString path = QStringLiteral("/wa-cloud/messages/template");
    const QJsonObject body {{QStringLiteral("account_id"), accountId}, {QStringLiteral("to"), to},
        {QStringLiteral("template_name"), templateName}, {QStringLiteral("language"), language}};
    co_await api::post(*m_client, path, body);
}

// Uploads the file, then posts its URL as an image or a document. If the upload throws or gives no
// URL, no message is posted.
QCoro::Task<> ApiWaCloudRepository::sendAttachment(
    AgentConversation conversation, QString caption, QString fileName, QString filePath)
{
    const QString url = co_await uploadToStorage(*m_client, filePath, fileName);
    if (url.isEmpty()) {
        throw std::runtime_error("upload failed");
    }
    // The choice rests on the file name, not on filePath or the file's content, so fileName must
    // keep its extension.
    const bool image = isImageFileName(fileName);
    const QString path
        = image ? QStringLiteral("/wa-cloud/messages/image") : QStringLiteral("/wa-cloud/messages/document");
    QJsonObject body {{QStringLiteral("account_id"), accountOf(conversation)},
        {QStringLiteral("to"), conversation.waCloudPhone()}, {QStringLiteral("url"), url}};
    // Only a document carries "filename"; an image message goes without it.
    if (!image) {
        body.insert(QStringLiteral("filename"), fileName);
    }
    // An empty caption is left out of the body rather than sent as an empty string.
    if (!caption.isEmpty()) {
        body.insert(QStringLiteral("caption"), caption);
    }
    co_await api::post(*m_client, path, body);
}

const kit::Provider<std::shared_ptr<ApiWaCloudRepository>> waCloudRepositoryProvider {"waCloudRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiWaCloudRepository>(ref.watch(httpClientProvider)); }};

const kit::AutoDisposeFutureProviderFamily<QList<WaCloudTemplate>, QString> waCloudTemplatesProvider {
    "waCloudTemplatesProvider", [](kit::Ref &ref, const QString &accountId) -> QCoro::Task<QList<WaCloudTemplate>> {
        // The local shared_ptr lives in the coroutine frame and keeps the repository alive until
        // the request finishes.
        const auto repository = ref.watch(waCloudRepositoryProvider);
        co_return co_await repository->templates(accountId);
    }};

// The explicit conversion makes the lambda return milliseconds: 10 s becomes 10000 ms.
const kit::Provider<std::chrono::milliseconds> waCloudPollPeriodProvider {
    "waCloudPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(std::chrono::seconds(10)); }};

const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById> waCloudMessagesProvider {
    "waCloudMessagesProvider", [](kit::Ref &ref, const AgentConversation &conversation) {
        const auto repository = ref.watch(waCloudRepositoryProvider);
        // The closure captures the repository and conversation by value because it runs again
        // after this builder has returned, when the conversation reference may be gone.
        return channelfeed::poll(
            ref, [repository, conversation] { return repository->messages(conversation); }, ref.watch(waCloudPollPeriodProvider));
    }};

} // namespace tervanis
