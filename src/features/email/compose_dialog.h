#pragma once

#include "domain/entities/email.h"
#include "features/email/email_text.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tervanis {

class EmailEditor;
class ProgressRing;

// An attachment of the mail being written, with its size (which the request does not carry).
struct ComposeAttachment
{
    EmailAttachmentUpload upload;
    qint64 size = 0;
};

// The one dialog that writes mail: a new message, a reply, a reply to all or a forward. It picks the sender
// account, holds the recipients, subject, rich-text body with the user's signature and the attachments, and
// sends them all in one request.
class ComposeDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    // Above this total the dialog warns that sending may fail; it still sends.
    static constexpr qint64 kAttachmentWarnBytes = 26214400;

    explicit ComposeDialog(const ComposeSeed &seed, QWidget *parent = nullptr);

    QLineEdit *toField() const { return m_to; }
    QLineEdit *ccField() const { return m_cc; }
    QLineEdit *bccField() const { return m_bcc; }
    QLineEdit *subjectField() const { return m_subject; }
    EmailEditor *editor() const { return m_editor; }
    QComboBox *senderBox() const { return m_sender; }
    QLabel *senderMessage() const { return m_senderMessage; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *signatureButton() const { return m_signature; }
    QLabel *attachmentSummary() const { return m_summary; }
    QList<ComposeAttachment> attachments() const { return m_attachments; }
    bool isSending() const { return m_sending; }
    // Whether the signature has been looked at (and appended when there is one).
    bool signatureSettled() const { return m_signatureSettled; }

    // The box the content scrolls in, by the size of the window the dialog opens over.
    static QSize contentSizeFor(const QSize &window);

    void done(int result) override;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QCoro::Task<> appendSignature();
    QCoro::Task<> pickAttachments();
    QCoro::Task<> editSignature();
    QCoro::Task<> send(QList<EmailServer> accounts);
    void setSending(bool sending);
    void rebuildAttachments();
    void notify(const QString &text);

    QLineEdit *m_to;
    QLineEdit *m_cc;
    QLineEdit *m_bcc;
    QLineEdit *m_subject;
    EmailEditor *m_editor;
    QComboBox *m_sender;
    QWidget *m_senderRow;
    QLabel *m_senderMessage;
    ProgressRing *m_senderRing;
    QPushButton *m_attach;
    QPushButton *m_signature;
    QLabel *m_summary;
    QWidget *m_chips;
    QPushButton *m_cancel;
    QPushButton *m_send;
    ProgressRing *m_sendRing;
    QList<ComposeAttachment> m_attachments;
    QList<EmailServer> m_accounts; // the usable ones offered in the drop-down
    QString m_accountId;
    bool m_sending = false;
    bool m_signatureSettled = false;
    bool m_closed = false; // every step after an await stops once this is set
};

// The second dialog of the compose dialog: the user's signature, saved as typed.
class SignatureDialog : public QDialog
{
    Q_OBJECT
public:
    SignatureDialog(const QString &signature, QWidget *parent);

    QPlainTextEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPlainTextEdit *m_field;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

// Opens the compose dialog over context's window and returns at once.
void showComposeDialog(QWidget *context, const ComposeSeed &seed = {});

// Shows a short notice at the foot of the window that holds anchor.
void showEmailNotice(QWidget *anchor, const QString &text);

} // namespace tervanis
