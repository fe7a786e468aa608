/*
 * Declares the modal dialogs that put a question to the user during a chat and hand the answer
 * back to a coroutine. The static ask() of a dialog returns a task that yields an optional answer,
 * or a bool for the quick-reply form, so a caller can await it in line. The prompt, priority and
 * transfer dialogs work from the values passed in, while the closing dialog, the quick-reply form
 * and the quick-reply sheet are also consumers and take the provider container. The accessors
 * expose widgets and current state without going through ask().
 */
#pragma once

#include "domain/entities/canned_response.h"
#include "domain/entities/conversation.h"
#include "features/chat/conversation_text.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

// The quick replies a sheet shows: title (or content) over the content.
class CannedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Custom roles start above Qt::UserRole because the lower numbers are reserved for Qt's own
    // roles, such as DisplayRole.
    enum Role { ContentRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setResponses(const QList<CannedResponse> &responses);
    // Returns the model's own list by reference, so copy a reply out before anything that may call
    // setResponses(), such as a co_await.
    const QList<CannedResponse> &responses() const { return m_rows; }

private:
    QList<CannedResponse> m_rows;
};

// A small modal question with one text: the answer as typed, nothing when cancelled or dismissed.
class PromptTextDialog : public QDialog
{
    Q_OBJECT
public:
    PromptTextDialog(const QString &title, const QString &hint, QWidget *parent);
    // The strings are taken by value because a coroutine keeps its parameters in its own frame; a
    // reference could dangle once the task suspends. The other ask() functions here follow the
    // same rule. The parent is copied only as a pointer.
    static QCoro::Task<std::optional<QString>> ask(QString title, QString hint, QWidget *parent);

    QPlainTextEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }

private:
    QPlainTextEdit *m_field;
    QPushButton *m_save;
};

// The five priority levels; a tap answers with its level.
class PriorityDialog : public QDialog
{
    Q_OBJECT
public:
    PriorityDialog(int current, QWidget *parent);
    static QCoro::Task<std::optional<int>> ask(int current, QWidget *parent);

    void choose(int level);
    std::optional<int> answer() const { return m_answer; }
    QList<QPushButton *> rows() const { return m_rows; }

private:
    // Empty until a level is set, which keeps "no answer" apart from every possible number.
    std::optional<int> m_answer;
    QList<QPushButton *> m_rows;
};

struct ConversationTransferChoice
{
    QString notes;
    // An id from the agents or from the teams; type tells which, so the two must be filled and
    // read together.
    QString targetId;
    QString type; // "agent" or "team"
};

// Chooses an agent or a team to hand the conversation to, with an optional reason.
class TransferDialog : public QDialog
{
    Q_OBJECT
public:
    TransferDialog(const QList<TransferAgent> &agents, const QList<TransferTeam> &teams, QWidget *parent);
    static QCoro::Task<std::optional<ConversationTransferChoice>> ask(
        QList<TransferAgent> agents, QList<TransferTeam> teams, QWidget *parent);

    void setMode(const QString &mode);
    QString mode() const { return m_mode; }
    ConversationTransferChoice choice() const;
    QToolButton *agentModeButton() const { return m_agentMode; }
    QToolButton *teamModeButton() const { return m_teamMode; }
    QComboBox *agentBox() const { return m_agentBox; }
    QComboBox *teamBox() const { return m_teamBox; }
    QPlainTextEdit *reasonField() const { return m_reason; }
    QPushButton *transferButton() const { return m_transfer; }

private:
    // A bare update() in this class resolves to this method, not to QWidget::update(); a repaint
    // has to be requested as QWidget::update().
    void update();

    // QList is implicitly shared, so holding the lists by value makes no deep copy until one side
    // changes.
    QList<TransferAgent> m_agents;
    QList<TransferTeam> m_teams;
    QString m_mode;
    QToolButton *m_agentMode;
    QToolButton *m_teamMode;
    QLabel *m_agentLabel;
    QLabel *m_teamLabel;
    QComboBox *m_agentBox;
    QComboBox *m_teamBox;
    QPlainTextEdit *m_reason;
    QPushButton *m_transfer;
};

struct CloseChoice
{
    QString disposition;
    QString notes;
    // Off unless set, so a default-made choice asks for no survey.
    bool sendSurvey = false;
};

// The close reason (loaded dispositions, else the built-in six), internal notes and the survey request.
class CloseConversationDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    CloseConversationDialog(kit::ProviderContainer *container, QWidget *parent);
    static QCoro::Task<std::optional<CloseChoice>> ask(kit::ProviderContainer *container, QWidget *parent);

    void choose(const QString &code);
    QString chosen() const { return m_chosen; }
    CloseChoice choice() const;
    // Returned by value, so a caller's copy stays as it was if the dialog's list changes later.
    QList<DispositionChoice> offered() const { return m_offered; }
    QList<QToolButton *> chips() const { return m_chips; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QCheckBox *surveyBox() const { return m_survey; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QString m_chosen;
    QList<DispositionChoice> m_offered;
    QList<QToolButton *> m_chips;
    QWidget *m_chipBox;
    QPlainTextEdit *m_notes;
    QCheckBox *m_survey;
    QPushButton *m_close;
};

// Creates or edits a quick reply; answers true once saved.
class CannedFormDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    CannedFormDialog(kit::ProviderContainer *container, std::optional<CannedResponse> response, QWidget *parent);
    static QCoro::Task<bool> ask(
        kit::ProviderContainer *container, std::optional<CannedResponse> response, QWidget *parent);

    QCoro::Task<> save();
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *contentField() const { return m_content; }
    QLineEdit *categoryField() const { return m_category; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    // A provider change leaves the form alone: nothing is rebuilt here, so a refresh can't
    // overwrite text being typed.
    void refresh(kit::WidgetRef &) override { }

private:
    void setSaving(bool saving);

    // The optional separates editing from creating: with no reply inside there is nothing to edit.
    std::optional<CannedResponse> m_response;
    QLineEdit *m_title;
    QPlainTextEdit *m_content;
    QLineEdit *m_category;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

// The quick replies for a channel (all of them when none applies): a tap answers with one; new, edit and delete
// change the list in place.
class CannedSheet : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    CannedSheet(kit::ProviderContainer *container, const QString &channel, QWidget *parent);
    static QCoro::Task<std::optional<CannedResponse>> ask(
        kit::ProviderContainer *container, QString channel, QWidget *parent);

    void pick(int row);
    QCoro::Task<> edit(std::optional<CannedResponse> response);
    // The reply is taken by value, so the task still has it if the list model is refilled while
    // the task is suspended.
    QCoro::Task<> remove(CannedResponse response);
    std::optional<CannedResponse> answer() const { return m_answer; }
    CannedListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *newButton() const { return m_new; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void openRowMenu(int row, const QPoint &at);

    QString m_channel;
    std::optional<CannedResponse> m_answer;
    CannedListModel *m_model;
    QListView *m_list;
    QLabel *m_empty;
    QPushButton *m_new;
};

} // namespace tervanis
