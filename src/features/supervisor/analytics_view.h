#pragma once

// The Analytics segment of the supervisor panel: the SLA report as six tiles and today's abandonment by hour.

#include "domain/entities/supervisor.h"
#include "kit/reactive/reactive.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class KpiCard;

// Today's local date as yyyy-MM-dd, the key of the abandonment report.
QString supervisorToday();

// The 24 hours of the day as cells coloured by their abandonment rate, wrapping to the width.
class AbandonHeatmap : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cellSize = 42;
    static constexpr int cellGap = 6;

    explicit AbandonHeatmap(QWidget *parent = nullptr);
    void setHours(const QList<AbandonmentHour> &hours);

    bool hasData(int hour) const;
    QColor cellColour(int hour) const;
    QString cellTooltip(int hour) const;
    QRect cellRect(int hour) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Cell
    {
        bool present = false;
        AbandonmentHour entry;
    };
    QList<QRect> layoutFor(int width) const;

    Cell m_cells[24];
};

class AnalyticsView : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AnalyticsView(QWidget *parent = nullptr);

    QList<KpiCard *> slaCards() const { return m_cards; }
    AsyncView *slaAsync() const { return m_slaAsync; }
    AsyncView *abandonAsync() const { return m_abandonAsync; }
    AbandonHeatmap *heatmap() const { return m_heatmap; }
    QLabel *noDataLabel() const { return m_noData; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The date of the abandonment report last asked for.
    QString shownDate() const { return m_date; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void showSla(const SlaReport &report);

    QString m_date;
    QLabel *m_caption;
    QToolButton *m_refresh;
    AsyncView *m_slaAsync;
    QWidget *m_slaBox;
    QList<KpiCard *> m_cards;
    QLabel *m_heatTitle;
    QLabel *m_heatSubtitle;
    AsyncView *m_abandonAsync;
    QStackedWidget *m_abandonStack;
    QLabel *m_noData;
    AbandonHeatmap *m_heatmap;
    std::optional<SlaReport> m_report;
};

} // namespace tervanis
