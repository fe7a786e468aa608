/*
 * Reads internal chat rooms and directory users from JSON and derives the name shown for a room.
 * Counts are strict and abort the room on a wrong type, while several texts have defaults. The
 * room type decides both whether the room is direct and which placeholder an untitled one gets.
 */
#include "domain/entities/chat_room.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

qint64 strictCount(const QJsonObject &map, QLatin1StringView key)
{
    const QJsonValue value = map.value(key);
    if (isAbsent(value)) {
        return 0;
    }
    if (!isInteger(value)) {
        // The message is built from pointer and length because a Latin-1 view need not end in a
        // null character.
        throw JsonFormatError("chat room: \"" + std::string(key.data(), key.size()) + "\" is not an integer");
    }
    return value.toInteger();
}

} // namespace

ChatRoom ChatRoom::fromJson(const QJsonObject &map)
{
    return ChatRoom {
        .id = textShortestFirstPresent(map, {"room_id"_L1, "id"_L1}),
        .title = textShortestOr(map, "title"_L1),
        .type = textShortestOr(map, "type"_L1, u"group"_s),
        .membersCount = strictCount(map, "members_count"_L1),
        .unreadCount = strictCount(map, "unread_count"_L1),
        .lastMessagePreview = textShortestOr(map, "last_message_preview"_L1),
        .lastMessageAt = textShortestOr(map, "last_message_at"_L1),
        .peerId = textShortestOr(map, "peer_id"_L1),
    };
}

bool ChatRoom::isDirect() const
{
    return type == "direct"_L1 || type == "dm"_L1;
}

// The title wins; without one, a "dm" room shows "Mensaje directo" and a "group" room "Sala sin
// nombre".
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
    // Only an absent full_name leads to joining the two name parts. The space is added even when
    // one part is empty, so the trim below is needed: a first name "Ana" alone gives "Ana " and
    // then "Ana".
    const QString name = isAbsent(fullName)
        ? textShortestOr(map, "first_name"_L1) + u' ' + textShortestOr(map, "last_name"_L1)
        : textShortest(fullName);
    return ChatUser {
        .id = textShortestOr(map, "id"_L1),
        .name = name.trimmed(),
        .email = textShortestOr(map, "email"_L1),
        .role = textShortestFirstPresent(map, {"role_name"_L1, "role_code"_L1}),
    };
}

} // namespace tervanis
