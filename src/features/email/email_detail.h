#pragma once

#include "domain/entities/email.h"
#include "features/email/mail_prep_process.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFrame>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class EmptyDetail;
class ProgressRing;

// Hands a local file to the system's default program for it; false when nothing took it. Tests override it.
using LocalFileOpener = std::function<bool(const QUrl &file)>;
extern const kit::Provider<LocalFileOpener> emailFileOpenerProvider;

// The mail preparation helper the pane runs for the body and the browser copy: its program, the arguments that
// come before the kind of work, and its limits. Tests override it.
struct MailPrepProgram
{
    QString program;
    QStringList arguments;
    MailPrepProcess::Limits limits;
};
extern const kit::Provider<MailPrepProgram> emailPrepProgramProvider;

// The path the mail opened in the browser is written to: the user's private temporary folder,
// "tervanis_email_" and the id with everything but ASCII letters, digits, "_" and "-" removed. Empty when no
// private folder can be had.
QString emailBrowserFilePath(const QString &messageId);

// The initials circle of a mail counterpart.
class EmailAvatar : public QWidget
{
    Q_OBJECT
public:
    EmailAvatar(const QString &label, bool highlighted, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_highlighted;
};

// One attachment of the mail being read: type icon, name, size, and a download button that saves the file
// where the user chooses.
class AttachmentCard : public QFrame, public kit::Consumer
{
    Q_OBJECT
public:
    AttachmentCard(const EmailInboxAttachment &attachment, const QString &messageId, QWidget *parent = nullptr);

    // The Material icon for a content type.
    static char16_t iconFor(const EmailInboxAttachment &attachment);

    QToolButton *downloadButton() const { return m_download; }
    bool isDownloading() const { return m_downloading; }
    void download();

protected:
    void refresh(kit::WidgetRef &) override { }

private:
    QCoro::Task<> runDownload();
    void setDownloading(bool downloading);

    EmailInboxAttachment m_attachment;
    QString m_messageId;
    QToolButton *m_download = nullptr;
    ProgressRing *m_ring = nullptr;
    bool m_downloading = false;
};

// Asks whether to delete the mail from the inbox.
class DeleteEmailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeleteEmailDialog(QWidget *parent);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_delete;
    QPushButton *m_cancel;
};

// The detail pane of the e-mail section: the selected mail with its actions (reply, reply all, open in the
// browser, forward, mark unread, delete), its body and its attachments.
class EmailDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit EmailDetail(QWidget *parent = nullptr);

    EmptyDetail *emptyView() const { return m_empty; }
    QWidget *messageView() const { return m_message; }
    QToolButton *action(const QString &name) const;
    QPushButton *replyButton() const { return m_reply; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showMessage(const EmailMessage &message);
    QCoro::Task<> markUnread(EmailMessage message);
    QCoro::Task<> deleteMessage(EmailMessage message);
    QCoro::Task<> openInBrowser(EmailMessage message);

    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_message = nullptr;
    QPushButton *m_reply = nullptr;
    std::optional<QString> m_shownId;
};

} // namespace tervanis
