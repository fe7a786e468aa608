/*
 * Serves the mailbox over REST: it lists folders, opens and marks messages, sends mail, fetches
 * attachments and fills contact lists. inbox() and sent() share folder(), and both attachment
 * downloads share attachment(), so the public methods mostly choose a path. Nothing is cached
 * here; after sync() or a change of read mark, the caller has to ask for the folder again.
 */
#include "api_email_repository.h"

#include "data/repositories/json_object_answer.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

#include <QJsonArray>

#include <stdexcept>

namespace tervanis {

namespace {
// Mailbox listings can be slow on large folders.
constexpr std::chrono::milliseconds kFolderReceiveTimeout {30000};

// Builds paths below one inbox message: "42" with "/read" gives "/email/inbox/42/read". Only the
// id passes through api::seg, so rest must be ready for a URL and start with its own slash.
QString inboxPath(const QString &id, const QString &rest = {})
{
    return QStringLiteral("/email/inbox/") + api::seg(id) + rest;
}

// "imported" as a JSON integer, else its text as a decimal integer, else 0.
qint64 wholeNumber(const QJsonValue &value)
{
    // The round trip through qint64 detects fractions: 12.0 gives 12, but 12.5 becomes 12, differs
    // and gives 0. A JSON number never reaches the text branch below, which handles values such as
    // "12".
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == double(qint64(number)) ? qint64(number) : 0;
    }
    bool ok = false;
    const qint64 parsed = json::text(value).toLongLong(&ok);
    return ok ? parsed : 0;
}
} // namespace

ApiEmailRepository::ApiEmailRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<EmailMessage>> ApiEmailRepository::folder(QString path)
{
    // Built by hand rather than through api::get because the request needs its own receive
    // timeout. Only page 1 is fetched, so a folder shows at most the 30 messages asked for.
    kit::HttpRequest request("GET", path);
    request.query = {{"page", "1"}, {"limit", "30"}};
    request.receiveTimeout = kFolderReceiveTimeout;
    const QJsonValue body = co_await api::send(*m_client, std::move(request));
    QList<EmailMessage> out;
    for (const QJsonObject &object : api::asList(api::data(body).value("messages"))) {
        out.append(EmailMessage::fromJson(object));
    }
    co_return out;
}

QCoro::Task<QList<EmailMessage>> ApiEmailRepository::inbox()
{
    return folder(QStringLiteral("/email/inbox"));
}

QCoro::Task<QList<EmailMessage>> ApiEmailRepository::sent()
{
    return folder(QStringLiteral("/email/mailbox/sent"));
}

QCoro::Task<EmailMessage> ApiEmailRepository::message(QString id, QString folder)
{
    // Only the exact text "sent" selects the sent-message path; any other folder name is treated
    // as the inbox.
    const QString path
        = folder == QLatin1String("sent") ? QStringLiteral("/email/messages/") + api::seg(id) : inboxPath(id);
    const QJsonValue body = co_await api::get(*m_client, path);
    co_return EmailMessage::fromJson(api::data(body));
}

QCoro::Task<> ApiEmailRepository::markRead(QString id)
{
    const QString path = inboxPath(id, QStringLiteral("/read"));
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiEmailRepository::markUnread(QString id)
{
    const QString path = inboxPath(id, QStringLiteral("/unread"));
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiEmailRepository::deleteInbox(QString id)
{
    const QString path = inboxPath(id);
    co_await api::del(*m_client, path);
}

QCoro::Task<> ApiEmailRepository::sync()
{
    co_await api::send(*m_client, kit::HttpRequest("POST", QStringLiteral("/email/inbox/sync")));
}

// The parameters are alphabetical, so bcc comes before cc and both have the same type: swapping
// them compiles but exposes the hidden recipients.
QCoro::Task<> ApiEmailRepository::send(QList<EmailAttachmentUpload> attachments, QStringList bcc, QStringList cc,
    QString from, QString html, QString subject, QString text, QStringList to)
{
    // Sender, recipients and subject are always present, even when empty. The fields below are
    // added only when they hold something, and text and html may travel together.
    QJsonObject body {{"from", from}, {"to", QJsonArray::fromStringList(to)}, {"subject", subject}};
    if (!cc.isEmpty()) {
        body.insert("cc", QJsonArray::fromStringList(cc));
    }
    if (!bcc.isEmpty()) {
        body.insert("bcc", QJsonArray::fromStringList(bcc));
    }
    if (!text.isEmpty()) {
        body.insert("text", text);
    }
    if (!html.isEmpty()) {
        body.insert("html", html);
    }
    if (!attachments.isEmpty()) {
        QJsonArray files;
        for (const EmailAttachmentUpload &attachment : attachments) {
            files.append(attachment.toJson());
        }
        body.insert("attachments", files);
    }
    co_await api::post(*m_client, QStringLiteral("/email/send"), body);
}

QCoro::Task<QList<EmailServer>> ApiEmailRepository::servers()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/email/servers"));
    QList<EmailServer> out;
    for (const QJsonObject &object : api::asList(body.toObject().value("data"))) {
        out.append(EmailServer::fromJson(object));
    }
    co_return out;
}

QCoro::Task<EmailAttachmentDownload> ApiEmailRepository::attachment(QString path)
{
    const QJsonObject record = api::data(co_await api::get(*m_client, path));
    const QString encoded = json::text(record, QLatin1StringView("content_base64"));
    // Strict decoding reports a bad character as a failure instead of skipping it, so a damaged
    // file is never handed over as a good one. Characters outside Latin-1 turn into "?", which is
    // not Base64 and fails as well.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw std::runtime_error("adjunto con Base64 no válido");
    }
    co_return EmailAttachmentDownload {*decoded, json::textOr(record, QLatin1StringView("filename"), "adjunto")};
}

QCoro::Task<EmailAttachmentDownload> ApiEmailRepository::downloadAttachment(QString messageId, QString attachmentId)
{
    // Both ids go into a single arg() call on purpose. With chained calls, a percent sequence in
    // the first id could be taken for a place marker by the second.
    return attachment(
        QStringLiteral("/email/messages/%1/attachments/%2").arg(api::seg(messageId), api::seg(attachmentId)));
}

QCoro::Task<EmailAttachmentDownload> ApiEmailRepository::downloadInboxAttachment(QString messageId, qint64 index)
{
    // The index is formatted before the id is joined, so percent signs in the id are never seen by
    // arg().
    return attachment(inboxPath(messageId, QStringLiteral("/attachments/%1/download").arg(index)));
}

QCoro::Task<EmailContactList> ApiEmailRepository::createContactList(QString description, QString name)
{
    QJsonObject request {{"name", name}};
    if (!description.isEmpty()) {
        request.insert("description", description);
    }
    const QJsonValue body = co_await api::post(*m_client, QStringLiteral("/email/contact-lists"), request);
    const QJsonObject answer = body.toObject();
    // Accepts the new list either inside "data" or as the whole answer.
    co_return EmailContactList::fromJson(api::nestedObject(answer, "data").value_or(answer));
}

QCoro::Task<qint64> ApiEmailRepository::importContacts(QString listId, QStringList emails)
{
    // Builds a one-column CSV in memory: two addresses give three lines, the "email" header and
    // one for each. Entries are written without quoting, so each must be a single bare address.
    const QString csv = QStringLiteral("email\n") + emails.join('\n');
    kit::HttpMultipart form;
    form.addBytes("file", csv.toUtf8(), QStringLiteral("contactos.csv"), "text/csv; charset=utf-8");
    kit::HttpRequest request("POST", QStringLiteral("/email/contact-lists/%1/import").arg(api::seg(listId)));
    request.setMultipart(form);
    const QJsonValue body = co_await api::send(*m_client, std::move(request));
    // The result is the server's count, which may differ from emails.size(); it is 0 when
    // "imported" cannot be read as a whole number.
    co_return wholeNumber(body.toObject().value("imported"));
}

} // namespace tervanis
