/*
 * Plays a small mailbox that remembers what is done to it. Installation loads both folders from
 * fixtures into one shared object, and the route handlers read or change that object, so a deleted
 * message is gone from the next listing and a sent one appears in it. Messages are found by id at
 * each request because deletions and new mail shift positions. Nothing is written back to the
 * fixtures, so a new installation starts from the original folders.
 */
#include "platform_demo.h"

#include "platform_standin.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace tervanis::testsupport {

namespace {

const QString kMailApi = QStringLiteral("/api/v1/email");

// The mailbox as the platform keeps it: sent mail lands in the sent folder, read marks and deletions stay.
struct DemoMailbox
{
    QJsonArray inbox;
    QJsonArray sent;
    // Numbers the mails sent through the send route. It only grows, which keeps the generated mail
    // and attachment ids distinct.
    int sentCount = 0;

    // Linear search that returns the first match, or -1 when no message has the id. Callers must
    // test for -1 before they index the folder.
    static qsizetype find(const QJsonArray &folder, const QString &id)
    {
        for (qsizetype i = 0; i < folder.size(); ++i) {
            if (folder.at(i).toObject().value("id").toString() == id) {
                return i;
            }
        }
        return -1;
    }

    // QJsonArray::at gives a copy, so the changed message has to be put back with replace or the
    // mark would be lost. An id that is not in the inbox changes nothing.
    void setRead(const QString &id, bool read)
    {
        const qsizetype at = find(inbox, id);
        if (at >= 0) {
            QJsonObject message = inbox.at(at).toObject();
            message.insert("is_read", read);
            inbox.replace(at, message);
        }
    }
};

// Each missing level of the fixture reads as empty, so a fixture of another shape gives an empty
// folder.
QJsonArray mailFolder(const QString &fixture)
{
    return PlatformStandIn::fixture(fixture).toObject().value("data").toObject().value("messages").toArray();
}

StandInResponse mailListing(const QJsonArray &folder)
{
    // The whole folder goes out at once, so the total equals the number of messages listed.
    return StandInResponse::json(QJsonObject {{"data", QJsonObject {{"messages", folder}, {"total", folder.size()}}}});
}

StandInResponse mailMessage(const QJsonArray &folder, const QString &id)
{
    const qsizetype at = DemoMailbox::find(folder, id);
    if (at < 0) {
        return StandInResponse::json(QJsonObject {{"message", "Correo no encontrado"}}, 404);
    }
    return StandInResponse::json(QJsonObject {{"data", folder.at(at)}});
}

// A sent mail as the sent folder lists it, from the send request.
QJsonObject sentMail(const QJsonObject &request, int number)
{
    QJsonArray attachments;
    for (const QJsonValue &value : request.value("attachments").toArray()) {
        const QJsonObject file = value.toObject();
        // The index in the id is the array's size before this append, so it counts from 0: the
        // first attachment of mail 2 is "att-s2-0". The size is that of the decoded content, not
        // of the longer Base64 text: "SG9sYQ==" counts as 4 bytes.
        attachments.append(QJsonObject {{"id", QStringLiteral("att-s%1-%2").arg(number).arg(attachments.size())},
            {"filename", file.value("filename")}, {"content_type", file.value("content_type")},
            {"size", QByteArray::fromBase64(file.value("content_base64").toString().toLatin1()).size()}});
    }
    // The request's "from" and "to" are renamed to the keys used for a stored mail. The sender's
    // own mail starts as read.
    QJsonObject mail {{"id", QStringLiteral("s-new-%1").arg(number)}, {"from_email", request.value("from")},
        {"to_emails", request.value("to")}, {"subject", request.value("subject")},
        {"sent_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}, {"is_read", true},
        {"has_attachments", !attachments.isEmpty()}, {"attachments", attachments}};
    // A body is copied only in the forms the request carried, so a text-only mail has no
    // "body_html" key at all.
    if (request.contains("text")) {
        mail.insert("body_text", request.value("text"));
    }
    if (request.contains("html")) {
        mail.insert("body_html", request.value("html"));
    }
    return mail;
}

} // namespace

// Demo routes for e-mail: the inbox and sent folders, a message of each, read marks, deletion and sending, kept
// for the life of the stand-in.
void installMailDemo(PlatformStandIn &standIn)
{
    // Each handler that needs the mailbox holds a share of it, which keeps it alive after this
    // function returns and lets all of them see the same changes.
    auto box = std::make_shared<DemoMailbox>();
    box->inbox = mailFolder(QStringLiteral("workspace/email_inbox.json"));
    box->sent = mailFolder(QStringLiteral("workspace/email_sent.json"));

    standIn.on("GET", kMailApi + "/inbox").handler([box](const StandInRequest &) { return mailListing(box->inbox); });
    standIn.on("GET", kMailApi + "/mailbox/sent").handler([box](const StandInRequest &) {
        return mailListing(box->sent);
    });
    standIn.on("GET", kMailApi + "/inbox/:id").handler([box](const StandInRequest &request) {
        return mailMessage(box->inbox, request.params.value("id"));
    });
    // This path looks in the sent folder only; an inbox id gets a 404 here.
    standIn.on("GET", kMailApi + "/messages/:id").handler([box](const StandInRequest &request) {
        return mailMessage(box->sent, request.params.value("id"));
    });
    standIn.on("POST", kMailApi + "/inbox/:id/read").handler([box](const StandInRequest &request) {
        box->setRead(request.params.value("id"), true);
        return StandInResponse::json(QJsonObject {{"success", true}});
    });
    standIn.on("POST", kMailApi + "/inbox/:id/unread").handler([box](const StandInRequest &request) {
        box->setRead(request.params.value("id"), false);
        return StandInResponse::json(QJsonObject {{"success", true}});
    });
    // Deleting an unknown id still answers success, so repeating a deletion does no harm.
    standIn.on("DELETE", kMailApi + "/inbox/:id").handler([box](const StandInRequest &request) {
        const qsizetype at = DemoMailbox::find(box->inbox, request.params.value("id"));
        if (at >= 0) {
            box->inbox.removeAt(at);
        }
        return StandInResponse::json(QJsonObject {{"success", true}});
    });
    standIn.on("POST", kMailApi + "/inbox/sync").json(QJsonObject {{"success", true}});
    standIn.on("POST", kMailApi + "/send").handler([box](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        // A "to" that is missing, empty or not an array reads as an empty array and is refused
        // with 422, before a number is used up or the folder changes.
        if (body.value("to").toArray().isEmpty()) {
            return StandInResponse::json(QJsonObject {{"message", "Falta el destinatario"}}, 422);
        }
        // Prepending puts the newest mail first. The counter rises before use, so the first mail
        // sent is "s-new-1".
        box->sent.prepend(sentMail(body, ++box->sentCount));
        return StandInResponse::json(QJsonObject {{"success", true}});
    });
    standIn.on("GET", kMailApi + "/servers").fixture(QStringLiteral("workspace/email_servers.json"));
    const QJsonObject attachment {{"data",
        QJsonObject {{"filename", "cotizacion.txt"},
            {"content_base64", QString::fromLatin1(QByteArray("Cotización de prueba").toBase64())},
            {"content_type", "text/plain"}}}};
    // Both download routes return this same file, whatever message or attachment the path names.
    standIn.on("GET", kMailApi + "/inbox/:id/attachments/:index/download").json(attachment);
    standIn.on("GET", kMailApi + "/messages/:id/attachments/:attachment").json(attachment);
}

} // namespace tervanis::testsupport
