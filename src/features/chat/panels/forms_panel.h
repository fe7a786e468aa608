#pragma once

#include "domain/entities/conversation.h"
#include "domain/entities/conversation_form.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tervanis {

class ProgressRing;
class SidePanelBody;

// The system date picker of a date field; tests replace it, an empty function restores the real one.
using FormDatePicker = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)>;
void setFormDatePicker(FormDatePicker picker);

// The answer a "number" field sends: an integer, else a decimal number, else the text as typed.
QJsonValue formNumberValue(const QString &text);
// The text form of a submitted value: a list joined with ", ".
QString formValueText(const QJsonValue &value);

// One form of the panel: its header folds it; unfolded it shows a control per field and Submit. Its answers live as
// long as the card.
class FormCard : public QWidget
{
    Q_OBJECT
public:
    // Sends the answers of the form with the given id as a response of the conversation.
    using Sender = std::function<QCoro::Task<>(QString formId, QJsonObject answers)>;

    FormCard(ConversationForm form, Sender send, std::function<void()> onSubmitted, QWidget *parent);

    const ConversationForm &form() const { return m_form; }
    bool isExpanded() const { return m_expanded; }
    bool isSubmitting() const { return m_submitting; }
    void setExpanded(bool expanded);
    bool missingRequired() const;
    QJsonObject answers() const;
    QCoro::Task<> submit();

    // The control of a field: a QLineEdit, QPlainTextEdit, QCheckBox, QComboBox, a chip row or the date box.
    QWidget *control(const QString &fieldName) const { return m_controls.value(fieldName); }
    QPushButton *submitButton() const { return m_submit; }
    QWidget *header() const { return m_header; }
    QVariant storedValue(const QString &fieldName) const { return m_values.value(fieldName); }
    // Chooses a date for a date field as the picker would.
    void pickDate(const QString &fieldName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildField(const FormField &field);
    QString answerText(const FormField &field) const;
    void showDate(const QString &fieldName);
    QCoro::Task<> chooseDate(QString fieldName);

    ConversationForm m_form;
    Sender m_send;
    std::function<void()> m_onSubmitted;
    bool m_expanded = false;
    bool m_submitting = false;
    QHash<QString, QVariant> m_values;
    QHash<QString, QWidget *> m_controls;
    QWidget *m_header;
    QLabel *m_chevron;
    QLabel *m_shortDescription;
    QWidget *m_fields;
    QPushButton *m_submit;
    ProgressRing *m_ring;
};

// The forms an agent fills by hand for the conversation's queue, and the responses already sent for it.
class FormsPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    FormsPanel(AgentConversation conversation, std::function<void()> onClose, QWidget *parent = nullptr);

    SidePanelBody *body() const { return m_body; }
    QList<FormCard *> cards() const;
    // The submitted responses as shown: the form name, then "key: value" lines.
    QList<QStringList> submittedTexts() const;
    QLabel *submittedCaption() const { return m_caption; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    AgentConversation m_conversation;
    QHash<QString, QPointer<FormCard>> m_cards;
    QWidget *m_content;
    QVBoxLayout *m_formsColumn;
    QLabel *m_caption;
    QWidget *m_responses;
    QVBoxLayout *m_responsesColumn;
    SidePanelBody *m_body;
};

} // namespace tervanis
