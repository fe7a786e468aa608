#include "domain/entities/chat_room.h"

#include "domain/entities/json_read_b.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace jsonb;

namespace {

qint64 strictCount(const QJsonObject &map, QLatin1StringView key)
{
    const QJsonValue value = map.value(key);
    if (isAbsent(value)) {
        return 0;
    }
    if (!isInteger(value)) {
        throw JsonFormatError("chat room: \"" + std::string(key.data(), key.size()) + "\" is not an integer");
    }
    return value.toInteger();
}

} // namespace

ChatRoom ChatRoom::fromJson(const QJsonObject &map)
{
    return ChatRoom {
        .id = firstPresent(map, {"room_id"_L1, "id"_L1}),
        .title = str(map, "title"_L1),
        .type = str(map, "type"_L1, u"group"_s),
        .membersCount = strictCount(map, "members_count"_L1),
        .unreadCount = strictCount(map, "unread_count"_L1),
        .lastMessagePreview = str(map, "last_message_preview"_L1),
        .lastMessageAt = str(map, "last_message_at"_L1),
        .peerId = str(map, "peer_id"_L1),
    };
}

bool ChatRoom::isDirect() const
{
    return type == "direct"_L1 || type == "dm"_L1;
}

QString ChatRoom::displayName() const
{
    if (!title.isEmpty()) {
        return title;
    }
    return isDirect() ? u"Mensaje directo"_s : u"Sala sin nombre"_s;
}

ChatUser ChatUser::fromJson(const QJsonObject &map)
{
    const QJsonValue fullName = map.value("full_name"_L1);
    const QString name
        = isAbsent(fullName) ? str(map, "first_name"_L1) + u' ' + str(map, "last_name"_L1) : text(fullName);
    return ChatUser {
        .id = str(map, "id"_L1),
        .name = name.trimmed(),
        .email = str(map, "email"_L1),
        .role = firstPresent(map, {"role_name"_L1, "role_code"_L1}),
    };
}

} // namespace tervanis
