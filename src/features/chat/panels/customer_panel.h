#pragma once

#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class ProgressRing;

// The customer card beside the open conversation: avatar and identifier, what the platform's directory knows of
// the customer, earlier interactions, and a note on the conversation.
class CustomerPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    CustomerPanel(AgentConversation conversation, std::function<void()> onClose, QWidget *parent = nullptr);

    // At most two upper-case characters for the avatar; "?" for a blank name.
    static QString initials(const QString &name);

    QCoro::Task<> addNote();

    QLabel *avatarLabel() const { return m_avatar; }
    QWidget *cardSection() const { return m_card; }
    QWidget *historySection() const { return m_history; }
    QToolButton *noteButton() const { return m_noteButton; }
    // The texts the card and history sections show now, top to bottom.
    QStringList cardTexts() const;
    QStringList historyTexts() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showCard(kit::WidgetRef &ref);
    void showHistory(kit::WidgetRef &ref);

    AgentConversation m_conversation;
    // A note the platform refused, offered again the next time the note dialog opens.
    QString m_unsavedNote;
    QLabel *m_avatar;
    QWidget *m_card;
    QVBoxLayout *m_cardColumn;
    QWidget *m_history;
    QVBoxLayout *m_historyColumn;
    QToolButton *m_noteButton;
};

// The note dialog: one field of one to four lines, Cancel and Save.
class CustomerNoteDialog : public QDialog
{
    Q_OBJECT
public:
    CustomerNoteDialog(const QString &text, QWidget *parent);
    static QCoro::Task<std::optional<QString>> ask(QString text, QWidget *parent);

    QPlainTextEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }

private:
    QPlainTextEdit *m_field;
    QPushButton *m_save;
};

} // namespace tervanis
