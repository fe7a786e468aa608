#pragma once

#include "domain/entities/active_call.h"
#include "domain/entities/call_queue.h"
#include "kit/reactive/reactive.h"

#include <QLabel>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tervanis {

class CallTimerLabel;
class ColourDot;
class MyCallbacksCard;
struct TransferProgress;

// The list pane of the contact-centre, queue and agent-status sections: the agent's status and queues.
class ContactCenterCenter : public QWidget
{
    Q_OBJECT
public:
    explicit ContactCenterCenter(QWidget *parent = nullptr);
};

// The agent's live dashboard: today's figures, the current call with its controls, calls waiting, the queues
// and the pending call-backs.
class ContactCenterDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    enum class Control { mute, hold, transfer, keypad, hangup };

    explicit ContactCenterDetail(QWidget *parent = nullptr);
    ~ContactCenterDetail() override;

    // The colour band of a service level: available from 90, paused from 80, busy below.
    static QColor slaColour(qint64 percent);
    // Whether at least one agent is available: the agents text starts with a whole number above 0.
    static bool queueConnected(const QString &agents);

    QAbstractButton *control(Control control) const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void buildControls();
    void refreshKpis(kit::WidgetRef &ref);
    void refreshCall(const std::optional<ActiveCall> &call, const std::optional<TransferProgress> &transfer);
    void refreshWaiting(std::optional<qint64> count);
    void refreshQueues(const std::optional<QList<CallQueue>> &answered);

    QWidget *m_banner;
    QLabel *m_bannerText;
    QPushButton *m_retry;
    QWidget *m_kpiRow;
    QString m_kpiKey;
    QLabel *m_callTitle;
    QWidget *m_liveBadge;
    QLabel *m_liveText;
    QStackedWidget *m_callPages;
    QLabel *m_noCall;
    QLabel *m_number;
    QLabel *m_name;
    CallTimerLabel *m_timer;
    QLabel *m_transferNote; // "Transfiriendo a <label>…" while a transfer is under way
    QList<QAbstractButton *> m_controls;
    QLabel *m_waitingTitle;
    QLabel *m_waitingCount;
    QLabel *m_waitingText;
    QLabel *m_summaryTitle;
    QLabel *m_summaryLive;
    QStackedWidget *m_summaryPages;
    QLabel *m_noQueues;
    QWidget *m_table;
    QVBoxLayout *m_tableRows;
    QString m_queuesKey;
    MyCallbacksCard *m_callbacks;
};

} // namespace tervanis
