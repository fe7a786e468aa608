#pragma once

#include "domain/entities/sms.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tervanis {

class AsyncView;
class ListEmpty;
class ProgressRing;

// The message of an SMS: at most 500 characters as a person counts them (longer input is cut or refused),
// with a button that fills it from a template.
class SmsMessageField : public QWidget
{
    Q_OBJECT
public:
    explicit SmsMessageField(QWidget *parent = nullptr);

    QPlainTextEdit *edit() const { return m_edit; }
    QToolButton *templateButton() const { return m_template; }
    QString text() const;
    void setText(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> pickTemplate();
    void enforceLimit();

    QPlainTextEdit *m_edit;
    QToolButton *m_template;
    QString m_accepted;
    bool m_enforcing = false;
};

// What the compose and bulk dialogs share: the Cancel / Send row with its busy ring, and one send flow (the
// request, then the two SMS lists reloaded, the dialog closed on success or left for a retry, a snack-bar).
class SmsSendDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isSending() const { return m_sending; }

    void done(int result) override;

protected:
    explicit SmsSendDialog(QWidget *parent);
    void refresh(kit::WidgetRef &) override { }

    // The Cancel and Send buttons; Send calls send().
    QLayout *makeButtonRow(const QString &sendText);
    virtual QCoro::Task<> send() = 0;
    // Waits for one send request (the caller keeps its repository alive); `sentText` or `failedText` shows on the
    // window the send began over, even if the dialog was dismissed meanwhile.
    QCoro::Task<> runSend(QCoro::Task<> request, QString sentText, QString failedText);

    QPushButton *m_send = nullptr;

private:
    void setSending(bool sending);

    QPushButton *m_cancel = nullptr;
    ProgressRing *m_ring;
    bool m_sending = false;
    bool m_closed = false;
};

// One SMS to one number.
class SmsComposeDialog : public SmsSendDialog
{
    Q_OBJECT
public:
    explicit SmsComposeDialog(QWidget *parent = nullptr);

    QLineEdit *phoneField() const { return m_phone; }
    SmsMessageField *messageField() const { return m_message; }
    QLabel *counter() const { return m_counter; }

private:
    QCoro::Task<> send() override;
    void updateCounter();

    QLineEdit *m_phone;
    SmsMessageField *m_message;
    QLabel *m_counter;
};

// One text to a list of numbers.
class SmsBulkDialog : public SmsSendDialog
{
    Q_OBJECT
public:
    explicit SmsBulkDialog(QWidget *parent = nullptr);

    QPlainTextEdit *numbersField() const { return m_numbers; }
    SmsMessageField *messageField() const { return m_message; }
    QLabel *countLine() const { return m_count; }
    QStringList numbers() const;

private:
    QCoro::Task<> send() override;
    void filterNumbers();
    void updateCount();

    QPlainTextEdit *m_numbers;
    SmsMessageField *m_message;
    QLabel *m_count;
    bool m_filtering = false;
};

// The tenant's active SMS templates in a sheet over the foot of the window; a click chooses one.
class SmsTemplateSheet : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SmsTemplateSheet(QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    AsyncView *asyncView() const { return m_async; }
    ListEmpty *emptyView() const { return m_empty; }
    std::optional<SmsTemplate> chosen() const { return m_chosen; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();

    AsyncView *m_async;
    ListEmpty *m_empty;
    QListWidget *m_list;
    QList<SmsTemplate> m_templates;
    std::optional<SmsTemplate> m_chosen;
};

// Open the dialogs over context's window and return at once.
void showSmsCompose(QWidget *context);
void showSmsBulk(QWidget *context);
// Opens the template sheet over context's window; the chosen template, or nothing when it was dismissed.
QCoro::Task<std::optional<SmsTemplate>> pickSmsTemplate(QWidget *context);

} // namespace tervanis
