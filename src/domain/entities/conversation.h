#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

// A customer conversation of the agent's omnichannel inbox.
struct AgentConversation
{
    QString id;
    QString channel;
    QString status;
    QString customerId;
    QString customerName;
    QString customerIdentifier;
    QString assignedAgentName;
    QString priority;
    bool slaBreached = false;
    QString startedAt; // server text as received (or the inbox's short label)
    QString originId;
    QString channelId; // for channel-mirrored conversations: a JSON object of channel data, as text
    QJsonObject metadata;
    QString assignedTeamId;
    // The keys of metadata.bot_captured_data in the order the record writes them, when the reader saw its text:
    // the parsed object keeps them sorted.
    QStringList botCapturedOrder;

    static AgentConversation fromJson(const QJsonObject &map);

    QString displayName() const;
    bool isWaiting() const { return status == QLatin1String("waiting"); }
    bool isClosed() const { return status == QLatin1String("closed"); }
    QString realId() const { return originId.isEmpty() ? id : originId; }
    QJsonObject channelData() const;

    QString tgBotId() const;
    QString tgChatId() const;
    QString tgUsername() const;
    QString waCloudAccountId() const;
    QString waSessionId() const;
    QString handoffReason() const;
    QString handoffRequestedAt() const;
    QString waCloudPhone() const;
    QString waChatJid() const;
    QString metaPlatform() const;

    // Local time at which the channel's customer-service window closes; nothing when unknown.
    std::optional<QDateTime> windowExpiresAt() const;
    bool windowClosedAt(const QDateTime &now) const;
    QJsonObject botCapturedData() const;
    // The bot's captured entries in the record's order; keys the order does not name follow, sorted.
    QList<std::pair<QString, QJsonValue>> botCapturedEntries() const;

    // Conversations are the same conversation when their ids match, whatever else changed.
    friend bool operator==(const AgentConversation &a, const AgentConversation &b) { return a.id == b.id; }

private:
    QString pick(QLatin1StringView key) const;
};

inline size_t qHash(const AgentConversation &conversation, size_t seed = 0) noexcept
{
    return qHash(conversation.id, seed);
}

// One message of a contact-centre conversation or of the internal agent chat (filled by the repositories).
struct ConvMessage
{
    QString id;
    QString content;
    QString type;
    QString senderName;
    QString senderType;
    QString time; // display label made by the repository
    bool isInternal = false;
    QString mediaUrl;
    QString senderId;
    QString status;

    // "delivered" and "read" stay; every other code, an absent one included, is "sent".
    static QString normalizedStatus(const QString &code);

    bool mine() const;
    QString display() const;
    bool hasMedia() const { return !mediaUrl.isEmpty(); }
    bool isImage() const;
    bool isSent() const { return status == QLatin1String("sent"); }
    bool isDelivered() const { return status == QLatin1String("delivered"); }
    bool isRead() const { return status == QLatin1String("read"); }
    ConvMessage copyWith(const QString &newStatus) const;
};

struct TransferTeam
{
    QString id;
    QString name;

    static TransferTeam fromJson(const QJsonObject &map);
};

struct TransferAgent
{
    QString id;
    QString name;
    QString channelsEnabled; // text form of whatever the back-end sends, a list included

    static TransferAgent fromJson(const QJsonObject &map);
    bool handlesChat() const { return channelsEnabled.contains(QLatin1String("chat")); }
};

} // namespace tervanis
