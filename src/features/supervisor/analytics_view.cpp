#include "features/supervisor/analytics_view.h"
#include "features/supervisor/supervisor_rights.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/supervisor_repository.h"
#include "shared/async_status.h"
#include "features/supervisor/supervisor_style.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {
constexpr int reportMinHeight = 120;
constexpr int cellRadius = 7;

QString twoDigitHour(int hour)
{
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
}

QString wholePercent(double rate)
{
    return QString::number(std::llround(rate)) + u'%';
}
} // namespace

QString supervisorToday()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

AbandonHeatmap::AbandonHeatmap(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("abandonHeatmap"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMouseTracking(true);
    setMinimumHeight(heightForWidth(sizeHint().width()));
}

void AbandonHeatmap::setHours(const QList<AbandonmentHour> &hours)
{
    for (Cell &cell : m_cells) {
        cell = Cell {};
    }
    // A later entry for the same hour wins; hours outside the day are never shown.
    for (const AbandonmentHour &entry : hours) {
        if (entry.hour >= 0 && entry.hour < 24) {
            m_cells[entry.hour] = Cell {true, entry};
        }
    }
    updateGeometry();
    update();
}

bool AbandonHeatmap::hasData(int hour) const
{
    return hour >= 0 && hour < 24 && m_cells[hour].present && m_cells[hour].entry.total > 0;
}

QColor AbandonHeatmap::cellColour(int hour) const
{
    const double rate = hour >= 0 && hour < 24 && m_cells[hour].present ? m_cells[hour].entry.rate : 0;
    return abandonmentCellColor(rate, hasData(hour));
}

QString AbandonHeatmap::cellTooltip(int hour) const
{
    if (!hasData(hour)) {
        return twoDigitHour(hour) + QStringLiteral(":00 · —");
    }
    const AbandonmentHour &entry = m_cells[hour].entry;
    return twoDigitHour(hour) + QStringLiteral(":00 · ") + wholePercent(entry.rate) + QStringLiteral(" (")
        + QString::number(entry.abandoned) + u'/' + QString::number(entry.total) + u')';
}

QList<QRect> AbandonHeatmap::layoutFor(int width) const
{
    return supervisorFlow(QList<QSize>(24, QSize(cellSize, cellSize)), std::max(width, cellSize), cellGap);
}

QRect AbandonHeatmap::cellRect(int hour) const
{
    return layoutFor(width()).value(hour);
}

int AbandonHeatmap::heightForWidth(int width) const
{
    return layoutFor(width).constLast().bottom() + 1;
}

QSize AbandonHeatmap::sizeHint() const
{
    const int width = 12 * cellSize + 11 * cellGap;
    return {width, heightForWidth(width)};
}

bool AbandonHeatmap::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QList<QRect> cells = layoutFor(width());
        for (int hour = 0; hour < cells.size(); ++hour) {
            if (cells.at(hour).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), cellTooltip(hour), this, cells.at(hour));
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void AbandonHeatmap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The stack it sits in knows nothing of height-for-width: ask for the rows this width needs.
    setMinimumHeight(heightForWidth(width()));
}

void AbandonHeatmap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> cells = layoutFor(width());
    const QFont hourFont = themeFont(11, QFont::Bold);
    const QFont rateFont = themeFont(8.5);
    const int hourHeight = QFontMetrics(hourFont).height();
    const int rateHeight = QFontMetrics(rateFont).height();
    for (int hour = 0; hour < 24; ++hour) {
        const QRect cell = cells.at(hour);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(cellColour(hour));
        p.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), cellRadius, cellRadius);
        const bool data = hasData(hour);
        const int textHeight = data ? hourHeight + rateHeight : hourHeight;
        const int top = cell.top() + (cell.height() - textHeight) / 2;
        p.setFont(hourFont);
        p.setPen(data ? QColor(Qt::white) : AppColors::textFaint());
        p.drawText(QRect(cell.left(), top, cell.width(), hourHeight), Qt::AlignCenter, twoDigitHour(hour));
        if (data) {
            p.setFont(rateFont);
            p.drawText(QRect(cell.left(), top + hourHeight, cell.width(), rateHeight), Qt::AlignCenter,
                wholePercent(m_cells[hour].entry.rate));
        }
    }
}

AnalyticsView::AnalyticsView(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("supervisorAnalytics"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);

    auto *header = new QHBoxLayout();
    m_caption = supervisorSectionTitle(body, 11, 0.5);
    m_caption->setObjectName(QStringLiteral("analyticsCaption"));
    header->addWidget(m_caption);
    header->addStretch(1);
    m_refresh = new QToolButton(body);
    m_refresh->setObjectName(QStringLiteral("analyticsRefresh"));
    m_refresh->setProperty("tvRole", QStringLiteral("iconButton"));
    m_refresh->setFixedSize(28, 28);
    m_refresh->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_refresh);
    column->addLayout(header);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        widgetRef().invalidate(supervisorSlaProvider);
        widgetRef().invalidate(supervisorAbandonmentProvider(supervisorToday()));
    });

    m_slaBox = new QWidget(body);
    auto *grid = new QGridLayout(m_slaBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < 6; ++i) {
        auto *card = new KpiCard(m_slaBox);
        grid->addWidget(card, i / 2, i % 2);
        m_cards.append(card);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    m_slaAsync = new AsyncView(m_slaBox, body);
    m_slaAsync->setObjectName(QStringLiteral("slaAsync"));
    m_slaAsync->setKeepData(true);
    m_slaAsync->setRetry([this] { widgetRef().invalidate(supervisorSlaProvider); });
    column->addWidget(m_slaAsync);

    column->addSpacing(8);
    m_heatTitle = supervisorSectionTitle(body, 11, 0.5);
    column->addWidget(m_heatTitle);
    m_heatSubtitle = plainLabel({}, body);
    m_heatSubtitle->setFont(themeFont(11));
    m_heatSubtitle->setProperty("tvRole", QStringLiteral("faint"));
    column->addWidget(m_heatSubtitle);

    m_abandonStack = new QStackedWidget(body);
    m_noData = supervisorSectionEmpty(m_abandonStack);
    m_noData->setObjectName(QStringLiteral("abandonNoData"));
    m_noData->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_heatmap = new AbandonHeatmap(m_abandonStack);
    m_abandonStack->addWidget(m_noData);
    m_abandonStack->addWidget(m_heatmap);
    m_abandonAsync = new AsyncView(m_abandonStack, body);
    m_abandonAsync->setObjectName(QStringLiteral("abandonAsync"));
    m_abandonAsync->setKeepData(true);
    m_abandonAsync->setRetry([this] { widgetRef().invalidate(supervisorAbandonmentProvider(supervisorToday())); });
    column->addWidget(m_abandonAsync);
    column->addStretch(1);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &AnalyticsView::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, &AnalyticsView::retranslate);
    retranslate();
    startWatching();
}

void AnalyticsView::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_caption->setText(AppLocalizations::supAnalytics());
    m_refresh->setToolTip(l10n.retry());
    m_refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 18));
    m_heatTitle->setText(l10n.supHeatmapTitle());
    m_heatSubtitle->setText(l10n.supHeatmapSubtitle());
    m_noData->setText(l10n.supNoData());
    if (m_report) {
        showSla(*m_report);
    }
    m_heatmap->update();
}

void AnalyticsView::showSla(const SlaReport &report)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_cards[0]->set(supervisorPercent(report.responsePercent), l10n.supResponseSla(), slaBandColor(report.responsePercent));
    m_cards[1]->set(
        supervisorPercent(report.resolutionPercent), l10n.supResolutionSla(), slaBandColor(report.resolutionPercent));
    m_cards[2]->set(supervisorPercent(report.resolutionRate), l10n.supResolutionRate(), AppColors::brevGreen());
    m_cards[3]->set(supervisorPercent(report.abandonmentRate), l10n.supAbandonmentRate(),
        report.abandonmentRate >= 10 ? AppColors::danger() : supervisorAmber());
    m_cards[4]->set(QString::number(report.totalConversations), l10n.supConversations(), AppColors::brand());
    m_cards[5]->set(fmtDuration(std::llround(report.avgWaitSeconds)), l10n.supAvgWait(), AppColors::textMuted());
}

void AnalyticsView::refresh(kit::WidgetRef &ref)
{
    closeSupervisionWithoutRight(ref, this);
    m_date = supervisorToday();
    const auto sla = ref.watch(supervisorSlaProvider);
    const auto hours = ref.watch(supervisorAbandonmentProvider(m_date));
    if (sla.hasValue()) {
        m_report = sla.value();
        showSla(*m_report);
    }
    m_slaAsync->setMinimumHeight(sla.hasValue() ? 0 : reportMinHeight);
    m_slaAsync->setStatus(asyncStatusOf(sla));
    if (hours.hasValue()) {
        const QList<AbandonmentHour> &list = hours.value();
        if (list.isEmpty()) {
            m_abandonStack->setCurrentWidget(m_noData);
        } else {
            m_heatmap->setHours(list);
            m_abandonStack->setCurrentWidget(m_heatmap);
        }
    }
    m_abandonAsync->setMinimumHeight(hours.hasValue() ? 0 : reportMinHeight);
    m_abandonAsync->setStatus(asyncStatusOf(hours));
}

} // namespace tervanis
