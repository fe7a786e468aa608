/*
 * Decodes Telegram messages from JSON and converts them to the ChannelMsg form. fromJson
 * lower-cases direction and type, and the exact comparisons in outbound and kindOf depend on that.
 * toChannelMsg then derives side, kind and clock text from the stored strings.
 */
#include "domain/entities/telegram_channel_message.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Audio, video and voice share the file kind with documents. An unlisted or empty type falls
// through to text, so such a message still carries its body.
ChannelMsgKind kindOf(const QString &type)
{
    if (type == "photo"_L1) {
        return ChannelMsgKind::image;
    }
    if (type == "sticker"_L1) {
        return ChannelMsgKind::sticker;
    }
    if (type == "document"_L1 || type == "audio"_L1 || type == "video"_L1 || type == "voice"_L1) {
        return ChannelMsgKind::file;
    }
    if (type == "location"_L1) {
        return ChannelMsgKind::location;
    }
    return ChannelMsgKind::text;
}

} // namespace

TelegramChannelMessage TelegramChannelMessage::fromJson(const QJsonObject &map)
{
    return TelegramChannelMessage {
        .id = textShortestFirstNonEmpty(map, {"id"_L1, "message_id"_L1}),
        .direction = textShortestFirstNonEmpty(map, {"direction"_L1}).toLower(),
        .type = textShortestFirstNonEmpty(map, {"type"_L1}).toLower(),
        .fromUsername = textShortestFirstNonEmpty(map, {"from_username"_L1}),
        .text = textShortestFirstNonEmpty(map, {"body"_L1, "text"_L1}),
        .mediaCaption = textShortestFirstNonEmpty(map, {"media_caption"_L1}),
        .timestamp = textShortestFirstNonEmpty(map, {"timestamp"_L1, "created_at"_L1}),
    };
}

ChannelMsg TelegramChannelMessage::toChannelMsg() const
{
    const bool own = outbound();
    // The media address stays empty and failed stays false because this struct holds neither an
    // address nor a delivery status. Own messages carry no sender name.
    return ChannelMsg {
        .id = id,
        .text = text,
        .outbound = own,
        .kind = kindOf(type),
        .mediaUrl = {},
        .caption = mediaCaption,
        .senderName = own ? QString() : fromUsername,
        .time = localHourMinute(timestamp),
        .badge = {},
        .failed = false,
    };
}

} // namespace tervanis
