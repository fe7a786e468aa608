#pragma once

#include "domain/entities/conversation.h"
#include "domain/entities/crm_entities.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class SidePanelBody;

// What a CRM create dialog answers: the required text, the optional texts, the choice and the number it asks for.
struct CrmDialogAnswer
{
    QString subject; // the deal's title, the ticket's or activity's subject
    QString text; // the ticket's description, the activity's notes
    QString choice; // the ticket's priority, the activity's type
    double value = 0; // the deal's value
};

// The three create dialogs of the CRM panel: a required first field with its message, Cancel and Save.
class CrmRecordDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { deal, ticket, activity };

    CrmRecordDialog(Kind kind, QWidget *parent);
    static QCoro::Task<std::optional<CrmDialogAnswer>> ask(Kind kind, QWidget *parent);
    // The value field's text as a number; 0 when it is not a plain integer or decimal number.
    static double parseValue(const QString &text);

    void save();
    QLineEdit *requiredField() const { return m_required; }
    QLineEdit *valueField() const { return m_value; }
    QPlainTextEdit *textField() const { return m_text; }
    QComboBox *choiceBox() const { return m_choice; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *saveButton() const { return m_save; }
    std::optional<CrmDialogAnswer> answer() const { return m_answer; }

private:
    Kind m_kind;
    QLineEdit *m_required = nullptr;
    QLineEdit *m_value = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QComboBox *m_choice = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    std::optional<CrmDialogAnswer> m_answer;
};

// The CRM records of the conversation's customer: the contact found by e-mail or phone, its deals, tickets and
// activities with their actions, and the three create flows. It never creates a contact.
class CrmPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit CrmPanel(AgentConversation conversation, QWidget *parent = nullptr);

    SidePanelBody *body() const { return m_body; }
    SidePanelBody *relatedBody() const { return m_relatedBody; }
    QLabel *contactLabel() const { return m_contact; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The section of deals, tickets or activities (0, 1, 2) as shown now.
    QWidget *section(int index) const;

    // Awaits the action; reloads the contact's records and reports the outcome.
    QCoro::Task<> runAction(QString contactId, QCoro::Task<> action);
    QCoro::Task<> create(CrmRecordDialog::Kind kind, QString contactId);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showRelated(kit::WidgetRef &ref, const QString &contactId, const QString &contactName);
    void fillSections(const CrmRelated &related, const QString &contactId, const QString &userId);
    QWidget *sectionHeader(const QString &title, qsizetype count, CrmRecordDialog::Kind kind, const QString &contactId);
    QWidget *dealCard(const Deal &deal, const QString &contactId);
    QWidget *ticketCard(const Ticket &ticket, const QString &contactId, const QString &userId);
    QWidget *activityCard(const Activity &activity, const QString &contactId);
    void act(const QString &contactId, std::function<QCoro::Task<>()> action);

    AgentConversation m_conversation;
    std::optional<QString> m_heldContactId;
    QToolButton *m_refresh = nullptr;
    SidePanelBody *m_body;
    QWidget *m_related;
    QLabel *m_contact;
    SidePanelBody *m_relatedBody;
    QWidget *m_sections;
    QVBoxLayout *m_sectionsColumn;
};

} // namespace tervanis
