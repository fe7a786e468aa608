/*
 * Reads WhatsApp Cloud messages and templates from JSON and converts the messages to ChannelMsg.
 * The readers normalise case, lower for message direction, type and status and upper for template
 * category and status, because later comparisons are exact. toChannelMsg needs the customer's
 * phone from its caller to place messages without a direction.
 */
#include "domain/entities/wacloud_channel.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Types not listed here, audio and video among them, become text.
ChannelMsgKind wacloudChannelKindOf(const QString &type)
{
    if (type == "image"_L1) {
        return ChannelMsgKind::image;
    }
    if (type == "sticker"_L1) {
        return ChannelMsgKind::sticker;
    }
    if (type == "document"_L1) {
        return ChannelMsgKind::file;
    }
    if (type == "location"_L1) {
        return ChannelMsgKind::location;
    }
    if (type == "template"_L1) {
        return ChannelMsgKind::templateMessage;
    }
    return ChannelMsgKind::text;
}

} // namespace

WaCloudMessage WaCloudMessage::fromJson(const QJsonObject &map)
{
    return WaCloudMessage {
        .id = textShortestFirstNonEmpty(map, {"id"_L1, "message_id"_L1}),
        .fromPhone = textShortestFirstNonEmpty(map, {"from_phone"_L1, "from"_L1}),
        .direction = textShortestFirstNonEmpty(map, {"direction"_L1}).toLower(),
        .text = textShortestFirstNonEmpty(map, {"body"_L1, "text"_L1}),
        .type = textShortestFirstNonEmpty(map, {"type"_L1}).toLower(),
        .status = textShortestFirstNonEmpty(map, {"status"_L1}).toLower(),
        .timestamp = textShortestFirstNonEmpty(map, {"timestamp"_L1, "created_at"_L1}),
        .mediaUrl = textShortestFirstNonEmpty(map, {"media_url"_L1}),
    };
}

ChannelMsg WaCloudMessage::toChannelMsg(const QString &customerPhone) const
{
    // A known direction decides alone. With an empty or unknown one the message is own unless its
    // sender is the customer: for customerPhone "100", a fromPhone of "100" is incoming, while
    // "200" or an empty one is outgoing.
    bool outbound = true;
    if (direction == "inbound"_L1) {
        outbound = false;
    } else if (direction != "outbound"_L1) {
        outbound = fromPhone != customerPhone;
    }
    const bool isTemplate = type == "template"_L1;
    return ChannelMsg {
        .id = id,
        .text = text,
        .outbound = outbound,
        .kind = wacloudChannelKindOf(type),
        .mediaUrl = mediaUrl,
        .caption = {},
        .senderName = {},
        .time = localHourMinute(timestamp),
        .badge = isTemplate ? u"Plantilla"_s : QString(),
        .failed = status == "failed"_L1,
    };
}

WaCloudTemplate WaCloudTemplate::fromJson(const QJsonObject &map)
{
    // Upper-casing the status lets isApproved accept "approved" and "Approved" as well.
    return WaCloudTemplate {
        .name = textShortestFirstNonEmpty(map, {"name"_L1}),
        .language = textShortestFirstNonEmpty(map, {"language"_L1}),
        .category = textShortestFirstNonEmpty(map, {"category"_L1}).toUpper(),
        .status = textShortestFirstNonEmpty(map, {"status"_L1}).toUpper(),
    };
}

} // namespace tervanis
