/*
 * Converts mail data between the server's JSON and the client's value types: messages with their
 * attachments, sending accounts and contact lists come in, and picked files go out. A message
 * builds its recipient and attachment lists through the local helpers, which skip unusable entries
 * instead of failing. The label methods then choose what to show when a name is blank or a date
 * can't be read.
 */
#include "domain/entities/email.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

EmailInboxAttachment EmailInboxAttachment::fromJson(const QJsonObject &map, qint64 index)
{
    const QJsonValue size = map.value("size"_L1);
    qint64 bytes = 0;
    // A size may arrive as a number or as text: "2048" gives 2048. Null, a fraction such as 1.5
    // and other text fail the whole-number parse and give 0.
    if (isInteger(size)) {
        bytes = size.toInteger();
    } else if (!size.isUndefined()) {
        bytes = parseWholeNumber(textShortest(size)).value_or(0);
    }
    return EmailInboxAttachment {
        .id = textShortestOr(map, "id"_L1),
        .index = index,
        .filename = textShortestFirstPresent(map, {"filename"_L1, "name"_L1}, u"adjunto"_s),
        .size = bytes,
        .contentType = textShortestOr(map, "content_type"_L1),
    };
}

namespace {

// The list wins if it holds at least one non-empty entry; otherwise the single address is used,
// and without that the result is empty.
QStringList recipients(const QJsonObject &map)
{
    const QStringList listed = nonEmptyTexts(map.value("to_emails"_L1));
    if (!listed.isEmpty()) {
        return listed;
    }
    const QString single = textShortestOr(map, "to_email"_L1);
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
            // The index is the position in the server's array, counting skipped entries: an
            // object, a null and an object get indexes 0 and 2. Renumbering would point at the
            // wrong attachment.
            result.append(EmailInboxAttachment::fromJson(list.at(i).toObject(), i));
        }
    }
    return result;
}

} // namespace

EmailMessage EmailMessage::fromJson(const QJsonObject &map)
{
    // The attachment flag is read from its own key and not derived from the list, so it can be
    // true while the list is empty.
    return EmailMessage {
        .id = textShortestOr(map, "id"_L1),
        .fromEmail = textShortestFirstPresent(map, {"from_email"_L1, "from"_L1}),
        .fromName = textShortestOr(map, "from_name"_L1),
        .toEmails = recipients(map),
        .subject = textShortestOr(map, "subject"_L1, u"(sin asunto)"_s),
        .bodyHtml = textShortestOr(map, "body_html"_L1),
        .bodyText = textShortestOr(map, "body_text"_L1),
        .hasAttachments = isTrue(map.value("has_attachments"_L1)),
        .attachments = attachmentsOf(map.value("attachments"_L1)),
        .isRead = isTrue(map.value("is_read"_L1)),
        .date = textShortestFirstPresent(map, {"received_at"_L1, "sent_at"_L1, "created_at"_L1}),
    };
}

// The name is tested after trimming, so one made of blanks falls back to the address.
QString EmailMessage::senderLabel() const
{
    const QString name = fromName.trimmed();
    return name.isEmpty() ? fromEmail : name;
}

QString EmailMessage::whenShort() const
{
    const std::optional<QDateTime> when = parseIsoInstantUtc(date);
    if (when) {
        return localDayMonthHourMinute(*when);
    }
    return date.section(u'T', 0, 0);
}

EmailServer EmailServer::fromJson(const QJsonObject &map)
{
    return EmailServer {
        .id = textShortestOr(map, "id"_L1),
        .name = textShortestOr(map, "name"_L1),
        .fromEmail = textShortestOr(map, "smtp_from_email"_L1),
        .isDefault = isTrue(map.value("is_default"_L1)),
    };
}

// Both parts are joined when present; with only one, that one stands alone, and with neither the
// label is empty.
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
    return EmailContactList {.id = textShortestOr(map, "id"_L1)};
}

} // namespace tervanis
