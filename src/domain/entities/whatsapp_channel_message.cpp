/*
 * Reads messages of a linked WhatsApp session from JSON and converts them to ChannelMsg. A message
 * is own when either its direction or its from_me flag says so, which is why readFromMe accepts
 * several spellings of true.
 */
#include "domain/entities/whatsapp_channel_message.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Accepts a JSON true, the whole number 1 and the text "true" in any case; other values mean not
// own.
bool readFromMe(const QJsonValue &value)
{
    if (isTrue(value)) {
        return true;
    }
    if (isInteger(value) && value.toInteger() == 1) {
        return true;
    }
    // Numbers are settled above, so they are kept out of the text comparison.
    return !value.isDouble() && textShortest(value).toLower() == "true"_L1;
}

// Matches lower-cased types only, which fromJson provides; unknown or empty types become text.
ChannelMsgKind whatsappChannelMessageKindOf(const QString &type)
{
    if (type == "image"_L1) {
        return ChannelMsgKind::image;
    }
    if (type == "sticker"_L1) {
        return ChannelMsgKind::sticker;
    }
    if (type == "document"_L1 || type == "audio"_L1 || type == "video"_L1) {
        return ChannelMsgKind::file;
    }
    if (type == "location"_L1) {
        return ChannelMsgKind::location;
    }
    return ChannelMsgKind::text;
}

} // namespace

WaChannelMessage WaChannelMessage::fromJson(const QJsonObject &map)
{
    return WaChannelMessage {
        .id = textShortestFirstNonEmpty(map, {"id"_L1, "message_id"_L1, "msg_id"_L1}),
        .direction = textShortestFirstNonEmpty(map, {"direction"_L1}).toLower(),
        .fromMe = readFromMe(map.value("from_me"_L1)),
        .text = textShortestFirstNonEmpty(map, {"content"_L1, "body"_L1, "text"_L1}),
        .type = textShortestFirstNonEmpty(map, {"message_type"_L1, "type"_L1}).toLower(),
        .mediaUrl = textShortestFirstNonEmpty(map, {"media_url"_L1}),
        .caption = textShortestFirstNonEmpty(map, {"caption"_L1}),
        .senderName = textShortestFirstNonEmpty(map, {"sender_name"_L1, "push_name"_L1}),
        .timestamp = textShortestFirstNonEmpty(map, {"timestamp"_L1, "created_at"_L1}),
    };
}

ChannelMsg WaChannelMessage::toChannelMsg() const
{
    const bool own = outbound();
    // The sender name is kept for incoming messages only. No delivery status is read for this
    // channel, so failed is always false.
    return ChannelMsg {
        .id = id,
        .text = text,
        .outbound = own,
        .kind = whatsappChannelMessageKindOf(type),
        .mediaUrl = mediaUrl,
        .caption = caption,
        .senderName = own ? QString() : senderName,
        .time = localHourMinute(timestamp),
        .badge = {},
        .failed = false,
    };
}

} // namespace tervanis
