/*
 * Reads a channel message from JSON, accepting alternative keys for several fields, and converts
 * it to the ChannelMsg form. Reading lower-cases the type, and kindOf and mediaUrl rely on that,
 * since they compare against lower-case names exactly. A message built without fromJson must keep
 * to the same rule.
 */
#include "domain/entities/meta_channel_message.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Audio and video share the file kind; an empty or unrecognised type falls back to text.
ChannelMsgKind kindOf(const QString &type)
{
    if (type == "image"_L1) {
        return ChannelMsgKind::image;
    }
    if (type == "audio"_L1 || type == "video"_L1 || type == "file"_L1) {
        return ChannelMsgKind::file;
    }
    if (type == "template"_L1) {
        return ChannelMsgKind::templateMessage;
    }
    return ChannelMsgKind::text;
}

} // namespace

MetaChannelMessage MetaChannelMessage::fromJson(const QJsonObject &map)
{
    QList<QJsonObject> attachments;
    const QJsonValue list = map.value("attachments"_L1);
    if (list.isArray()) {
        const QJsonArray elements = list.toArray();
        for (const QJsonValue &element : elements) {
            // Elements that are not objects are skipped, so the first attachment is the first
            // object: [null, {"url": "a"}] yields "a".
            if (element.isObject()) {
                attachments.append(element.toObject());
            }
        }
    }
    return MetaChannelMessage {
        .id = textShortestFirstNonEmpty(map, {"id"_L1, "message_id"_L1}),
        .direction = textShortestFirstNonEmpty(map, {"direction"_L1}).toLower(),
        .type = textShortestFirstNonEmpty(map, {"message_type"_L1, "type"_L1}).toLower(),
        .text = textShortestFirstNonEmpty(map, {"text"_L1, "body"_L1}),
        .attachments = attachments,
        .status = textShortestFirstNonEmpty(map, {"status"_L1}).toLower(),
        .timestamp = textShortestFirstNonEmpty(map, {"created_at"_L1, "timestamp"_L1}),
    };
}

QString MetaChannelMessage::firstAttachmentUrl() const
{
    // first() must not be called on an empty list.
    if (attachments.isEmpty()) {
        return {};
    }
    return json::textShortest(attachments.first().value("url"_L1));
}

QString MetaChannelMessage::mediaUrl() const
{
    // Attachments of other types, such as a template, are ignored even when they carry a url.
    if (type == "image"_L1 || type == "audio"_L1 || type == "video"_L1 || type == "file"_L1) {
        return firstAttachmentUrl();
    }
    return {};
}

// The time label is empty when the timestamp cannot be parsed; the message is still converted.
ChannelMsg MetaChannelMessage::toChannelMsg() const
{
    return ChannelMsg {
        .id = id,
        .text = text,
        .outbound = outbound(),
        .kind = kindOf(type),
        .mediaUrl = mediaUrl(),
        .caption = {},
        .senderName = {},
        .time = localHourMinute(timestamp),
        .badge = {},
        .failed = failed(),
    };
}

} // namespace tervanis
