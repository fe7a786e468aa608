#pragma once

// The Calls segment of the supervisor panel: every live interaction, with monitoring, listen-in and
// reassignment.

#include "domain/entities/active_call.h"
#include "domain/entities/supervisor.h"
#include "features/supervisor/supervisor_list.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tervanis {

class ApiSupervisorRepository;

// What a card shows of a live interaction.
bool supCallIsWaiting(const SupActiveCall &call);
bool supCallIsChat(const SupActiveCall &call);
QColor supCallColour(const SupActiveCall &call);
QString supCallLabel(const SupActiveCall &call);
QString supCallShownTime(const SupActiveCall &call);
// The values of the card's menu, in order: "monitor", "listen", "reassign".
QStringList supCallMenu(const SupActiveCall &call);

class SupCallsModel : public SupervisorCardModel
{
    Q_OBJECT
public:
    using SupervisorCardModel::SupervisorCardModel;
    void setCalls(const QList<SupActiveCall> &calls);
    const SupActiveCall *callAt(int row) const;

protected:
    int cardCount() const override { return int(m_calls.size()); }
    QString cardLabel(int row) const override;
    QString cardId(int row) const override;

private:
    QList<SupActiveCall> m_calls;
};

class CallsView : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit CallsView(QWidget *parent = nullptr);

    SupCallsModel *model() const { return m_model; }
    SupervisorListPane *pane() const { return m_pane; }
    // Runs one menu entry of a card, as choosing it in the card's menu does.
    void choose(int row, const QString &value);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void openMenu(const QModelIndex &index, const QPoint &globalPos);
    QCoro::Task<> reassign(SupActiveCall call);

    SupCallsModel *m_model;
    SupervisorCardDelegate *m_delegate;
    SupervisorListPane *m_pane;
};

// The listen-in dialog: a mode to choose, then the active listen-in until it is stopped. It does not block the
// window: the platform rings the supervisor's own phone for the listen-in, and that call is answered and hung up
// in the window. While a call rings the dialog steps aside so the incoming-call card is free; stopping the
// listen-in hangs up the call it brought, and no other.
class SpyDialog : public QDialog
{
    Q_OBJECT
public:
    SpyDialog(SupActiveCall call, std::shared_ptr<ApiSupervisorRepository> repository, QString supervisorNumber,
        kit::ProviderContainer *container, QWidget *snackHost, QWidget *parent);

    bool isActive() const { return !m_activeMode.isEmpty(); }
    // The line the platform rang for this listen-in, once it came.
    QString legId() const { return m_legId; }
    // Hidden while a call rings, so the incoming-call card can be used.
    bool isSteppedAside() const { return m_steppedAside; }
    QString selectedMode() const { return m_selectedMode; }
    QString activeMode() const { return m_activeMode; }
    QLabel *titleLabel() const { return m_title; }
    QList<QRadioButton *> modeRows() const { return m_modeRows; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }

public Q_SLOTS:
    void reject() override;

private:
    QCoro::Task<> start();
    QCoro::Task<> stop();
    void showState();
    void watchCalls();
    void onCurrentCall(const std::optional<ActiveCall> &call);
    // The listen-in ended without "Stop listening": its call left the platform's list, or the line the platform
    // rang for it ended (from either end). The dialog closes with it.
    void endWithTheListenIn();
    // Ends the listen-in once its line, seen among these lines, is gone from them; whether it did.
    bool followLeg(const QList<ActiveCall> &lines);

    SupActiveCall m_call;
    std::shared_ptr<ApiSupervisorRepository> m_repository;
    QString m_number;
    kit::ProviderContainer *m_container;
    kit::WeakContainer m_weakContainer;
    kit::Subscription m_callWatch;
    kit::Subscription m_listWatch;
    kit::Subscription m_linesWatch;
    // Whether the line rung for the listen-in was seen among the lines.
    bool m_legSeen = false;
    // From the start on, the first new inbound call from the platform's listening service is the listen-in's own;
    // calls from anyone else, and lines already there at the start, never are.
    bool m_awaitingLeg = false;
    QStringList m_linesAtStart;
    QString m_legId;
    bool m_steppedAside = false;
    QPointer<QWidget> m_snackHost;
    QString m_selectedMode = QStringLiteral("monitor");
    QString m_activeMode;
    bool m_stopping = false;
    QLabel *m_title;
    QStackedWidget *m_body;
    QList<QRadioButton *> m_modeRows;
    QLabel *m_activeName;
    QPushButton *m_cancel;
    QPushButton *m_start;
    QPushButton *m_stop;
};

// The agent picker of a reassignment; the chosen agent, or nothing.
class AssignDialog : public QDialog
{
    Q_OBJECT
public:
    AssignDialog(const QList<SupAgent> &agents, QWidget *parent);

    std::optional<SupAgent> chosen() const { return m_chosen; }
    void choose(int row);
    QList<QPushButton *> rows() const { return m_rows; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    QList<SupAgent> m_agents;
    std::optional<SupAgent> m_chosen;
    QList<QPushButton *> m_rows;
    QLabel *m_empty = nullptr;
};

// The listen-in of one interaction; returns when its dialog has closed (or at once without an own number).
QCoro::Task<> showSpyDialog(QWidget *host, kit::ProviderContainer &container, SupActiveCall call);

} // namespace tervanis
