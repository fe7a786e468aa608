/*
 * Declares the REST implementation of the EmailRepository contract. Each call returns a lazy or
 * running task whose result arrives once awaited, and the object must outlive it because the
 * coroutines read m_client through this. Parameters are taken by value so that they survive
 * suspension.
 */
#pragma once

#include "domain/contracts/repositories.h"
#include "domain/entities/email.h"

#include <memory>

namespace kit {
// A forward declaration is enough for the shared_ptr member and keeps the HTTP headers out of this
// one.
class HttpClient;
}

namespace tervanis {

// The user's mailbox over REST: folders, messages, read marks, sending, attachments and mail contact lists.
class ApiEmailRepository : public EmailRepository
{
public:
    explicit ApiEmailRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<EmailMessage>> inbox() override;
    QCoro::Task<QList<EmailMessage>> sent() override;
    // Default arguments follow the static type, so a call through EmailRepository uses the default
    // declared there, not this one.
    QCoro::Task<EmailMessage> message(QString id, QString folder = QStringLiteral("inbox")) override;
    QCoro::Task<> markRead(QString id) override;
    QCoro::Task<> markUnread(QString id) override;
    QCoro::Task<> deleteInbox(QString id) override;
    QCoro::Task<> sync() override;
    QCoro::Task<> send(QList<EmailAttachmentUpload> attachments, QStringList bcc, QStringList cc, QString from,
        QString html, QString subject, QString text, QStringList to) override;
    QCoro::Task<QList<EmailServer>> servers() override;
    QCoro::Task<EmailAttachmentDownload> downloadAttachment(QString messageId, QString attachmentId) override;
    QCoro::Task<EmailAttachmentDownload> downloadInboxAttachment(QString messageId, qint64 index) override;
    QCoro::Task<EmailContactList> createContactList(QString description, QString name) override;
    QCoro::Task<qint64> importContacts(QString listId, QStringList emails) override;

private:
    QCoro::Task<QList<EmailMessage>> folder(QString path);
    QCoro::Task<EmailAttachmentDownload> attachment(QString path);

    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
