#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A room of the agents' internal chat.
struct ChatRoom
{
    QString id;
    QString title;
    QString type = QStringLiteral("group"); // "direct" or "dm" for one-to-one rooms
    qint64 membersCount = 0;
    qint64 unreadCount = 0;
    QString lastMessagePreview;
    QString lastMessageAt; // server time text as received
    QString peerId;

    // Throws json::JsonFormatError when a count is present and not an integer.
    static ChatRoom fromJson(const QJsonObject &map);

    bool isDirect() const;
    QString displayName() const;
};

// A user of the tenant's directory.
struct ChatUser
{
    QString id;
    QString name;
    QString email;
    QString role;

    static ChatUser fromJson(const QJsonObject &map);
};

} // namespace tervanis
