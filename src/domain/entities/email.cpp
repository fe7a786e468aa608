#include "domain/entities/email.h"

#include "domain/entities/json_read_b.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace jsonb;

EmailInboxAttachment EmailInboxAttachment::fromJson(const QJsonObject &map, qint64 index)
{
    const QJsonValue size = map.value("size"_L1);
    qint64 bytes = 0;
    if (isInteger(size)) {
        bytes = size.toInteger();
    } else if (!size.isUndefined()) {
        bytes = parseWholeNumber(text(size)).value_or(0);
    }
    return EmailInboxAttachment {
        .id = str(map, "id"_L1),
        .index = index,
        .filename = firstPresent(map, {"filename"_L1, "name"_L1}, u"adjunto"_s),
        .size = bytes,
        .contentType = str(map, "content_type"_L1),
    };
}

namespace {

QStringList recipients(const QJsonObject &map)
{
    const QStringList listed = nonEmptyTexts(map.value("to_emails"_L1));
    if (!listed.isEmpty()) {
        return listed;
    }
    const QString single = str(map, "to_email"_L1);
    return single.isEmpty() ? QStringList() : QStringList {single};
}

QList<EmailInboxAttachment> attachmentsOf(const QJsonValue &value)
{
    QList<EmailInboxAttachment> result;
    if (!value.isArray()) {
        return result;
    }
    const QJsonArray list = value.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).isObject()) {
            result.append(EmailInboxAttachment::fromJson(list.at(i).toObject(), i));
        }
    }
    return result;
}

} // namespace

EmailMessage EmailMessage::fromJson(const QJsonObject &map)
{
    return EmailMessage {
        .id = str(map, "id"_L1),
        .fromEmail = firstPresent(map, {"from_email"_L1, "from"_L1}),
        .fromName = str(map, "from_name"_L1),
        .toEmails = recipients(map),
        .subject = str(map, "subject"_L1, u"(sin asunto)"_s),
        .bodyHtml = str(map, "body_html"_L1),
        .bodyText = str(map, "body_text"_L1),
        .hasAttachments = isTrue(map.value("has_attachments"_L1)),
        .attachments = attachmentsOf(map.value("attachments"_L1)),
        .isRead = isTrue(map.value("is_read"_L1)),
        .date = firstPresent(map, {"received_at"_L1, "sent_at"_L1, "created_at"_L1}),
    };
}

QString EmailMessage::senderLabel() const
{
    const QString name = fromName.trimmed();
    return name.isEmpty() ? fromEmail : name;
}

QString EmailMessage::whenShort() const
{
    const std::optional<QDateTime> when = parseIsoDateTime(date);
    if (when) {
        return localDayMonthHourMinute(*when);
    }
    return date.section(u'T', 0, 0);
}

EmailServer EmailServer::fromJson(const QJsonObject &map)
{
    return EmailServer {
        .id = str(map, "id"_L1),
        .name = str(map, "name"_L1),
        .fromEmail = str(map, "smtp_from_email"_L1),
        .isDefault = isTrue(map.value("is_default"_L1)),
    };
}

QString EmailServer::label() const
{
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty() && !fromEmail.isEmpty()) {
        return trimmedName + u" · "_s + fromEmail;
    }
    return fromEmail.isEmpty() ? trimmedName : fromEmail;
}

QJsonObject EmailAttachmentUpload::toJson() const
{
    return QJsonObject {
        {u"filename"_s, filename},
        {u"content_base64"_s, contentBase64},
        {u"content_type"_s, contentType},
    };
}

EmailContactList EmailContactList::fromJson(const QJsonObject &map)
{
    return EmailContactList {.id = str(map, "id"_L1)};
}

} // namespace tervanis
