/*
 * Pure functions that turn rooms and messages into the strings and icons shown or saved by the
 * chat. Titles fall through a chain of sources until one is usable, and the export text is built
 * line by line from messages in the order given. Nothing here keeps state between calls apart from
 * constant lookup data.
 */
#include "features/chat/internal_chat_text.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "features/chat/chat_icons.h"

#include <QRegularExpression>
#include <QUrl>

namespace tervanis {

QString roomDisplayName(const ChatRoom &room, const std::optional<QHash<QString, ChatUser>> &usersById)
{
    if (!room.title.isEmpty()) {
        return room.title;
    }
    // The directory is optional and may lack the peer; in both cases the room's own fallback below
    // is used.
    if (room.isDirect() && !room.peerId.isEmpty() && usersById && usersById->contains(room.peerId)) {
        const ChatUser user = usersById->value(room.peerId);
        return user.name.isEmpty() ? user.email : user.name;
    }
    return room.displayName();
}

QString roomTitle(
    const ChatRoom &room, const QString &peerName, const std::optional<QHash<QString, ChatUser>> &usersById)
{
    // A peer name wins even over a title set on the room, but a one-to-one room without a peer id
    // does not use it.
    if (room.isDirect() && !room.peerId.isEmpty() && !peerName.isEmpty()) {
        return peerName;
    }
    return roomDisplayName(room, usersById);
}

char16_t roomIcon(const QString &type)
{
    if (type == QLatin1String("direct")) {
        return AppIcons::person;
    }
    if (type == QLatin1String("group")) {
        return AppIcons::group;
    }
    if (type == QLatin1String("support")) {
        return AppIcons::supportAgent;
    }
    if (type == QLatin1String("web_visitor")) {
        return AppIcons::globe;
    }
    // An unknown or empty type gets the general forum icon.
    return AppIcons::forum;
}

QString attachmentType(const QString &fileName)
{
    // "Photo.JPG" gives "jpg" and so "image"; "archive.tar.gz" gives "gz" and so "file". Without a
    // dot the whole name is tested, so a bare "png" counts as a picture.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    static const QStringList pictures {"jpg", "jpeg", "png", "gif", "webp"};
    return pictures.contains(extension) ? QStringLiteral("image") : QStringLiteral("file");
}

QString suggestedDownloadName(const ConvMessage &message)
{
    const QString content = message.content.trimmed();
    if (!content.isEmpty()) {
        return content;
    }
    // For "files/a.pdf?v=1" the last segment is "a.pdf?v=1", and cutting at the question mark
    // leaves "a.pdf". The result can be empty, which the caller has to handle.
    const QString lastSegment = message.mediaUrl.section(QLatin1Char('/'), -1);
    return lastSegment.section(QLatin1Char('?'), 0, 0);
}

QString exportTimestamp(const QDateTime &local)
{
    // QDateTime keeps milliseconds only, so the microsecond digits never apply to its times.
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString internalChatExportText(
    const AppLocalizations &l10n, const QString &title, const QList<ConvMessage> &messages, const QDateTime &now)
{
    QString text;
    text += l10n.ichatExportHeading() + title + QLatin1Char('\n');
    text += l10n.ichatExported() + exportTimestamp(now) + QLatin1Char('\n');
    text += QString(40, QChar(0x2500)) + QLatin1Char('\n');
    for (const ConvMessage &message : messages) {
        QString sender;
        if (message.mine()) {
            sender = l10n.ichatMe();
        } else {
            sender = message.senderName.isEmpty() ? l10n.ichatUser() : message.senderName;
        }
        text += QLatin1Char('[') + message.time + QStringLiteral("] ") + sender + QStringLiteral(": ")
            + message.display() + QLatin1Char('\n');
    }
    return text;
}

QString internalChatExportFileName(const QString &title)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString stem = title;
    stem.replace(others, QStringLiteral("_"));
    if (stem.isEmpty()) {
        stem = QStringLiteral("chat");
    }
    return QStringLiteral("chat-") + stem + QStringLiteral(".txt");
}

} // namespace tervanis
