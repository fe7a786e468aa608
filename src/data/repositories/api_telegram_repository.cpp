/*
 * Reads Telegram conversations and sends text, places and files to them through the server's REST
 * interface. Outgoing messages share one rule for writing the chat id, and a file is uploaded to
 * storage first so that the message can refer to it by URL. The stream provider ties this together
 * for a conversation: it picks the key, then polls messages() at the period given by its own
 * provider.
 */
#include "api_telegram_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/channel_feed.h"
#include "data/repositories/repository_support.h"
#include "data/repositories/storage_upload.h"
#include "domain/entities/telegram_channel_message.h"
#include "kit/http/http_client.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace tervanis {

ApiTelegramRepository::ApiTelegramRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QJsonValue ApiTelegramRepository::chatIdValue(const QString &chatId)
{
    // Static, so the pattern is compiled once, on the first call.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (decimal.match(chatId).hasMatch()) {
        bool ok = false;
        const qint64 number = chatId.toLongLong(&ok);
        // Digits alone do not prove that the value fits: "-1001234" becomes a number, but twenty
        // nines pass the pattern, overflow 64 bits and stay text.
        if (ok) {
            // QJsonValue keeps 64-bit integers exactly; they are written as integers.
            return QJsonValue(number);
        }
    }
    return chatId;
}

QCoro::Task<QList<ChannelMsg>> ApiTelegramRepository::messages(QString conversationKey)
{
    const QString path = QStringLiteral("/telegram/conversations/%1/messages").arg(api::seg(conversationKey));
    const QJsonObject body = channelfeed::requireObject(co_await api::get(*m_client, path));
    const QList<QJsonObject> records = channelfeed::byMessagesThenData(body);
    QList<ChannelMsg> out;
    out.reserve(records.size());
    for (const QJsonObject &record : records) {
        out.append(TelegramChannelMessage::fromJson(record).toChannelMsg());
    }
    // The declared order is newest first, so the server's order is turned round after conversion.
    std::reverse(out.begin(), out.end());
    co_return out;
}

QCoro::Task<> ApiTelegramRepository::sendText(QString botId, QString chatId, QString text)
{
    const QString path = QStringLiteral("/telegram/messages/text");
    const QJsonObject body {{QStringLiteral("chat_id"), chatIdValue(chatId)}, {QStringLiteral("text"), text},
        {QStringLiteral("bot_id"), botId}};
    co_await api::post(*m_client, path, body);
}

// Unlike the other two sends, this one names no bot in its body.
QCoro::Task<> ApiTelegramRepository::sendLocation(QString chatId, double latitude, double longitude)
{
    const QString path = QStringLiteral("/telegram/messages/location");
    const QJsonObject body {{QStringLiteral("chat_id"), chatIdValue(chatId)}, {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiTelegramRepository::sendAttachment(
    QString botId, QString caption, QString chatId, QString fileName, QString filePath)
{
    // The upload must come first, since the message carries only the resulting URL. If the later
    // POST fails, the upload has already taken place.
    const QString url = co_await uploadToStorage(*m_client, filePath, fileName);
    if (url.isEmpty()) {
        throw std::runtime_error("upload failed");
    }
    // The choice rests on the display name, not on the path or the content of the file.
    const QString path = isImageFileName(fileName) ? QStringLiteral("/telegram/messages/photo")
                                                   : QStringLiteral("/telegram/messages/document");
    QJsonObject body {{QStringLiteral("chat_id"), chatIdValue(chatId)}, {QStringLiteral("bot_id"), botId},
        {QStringLiteral("url"), url}};
    // An empty caption is left out of the body rather than sent as empty text.
    if (!caption.isEmpty()) {
        body.insert(QStringLiteral("caption"), caption);
    }
    co_await api::post(*m_client, path, body);
}

const kit::Provider<std::shared_ptr<ApiTelegramRepository>> telegramRepositoryProvider {"telegramRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiTelegramRepository>(ref.watch(httpClientProvider)); }};

const kit::Provider<std::chrono::milliseconds> telegramPollPeriodProvider {
    "telegramPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(std::chrono::seconds(12)); }};

const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, AgentConversation, kit::KeyById>
    telegramMessagesProvider {
        "telegramMessagesProvider", [](kit::Ref &ref, const AgentConversation &conversation) {
            const auto repository = ref.watch(telegramRepositoryProvider);
            // The origin's id is preferred as the server's key, and the conversation's own id
            // serves only when that is empty.
            const QString key = conversation.originId.isEmpty() ? conversation.id : conversation.originId;
            // The fetch function holds its own copies of the repository and the key, because it is
            // called again after this function has returned and the conversation reference may be
            // gone.
            return channelfeed::poll(
                ref, [repository, key] { return repository->messages(key); }, ref.watch(telegramPollPeriodProvider));
        }};

} // namespace tervanis
