#pragma once

// The supervisor section's list pane and detail pane.

#include "domain/entities/supervisor.h"
#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class AsyncView;
class KpiCard;

// The agents by status as pills that wrap onto further lines.
class SupStatusChips : public QWidget
{
    Q_OBJECT
public:
    explicit SupStatusChips(QWidget *parent = nullptr);
    void setEntries(const QList<QPair<QString, qint64>> &entries);
    QList<QPair<QString, qint64>> entries() const { return m_entries; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QSize> sizes() const;
    QList<QPair<QString, qint64>> m_entries;
};

// One card per channel queue with its three figures.
class SupQueueRows : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 62;
    static constexpr int rowGap = 8;

    explicit SupQueueRows(QWidget *parent = nullptr);
    void setQueues(const QList<SupQueueStat> &queues);
    QList<SupQueueStat> queues() const { return m_queues; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SupQueueStat> m_queues;
};

// The list pane: the day's key figures, the agents by status and the channel queues, polled while shown.
class SupervisorOverview : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SupervisorOverview(QWidget *parent = nullptr);

    QList<KpiCard *> kpiCards() const { return m_cards; }
    SupStatusChips *statusChips() const { return m_statuses; }
    SupQueueRows *queueRows() const { return m_queues; }
    QLabel *statusesEmpty() const { return m_statusesEmpty; }
    QLabel *queuesEmpty() const { return m_queuesEmpty; }
    QToolButton *refreshButton() const { return m_refresh; }
    AsyncView *asyncView() const { return m_async; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void showDashboard(const SupDashboard &dashboard);

    QLabel *m_title;
    QLabel *m_icon;
    QToolButton *m_refresh;
    AsyncView *m_async;
    QList<KpiCard *> m_cards;
    QLabel *m_statusesTitle;
    SupStatusChips *m_statuses;
    QLabel *m_statusesEmpty;
    QLabel *m_queuesTitle;
    SupQueueRows *m_queues;
    QLabel *m_queuesEmpty;
    std::optional<SupDashboard> m_dashboard;
};

// The detail pane: Agents, Calls or Analytics; only the segment shown is alive, so only its lists are polled.
class SupervisorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SupervisorPanel(QWidget *parent = nullptr);

    int index() const { return m_index; }
    void select(int index);
    QWidget *currentView() const { return m_view; }
    QList<QPushButton *> segments() const { return m_segments; }

private:
    void retranslate();

    int m_index = 0;
    QList<QPushButton *> m_segments;
    QVBoxLayout *m_body;
    QWidget *m_view = nullptr;
};

} // namespace tervanis
