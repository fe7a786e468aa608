#pragma once

// The Agents segment of the supervisor panel: every agent with its live status, and the supervisor's four
// actions on an agent.

#include "domain/entities/supervisor.h"
#include "features/supervisor/supervisor_list.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tervanis {

// The four chips of an agent card, in order, with their colours.
struct SupAgentChip
{
    QString text;
    QColor colour;
};
QList<SupAgentChip> supAgentChips(const SupAgent &agent);
// The values of the card's menu, in order: "screen", "notify", "ready", "logout".
QStringList supAgentMenu();

class SupAgentsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setAgents(const QList<SupAgent> &agents);
    const SupAgent *agentAt(int row) const;

private:
    QList<SupAgent> m_agents;
};

class AgentsView : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AgentsView(QWidget *parent = nullptr);

    SupAgentsModel *model() const { return m_model; }
    SupervisorListPane *pane() const { return m_pane; }
    // Runs one menu entry of a card, as choosing it in the card's menu does.
    void choose(int row, const QString &value);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void openMenu(const QModelIndex &index, const QPoint &globalPos);
    QCoro::Task<> force(SupAgent agent, bool signOut);
    QCoro::Task<> notice(SupAgent agent);

    SupAgentsModel *m_model;
    SupervisorCardDelegate *m_delegate;
    SupervisorListPane *m_pane;
};

// Asks for the reason of a forced sign-out: the trimmed reason (possibly empty), or nothing when cancelled.
class SignOutReasonDialog : public QDialog
{
    Q_OBJECT
public:
    SignOutReasonDialog(const QString &agentName, QWidget *parent);
    std::optional<QString> answer() const { return m_answer; }
    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void confirm();

    QLineEdit *m_field;
    QPushButton *m_confirm;
    std::optional<QString> m_answer;
};

// A notice to one agent: its level and message.
class NoticeDialog : public QDialog
{
    Q_OBJECT
public:
    NoticeDialog(const QString &agentName, QWidget *parent);
    QString level() const { return m_level; }
    void setLevel(const QString &level);
    QPlainTextEdit *field() const { return m_field; }
    QList<QPushButton *> levelButtons() const { return m_levels; }
    QPushButton *sendButton() const { return m_send; }

private:
    QString m_level = QStringLiteral("info");
    QList<QPushButton *> m_levels;
    QPlainTextEdit *m_field;
    QPushButton *m_send;
};

} // namespace tervanis
