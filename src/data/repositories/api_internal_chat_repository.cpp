/*
 * Talks to the chat, conversation and user endpoints for the agents' own chat and turns their
 * loosely shaped JSON into rooms, messages and users. Lists are looked up under one of two keys,
 * and a new room's id in one of three places. The user directory comes from the first of three
 * sources that yields somebody: the paged user list, then phone extensions, then contact-center
 * agents. Each source gathers users in a map by id, which removes duplicates, and returns them
 * sorted by name.
 */
#include "api_internal_chat_repository.h"

#include "data/repositories/repository_support.h"
#include "data/repositories/storage_upload.h"
#include "domain/entities/chat_room.h"
#include "domain/entities/conversation.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <QMap>

#include <algorithm>

namespace tervanis {

// Each request is started on its own line and then awaited: GCC 12 rejects string literals inside the braced
// arguments of a co_await expression.

namespace {

using L = QLatin1StringView;

// The choice between the keys turns on whether the first value is absent, not on how many objects
// it yields. A body that isn't an object becomes an empty one, so a top-level array is not read
// here.
QList<QJsonObject> roomsListUnder(const QJsonValue &body, L first, L second)
{
    const QJsonObject object = body.toObject();
    QJsonValue value = object.value(first);
    if (json::isAbsent(value)) {
        value = object.value(second);
    }
    return api::asList(value);
}

// Compares the parsed times instead of the raw text. The less-than is strict, so messages with
// equal times keep the order in which the server sent them under the stable sort in messages().
bool olderFirst(const QJsonObject &a, const QJsonObject &b)
{
    const auto ta = json::parseIsoDateTime(json::text(a.value(L("created_at"))));
    const auto tb = json::parseIsoDateTime(json::text(b.value(L("created_at"))));
    if (!ta || !tb) {
        return false;
    }
    return *ta < *tb;
}

// Hours and minutes of the server's time as sent, without conversion.
QString timeLabel(const QString &text)
{
    if (text.isEmpty()) {
        return text;
    }
    // A text ending in "T14:32:10Z" splits into two pieces, and the first five characters of the
    // second give "14:32". Text without a "T" is returned whole.
    const QStringList pieces = text.split(QLatin1Char('T'));
    if (pieces.size() < 2) {
        return text;
    }
    return pieces.at(1).left(5);
}

QList<ChatUser> sorted(const QMap<QString, ChatUser> &byId)
{
    // The map yields its values by ascending id, so users with equal sort keys end up in id order.
    // The key is the lower-cased name, or the email for a nameless user: "bob" and "Ana" become
    // Ana, bob. The comparison goes by character code and not by locale, which puts "Álvaro" after
    // "Zoe".
    QList<ChatUser> users = byId.values();
    const auto key = [](const ChatUser &user) { return (user.name.isEmpty() ? user.email : user.name).toLower(); };
    std::stable_sort(
        users.begin(), users.end(), [&key](const ChatUser &a, const ChatUser &b) { return key(a) < key(b); });
    return users;
}

// A 401 or 403 only means this account may not list users; the fallbacks still work.
bool isRefusal(const AppFailure &failure)
{
    return failure.status() == 401 || failure.status() == 403;
}

QString roomIdOf(const QJsonValue &answer)
{
    const QJsonObject body = answer.toObject();
    // Room creation may answer with the id at the top level under either key. The nested "room"
    // object is opened when both are absent.
    for (const L key : {L("room_id"), L("id")}) {
        if (!json::isAbsent(body.value(key))) {
            return json::text(body.value(key));
        }
    }
    return json::text(json::strictObject(body, L("room")).value(L("room_id")));
}

} // namespace

ApiInternalChatRepository::ApiInternalChatRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<ChatRoom>> ApiInternalChatRepository::rooms()
{
    auto call = api::get(*m_client, QStringLiteral("/chat/rooms"));
    const QJsonValue body = co_await std::move(call);
    QList<ChatRoom> out;
    for (const QJsonObject &item : roomsListUnder(body, L("rooms"), L("data"))) {
        out.append(ChatRoom::fromJson(item));
    }
    // The room with the latest message comes first, and rooms with equal values keep the server's
    // order.
    std::stable_sort(
        out.begin(), out.end(), [](const ChatRoom &a, const ChatRoom &b) { return a.lastMessageAt > b.lastMessageAt; });
    co_return out;
}

QCoro::Task<QList<ConvMessage>> ApiInternalChatRepository::messages(QString roomId, QString myUserId)
{
    auto call = api::get(*m_client, QStringLiteral("/conversations/%1/messages").arg(api::seg(roomId)),
        kit::HttpQuery {{QStringLiteral("limit"), QStringLiteral("100")}});
    const QJsonValue body = co_await std::move(call);
    QList<QJsonObject> items = roomsListUnder(body, L("messages"), L("data"));
    // The sort has to run on the raw objects, because ConvMessage keeps just the hour and minute
    // label and the full time is gone after the conversion below.
    std::stable_sort(items.begin(), items.end(), &olderFirst);
    QList<ConvMessage> out;
    out.reserve(items.size());
    for (const QJsonObject &item : items) {
        ConvMessage message;
        message.id = json::text(item, L("id"));
        message.content = json::text(item, L("content"));
        message.type = json::textOr(item, L("message_type"), QStringLiteral("text"));
        message.senderId = json::text(item, L("sender_id"));
        // The side is decided here by comparing ids. "customer" marks any other sender, a
        // colleague included, so myUserId must be the id the server uses for this agent.
        message.senderType = message.senderId == myUserId ? QStringLiteral("agent") : QStringLiteral("customer");
        message.time = timeLabel(json::text(item, L("created_at")));
        message.mediaUrl = json::text(item, L("media_url"));
        // A fixed value, not read from the answer: a message the server lists counts as sent.
        message.status = QStringLiteral("sent");
        out.append(message);
    }
    co_return out;
}

QCoro::Task<> ApiInternalChatRepository::send(QString roomId, QString content)
{
    auto call = api::post(*m_client, QStringLiteral("/chat/messages"),
        QJsonObject {{"room_id", roomId}, {"content", content}, {"type", "text"}});
    co_await std::move(call);
}

QCoro::Task<> ApiInternalChatRepository::sendMedia(QString roomId, QString mediaUrl, QString type, QString content)
{
    // Takes the URL of a file that is already stored; nothing is uploaded here. The caption
    // travels as the content.
    auto call = api::post(*m_client, QStringLiteral("/chat/messages"),
        QJsonObject {{"room_id", roomId}, {"content", content}, {"media_url", mediaUrl}, {"type", type}});
    co_await std::move(call);
}

QCoro::Task<QString> ApiInternalChatRepository::uploadFile(QString path, QString name)
{
    // Not a coroutine itself: it passes on the upload's own task, and the caller awaits that.
    return uploadToStorage(*m_client, std::move(path), std::move(name));
}

QCoro::Task<> ApiInternalChatRepository::markRead(QString roomId)
{
    // A failed read mark is dropped, so the caller can't learn of it and opening a room isn't
    // disturbed. Exceptions of other types still get through.
    try {
        auto call = api::send(
            *m_client, kit::HttpRequest("POST", QStringLiteral("/conversations/%1/read").arg(api::seg(roomId))));
        co_await std::move(call);
    } catch (const AppFailure &) { }
}

QCoro::Task<QString> ApiInternalChatRepository::createDm(QString targetUserId)
{
    auto call = api::post(*m_client, QStringLiteral("/chat/dm"), QJsonObject {{"target_user_id", targetUserId}});
    const QJsonValue answer = co_await std::move(call);
    co_return roomIdOf(answer);
}

QCoro::Task<QString> ApiInternalChatRepository::createGroup(QString name, QStringList memberIds)
{
    // The member list is sent as given. The creator's own id is not added here.
    auto call = api::post(*m_client, QStringLiteral("/chat/rooms"),
        QJsonObject {{"name", name}, {"type", "group"}, {"member_ids", QJsonArray::fromStringList(memberIds)}});
    const QJsonValue answer = co_await std::move(call);
    co_return roomIdOf(answer);
}

QCoro::Task<std::optional<ChatUser>> ApiInternalChatRepository::userById(QString userId)
{
    // Without this check the path would end at "/users/" and name no user.
    if (userId.isEmpty()) {
        co_return std::nullopt;
    }
    // Declared outside the try block because it is parsed after it. A failed request gives
    // nullopt, the same result as an unknown user, so callers can't tell the two apart.
    QJsonValue body;
    try {
        auto call = api::get(*m_client, QStringLiteral("/users/") + api::seg(userId));
        body = co_await std::move(call);
    } catch (const AppFailure &) {
        co_return std::nullopt;
    }
    const QJsonObject object = body.toObject();
    // The record may be wrapped in "data" or be the body itself.
    const QJsonObject map = json::isAbsent(object.value(L("data"))) ? object : json::strictObject(object, L("data"));
    const ChatUser user = ChatUser::fromJson(map);
    if (user.id.isEmpty()) {
        co_return std::nullopt;
    }
    co_return user;
}

QCoro::Task<QList<ChatUser>> ApiInternalChatRepository::users()
{
    // Empty after a refusal. The fallbacks are awaited after the try block because C++ doesn't
    // allow co_await inside a catch handler.
    std::optional<QList<ChatUser>> paged;
    try {
        paged = co_await usersPaged();
    } catch (const AppFailure &failure) {
        // Failures such as a server error are passed on, since falling back would hide them behind
        // a possibly shorter list.
        if (!isRefusal(failure)) {
            throw;
        }
    }
    // A successful but empty directory also moves on to the fallbacks. Those turn their own
    // request failures into empty lists, so the final result can be empty without an error.
    if (paged && !paged->isEmpty()) {
        co_return *paged;
    }
    const QList<ChatUser> fromExtensions = co_await usersFromExtensions();
    if (!fromExtensions.isEmpty()) {
        co_return fromExtensions;
    }
    co_return co_await usersFromAgents();
}

QCoro::Task<QList<ChatUser>> ApiInternalChatRepository::usersPaged()
{
    // Keyed by id across all pages: a user who moves to a later page between two requests appears
    // once, with the later record.
    QMap<QString, ChatUser> byId;
    for (int page = 1; page <= maxUserPages; ++page) {
        auto call = api::get(*m_client, QStringLiteral("/users"),
            kit::HttpQuery {
                {QStringLiteral("limit"), QStringLiteral("100")}, {QStringLiteral("page"), QString::number(page)}});
        // A failure on any page leaves the method and discards the pages read so far. If it is a
        // 401 or 403, users() then continues with the extensions.
        const QJsonValue body = co_await std::move(call);
        QList<ChatUser> found;
        for (const QJsonObject &item : roomsListUnder(body, L("users"), L("data"))) {
            ChatUser user = ChatUser::fromJson(item);
            if (!user.id.isEmpty()) {
                found.append(user);
            }
        }
        // A page without a single usable id ends the reading, whatever total_pages says.
        if (found.isEmpty()) {
            break;
        }
        for (const ChatUser &user : found) {
            byId.insert(user.id, user);
        }
        bool ok = false;
        // A missing or unreadable total counts as 1, so reading stops after the first page. With a
        // total of 3, pages 1 to 3 are requested; with 50, the loop ends at maxUserPages, after
        // page 20.
        int totalPages = json::text(body.toObject().value(L("total_pages"))).toInt(&ok);
        if (!ok) {
            totalPages = 1;
        }
        if (page >= totalPages) {
            break;
        }
    }
    co_return sorted(byId);
}

QCoro::Task<QList<ChatUser>> ApiInternalChatRepository::usersFromExtensions()
{
    QJsonValue body;
    try {
        auto call = api::get(*m_client, QStringLiteral("/pbx/extensions"),
            kit::HttpQuery {{QStringLiteral("limit"), QStringLiteral("500")}});
        body = co_await std::move(call);
    } catch (const AppFailure &) {
        co_return QList<ChatUser> {};
    }
    QMap<QString, ChatUser> byId;
    for (const QJsonObject &item : roomsListUnder(body, L("extensions"), L("data"))) {
        // The id of the owning user, not of the extension. Extensions without a user are skipped,
        // and a user with several gets one entry, taken from the last one listed.
        const QString id = json::text(item, L("user_id"));
        if (id.isEmpty()) {
            continue;
        }
        ChatUser user;
        user.id = id;
        user.name = json::textFirstPresent(item, {L("user_name"), L("display_name"), L("caller_id_name")}).trimmed();
        user.email = json::text(item, L("user_email"));
        byId.insert(id, user);
    }
    co_return sorted(byId);
}

QCoro::Task<QList<ChatUser>> ApiInternalChatRepository::usersFromAgents()
{
    QJsonValue body;
    try {
        auto call = api::get(*m_client, QStringLiteral("/contact-center/agents"),
            kit::HttpQuery {{QStringLiteral("limit"), QStringLiteral("200")}});
        body = co_await std::move(call);
    } catch (const AppFailure &) {
        co_return QList<ChatUser> {};
    }
    QMap<QString, ChatUser> byId;
    for (const QJsonObject &item : roomsListUnder(body, L("agents"), L("data"))) {
        // Unlike the extensions, an agent record without a user_id may supply its own id instead.
        const QString id = json::textFirstPresent(item, {L("user_id"), L("id")});
        if (id.isEmpty()) {
            continue;
        }
        ChatUser user;
        user.id = id;
        user.name = json::textFirstPresent(item, {L("user_name"), L("name")}).trimmed();
        user.email = json::textFirstPresent(item, {L("user_email"), L("email")});
        byId.insert(id, user);
    }
    co_return sorted(byId);
}

} // namespace tervanis
