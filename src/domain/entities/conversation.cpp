/*
 * Reads inbox conversations and transfer targets from JSON and answers questions about
 * conversations and their messages. Channel-specific values live in two places, the JSON text in
 * channelId and the metadata object; pick searches them in that order for the accessors built on
 * it. The parsed text is not cached, so each such lookup parses channelId again. The bot's
 * captured data takes a separate path that reads metadata alone and restores the record's key
 * order.
 */
#include "domain/entities/conversation.h"

#include "domain/entities/json_read.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

AgentConversation AgentConversation::fromJson(const QJsonObject &map)
{
    const QJsonValue metadata = map.value("metadata"_L1);
    // botCapturedOrder stays empty here, since the parsed object no longer knows the written key
    // order; a reader that has the raw text must fill it afterwards.
    return AgentConversation {
        .id = textShortestOr(map, "id"_L1),
        .channel = textShortestOr(map, "channel"_L1),
        .status = textShortestOr(map, "status"_L1),
        .customerId = textShortestOr(map, "customer_id"_L1),
        .customerName = textShortestOr(map, "customer_name"_L1),
        .customerIdentifier = textShortestOr(map, "customer_identifier"_L1),
        .assignedAgentName = textShortestOr(map, "assigned_agent_name"_L1),
        .priority = textShortestOr(map, "priority"_L1),
        .slaBreached = isTrue(map.value("sla_breached"_L1)),
        .startedAt = textShortestOr(map, "started_at"_L1),
        .originId = textShortestOr(map, "origin_id"_L1),
        .channelId = textShortestOr(map, "channel_id"_L1),
        .metadata = metadata.isObject() ? metadata.toObject() : QJsonObject(),
        .assignedTeamId = textShortestOr(map, "assigned_team_id"_L1),
    };
}

QString AgentConversation::displayName() const
{
    // The literal text "unknown" counts as no name, so the customer identifier is shown instead.
    if (!customerName.isEmpty() && customerName != "unknown"_L1) {
        return customerName;
    }
    return customerIdentifier;
}

QJsonObject AgentConversation::channelData() const
{
    const QString raw = channelId.trimmed();
    // A plain id does not start with a brace and is turned away before the parser runs.
    if (raw.isEmpty() || !raw.startsWith(u'{')) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    return document.object();
}

// Metadata is used when the channel data lacks the key and also when its value is empty text:
// "bot_id" as "" in channelId and "7" in metadata gives "7".
QString AgentConversation::pick(QLatin1StringView key) const
{
    const QString fromChannel = textShortest(channelData().value(key));
    if (!fromChannel.isEmpty()) {
        return fromChannel;
    }
    return textShortest(metadata.value(key));
}

QString AgentConversation::tgBotId() const
{
    return pick("bot_id"_L1);
}
QString AgentConversation::tgChatId() const
{
    return pick("chat_id"_L1);
}
QString AgentConversation::tgUsername() const
{
    return pick("contact_username"_L1);
}
QString AgentConversation::waCloudAccountId() const
{
    return pick("account_id"_L1);
}
QString AgentConversation::waSessionId() const
{
    return pick("session_id"_L1);
}
QString AgentConversation::handoffReason() const
{
    return pick("handoff_reason"_L1);
}
QString AgentConversation::handoffRequestedAt() const
{
    return pick("handoff_requested_at"_L1);
}

// Without a stored phone the customer identifier stands in; it can itself be empty, so callers
// still have to check the result.
QString AgentConversation::waCloudPhone() const
{
    const QString value = pick("contact_phone"_L1);
    return value.isEmpty() ? customerIdentifier : value;
}

QString AgentConversation::waChatJid() const
{
    const QString value = pick("chat_jid"_L1);
    return value.isEmpty() ? customerIdentifier : value;
}

QString AgentConversation::metaPlatform() const
{
    const QString value = pick("platform"_L1);
    if (!value.isEmpty()) {
        return value;
    }
    // Without a stored platform, every channel other than "instagram" gives "messenger", so this
    // result alone does not prove which channel the conversation uses.
    return channel == "instagram"_L1 ? u"instagram"_s : u"messenger"_s;
}

std::optional<QDateTime> AgentConversation::windowExpiresAt() const
{
    const std::optional<QDateTime> expiry = parseIsoInstantUtc(pick("window_expires_at"_L1));
    if (!expiry) {
        return std::nullopt;
    }
    return expiry->toLocalTime();
}

bool AgentConversation::windowClosedAt(const QDateTime &now) const
{
    // Instants compare the same in any zone; skipping the local conversion keeps the inbox redraw cheap.
    const std::optional<QDateTime> expiry = parseIsoInstantUtc(pick("window_expires_at"_L1));
    // An unknown expiry counts as not closed. The comparison is strict, so at the exact expiry
    // instant the window is still open.
    return expiry && now > *expiry;
}

QJsonObject AgentConversation::botCapturedData() const
{
    const QJsonValue value = metadata.value("bot_captured_data"_L1);
    return value.isObject() ? value.toObject() : QJsonObject();
}

// The first pass follows botCapturedOrder, skipping keys the data lacks and repeated ones; the
// second adds what is left in the object's sorted order. With the order b, a, b and data holding
// a, b and c, the result is b, a, c. Each key in the data therefore appears exactly once, even
// when the order is empty.
QList<std::pair<QString, QJsonValue>> AgentConversation::botCapturedEntries() const
{
    const QJsonObject data = botCapturedData();
    QList<std::pair<QString, QJsonValue>> entries;
    QStringList named;
    for (const QString &key : botCapturedOrder) {
        if (data.contains(key) && !named.contains(key)) {
            entries.append({key, data.value(key)});
            named.append(key);
        }
    }
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (!named.contains(it.key())) {
            entries.append({it.key(), it.value()});
        }
    }
    return entries;
}

QString ConvMessage::normalizedStatus(const QString &code)
{
    if (code == "delivered"_L1 || code == "read"_L1) {
        return code;
    }
    return u"sent"_s;
}

// Bot and system messages count as the contact centre's side along with the agent's; an empty or
// unfamiliar sender type falls on the other side.
bool ConvMessage::mine() const
{
    return senderType == "agent"_L1 || senderType == "bot"_L1 || senderType == "system"_L1;
}

QString ConvMessage::display() const
{
    if (!content.isEmpty()) {
        return content;
    }
    if (!type.isEmpty() && type != "text"_L1) {
        // A message without text is labelled by its type with the first letter raised: "audio"
        // becomes "📎 Audio".
        return u"📎 "_s + type.left(1).toUpper() + type.mid(1);
    }
    return content;
}

namespace {

bool looksLikeImage(const QString &url)
{
    // The query is cut off before the extension test and case is ignored, so "/a/photo.JPG?size=2"
    // is compared as "/a/photo.jpg".
    const QString path = url.section(u'?', 0, 0).toLower();
    for (const QLatin1StringView extension : {".png"_L1, ".jpg"_L1, ".jpeg"_L1, ".gif"_L1, ".webp"_L1}) {
        if (path.endsWith(extension)) {
            return true;
        }
    }
    return false;
}

} // namespace

// A media URL is required even when the type says image. The type may be the bare word or a MIME
// type such as "image/png"; for other types the URL's extension decides, so a "document" ending in
// ".png" is still an image.
bool ConvMessage::isImage() const
{
    if (!hasMedia()) {
        return false;
    }
    if (type == "image"_L1 || type.startsWith("image/"_L1)) {
        return true;
    }
    return looksLikeImage(mediaUrl);
}

// The status is stored as given, without passing through normalizedStatus, so a caller holding a
// raw code has to normalise it first.
ConvMessage ConvMessage::copyWith(const QString &newStatus) const
{
    ConvMessage copy = *this;
    copy.status = newStatus;
    return copy;
}

TransferTeam TransferTeam::fromJson(const QJsonObject &map)
{
    return TransferTeam {
        .id = textShortestFirstPresent(map, {"id"_L1, "team_id"_L1}),
        .name = textShortestFirstPresent(map, {"name"_L1, "team_name"_L1}, u"Equipo"_s),
    };
}

TransferAgent TransferAgent::fromJson(const QJsonObject &map)
{
    return TransferAgent {
        .id = textShortestFirstPresent(map, {"user_id"_L1, "id"_L1}),
        .name = textShortestFirstPresent(map, {"user_name"_L1, "name"_L1, "user_email"_L1}, u"Agente"_s),
        .channelsEnabled = textShortestOr(map, "channels_enabled"_L1),
    };
}

} // namespace tervanis
