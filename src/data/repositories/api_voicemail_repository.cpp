/*
 * Reads and changes voicemail through the PBX endpoints. Listing takes two requests in order: the
 * first finds the mailbox for an extension, the second loads that box's messages. Marking,
 * deleting and fetching audio skip the mailbox and address a message directly by its id, through
 * one shared path helper.
 */
#include "data/repositories/api_voicemail_repository.h"

#include "core/network/http_error_mapping.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

// Base path of one message; markRead and fetchAudio append their own suffix to it, while
// deleteMessage uses it as it is.
QString messagePath(const QString &id)
{
    return QStringLiteral("/pbx/voicemail/messages/") + api::seg(id);
}

} // namespace

ApiVoicemailRepository::ApiVoicemailRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client)) { }

QCoro::Task<QList<VoicemailMessage>> ApiVoicemailRepository::listMessages(QString extensionId)
{
    const QJsonValue boxesBody = co_await api::get(*m_client, QStringLiteral("/pbx/voicemails"));
    const QList<QJsonObject> boxes = api::asList(boxesBody.toObject().value(QLatin1StringView("boxes")));
    if (boxes.isEmpty()) {
        co_return QList<VoicemailMessage> {};
    }
    // Start with the first box and replace it on a match. With boxes for extensions 7 and 9,
    // asking for 9 picks the second, while asking for 5 stays on the first.
    QJsonObject box = boxes.first();
    for (const QJsonObject &candidate : boxes) {
        if (json::text(candidate, QLatin1StringView("extension_id")) == extensionId) {
            box = candidate;
            break;
        }
    }
    const QString boxId = json::text(box, QLatin1StringView("id"));
    // Without a box id no messages path can be built, so the answer is an empty list and no second
    // request goes out.
    if (boxId.isEmpty()) {
        co_return QList<VoicemailMessage> {};
    }
    const QString messagesPath = QStringLiteral("/pbx/voicemail/boxes/%1/messages").arg(api::seg(boxId));
    // One page of at most messageLimit (100) messages is requested; no further page is fetched.
    const kit::HttpQuery query {{QStringLiteral("limit"), QString::number(messageLimit)}};
    const QJsonObject body = (co_await api::get(*m_client, messagesPath, query)).toObject();
    const QJsonValue messages = body.value(QLatin1StringView("messages"));
    QList<VoicemailMessage> out;
    // The "data" key is consulted only when "messages" is absent.
    for (const QJsonObject &element :
        api::asList(json::isAbsent(messages) ? body.value(QLatin1StringView("data")) : messages)) {
        out.append(VoicemailMessage::fromJson(element));
    }
    co_return out;
}

QCoro::Task<> ApiVoicemailRepository::markRead(QString id)
{
    co_await api::send(*m_client, kit::HttpRequest("POST", messagePath(id) + QStringLiteral("/read")));
}

QCoro::Task<> ApiVoicemailRepository::deleteMessage(QString id)
{
    co_await api::del(*m_client, messagePath(id));
}

QCoro::Task<QByteArray> ApiVoicemailRepository::fetchAudio(QString id)
{
    kit::HttpRequest request("GET", messagePath(id) + QStringLiteral("/audio"));
    request.responseType = kit::HttpResponseType::bytes;
    // Declared outside the try block so that the response is still there after it; the optional
    // starts empty and is filled by the send.
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await m_client->send(std::move(request));
    } catch (const kit::HttpError &) {
        // This request goes straight to the client to get raw bytes, so its HttpError is mapped
        // here. std::current_exception must be called inside the handler, where the exception is
        // still active.
        throw mapHttpError(std::current_exception());
    }
    co_return QByteArray(response->bytes);
}

} // namespace tervanis
