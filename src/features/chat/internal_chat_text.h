#pragma once

// The texts the internal chat derives from its data: titles, the export file and the kind of an attachment.

#include "domain/entities/chat_room.h"
#include "domain/entities/conversation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tervanis {

class AppLocalizations;

// A room's title: its own title, else (one-to-one) the peer's name or e-mail from the directory, else the
// room kind's fallback.
QString roomDisplayName(const ChatRoom &room, const std::optional<QHash<QString, ChatUser>> &usersById);

// The title a room is shown under: a one-to-one room's loaded peer name comes before everything else.
QString roomTitle(const ChatRoom &room, const QString &peerName,
    const std::optional<QHash<QString, ChatUser>> &usersById);

// The icon of a room kind.
char16_t roomIcon(const QString &type);

// "image" for a file name whose extension is a picture format the chat previews, else "file".
QString attachmentType(const QString &fileName);

// The name a downloaded attachment is offered under: the message text, else the URL's last path segment.
QString suggestedDownloadName(const ConvMessage &message);

// Local date and time as "yyyy-MM-dd HH:mm:ss.zzz", with three more digits only for non-zero microseconds.
QString exportTimestamp(const QDateTime &local);

// The exported room: heading, export time, a rule and one line per message, each ending in a line feed.
QString internalChatExportText(
    const AppLocalizations &l10n, const QString &title, const QList<ConvMessage> &messages, const QDateTime &now);

// "chat-<title>.txt" with every run of characters other than ASCII letters, digits, "_" and "-" as one "_".
QString internalChatExportFileName(const QString &title);

} // namespace tervanis
