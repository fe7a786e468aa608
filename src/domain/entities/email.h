#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tervanis {

// An attachment of a received mail; `index` is its position in the message's attachment list.
struct EmailInboxAttachment
{
    QString id;
    qint64 index = -1;
    QString filename = QStringLiteral("adjunto");
    qint64 size = 0;
    QString contentType;

    static EmailInboxAttachment fromJson(const QJsonObject &map, qint64 index);

    bool isDownloadable() const { return !id.isEmpty() || index >= 0; }
    bool isImage() const { return contentType.toLower().startsWith(QLatin1String("image/")); }
};

// A message of the inbox or of the sent folder.
struct EmailMessage
{
    QString id;
    QString fromEmail;
    QString fromName;
    QStringList toEmails;
    QString subject = QStringLiteral("(sin asunto)");
    QString bodyHtml;
    QString bodyText;
    bool hasAttachments = false;
    QList<EmailInboxAttachment> attachments;
    bool isRead = false;
    QString date; // server ISO-8601 text as received

    static EmailMessage fromJson(const QJsonObject &map);

    QString senderLabel() const;
    // "dd/MM HH:mm" in local time; an unreadable date shows its part before the first "T".
    QString whenShort() const;
};

// An account the user may send from.
struct EmailServer
{
    QString id;
    QString name;
    QString fromEmail;
    bool isDefault = false;

    static EmailServer fromJson(const QJsonObject &map);
    QString label() const;
};

// A file picked for an outgoing mail.
struct EmailAttachmentUpload
{
    QString filename;
    QString contentBase64;
    QString contentType;

    QJsonObject toJson() const;
};

// A mail contact list created on the server.
struct EmailContactList
{
    QString id;

    static EmailContactList fromJson(const QJsonObject &map);
};

} // namespace tervanis
