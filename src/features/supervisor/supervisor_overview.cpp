/*
 * Builds the supervisor's overview, with key figures, agents by status and queues, and the panel
 * that switches between agents, calls and analytics. SupervisorOverview::refresh keeps the latest
 * dashboard and passes it to showDashboard, which fills the cards and the two painted widgets. The
 * kept copy lets retranslate fill them again after a change of language or theme without a new
 * fetch. SupStatusChips and SupQueueRows work out their height from their data and use the same
 * geometry for painting. SupervisorPanel holds one view at a time and builds it anew on each
 * select.
 */
#include "features/supervisor/supervisor_overview.h"
#include "features/supervisor/supervisor_rights.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/supervisor_repository.h"
#include "shared/async_status.h"
#include "features/supervisor/agents_view.h"
#include "features/supervisor/analytics_view.h"
#include "features/supervisor/calls_view.h"
#include "features/supervisor/supervisor_style.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int overviewHeaderHeight = 44;
constexpr int pillDot = 8;
constexpr int pillPadX = 10;
constexpr int pillHeight = 28;
constexpr int pillGap = 8;
constexpr double pillPixels = 11.5;
constexpr int queueRadius = 10;
constexpr int miniRadius = 6;

// Both sizes() and paintEvent use this font and the next one; measuring with one font and painting
// with another would cut off text or leave gaps.
QFont pillTextFont()
{
    return themeFont(pillPixels, QFont::DemiBold);
}

QFont pillCountFont()
{
    return themeFont(pillPixels, QFont::Bold);
}

QString queueName(const SupQueueStat &stat)
{
    // A queue without a channel gets a dash, so its card still has a title line.
    return stat.channel.isEmpty() ? QStringLiteral("—") : stat.channel;
}

// A figure pill of a queue row; gives its width.
int paintMiniStat(QPainter &p, int x, int y, const QString &text, const QColor &colour)
{
    const QFont font = themeFont(11, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // The text gets 7 pixels on either side and 3 above and below, so a text 60 pixels wide makes
    // a pill of 74.
    const QRect pill(x, y, metrics.horizontalAdvance(text) + 14, metrics.height() + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surfaceSunken());
    p.drawRoundedRect(pill, miniRadius, miniRadius);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(pill, Qt::AlignCenter, text);
    return pill.width();
}

} // namespace

SupStatusChips::SupStatusChips(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusChips"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SupStatusChips::setEntries(const QList<QPair<QString, qint64>> &entries)
{
    m_entries = entries;
    // The pills wrap, so the height depends on both the entries and the current width. Raising the
    // minimum height makes the surrounding layout give the wrapped rows their room.
    setMinimumHeight(heightForWidth(width()));
    updateGeometry();
    // New numbers may leave the geometry as it was, so the repaint is asked for separately.
    update();
}

QList<QSize> SupStatusChips::sizes() const
{
    const QFontMetrics text(pillTextFont());
    const QFontMetrics count(pillCountFont());
    QList<QSize> out;
    for (const auto &[status, number] : m_entries) {
        // Mirrors the steps of paintEvent: padding 10, dot 8, space 6, status, space 6, number,
        // padding 10. A status 50 pixels wide with a number of 8 gives 98. A change to one of the
        // steps has to be made in both places.
        const int width = pillPadX + pillDot + 6 + text.horizontalAdvance(status) + 6
            + count.horizontalAdvance(QString::number(number)) + pillPadX;
        out.append(QSize(width, pillHeight));
    }
    return out;
}

int SupStatusChips::heightForWidth(int width) const
{
    // The lower bound of 1 covers a widget that has no width yet.
    const QList<QRect> rects = supervisorFlow(sizes(), std::max(width, 1), pillGap);
    // Takes the last pill as the lowest one. QRect::bottom() is the last row of pixels inside,
    // hence the + 1: a pill 28 high at y = 0 has its bottom at 27 and needs a height of 28.
    return rects.isEmpty() ? 0 : rects.constLast().bottom() + 1;
}

QSize SupStatusChips::sizeHint() const
{
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

void SupStatusChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrower widget may need more rows of pills. The result depends on the width alone, so the
    // height change it sets off does not lead to another one.
    setMinimumHeight(heightForWidth(width()));
}

void SupStatusChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same sizes, width and gap as in heightForWidth, so the pills land inside the height
    // reserved for them. Rectangle i has to belong to entry i, as the loop pairs the two lists by
    // index.
    const QList<QRect> rects = supervisorFlow(sizes(), std::max(width(), 1), pillGap);
    const QFontMetrics text(pillTextFont());
    for (int i = 0; i < rects.size(); ++i) {
        const auto &[status, number] = m_entries.at(i);
        const QColor colour = supervisorStatusColor(status);
        const QRectF pill = QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(colour, 0.35), 1));
        p.setBrush(withAlpha(colour, 0.12));
        p.drawRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
        // From here x runs through the same distances that sizes() added up, so each part starts
        // where it was measured to start.
        int x = rects.at(i).left() + pillPadX;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(x, pill.center().y() - pillDot / 2.0, pillDot, pillDot));
        x += pillDot + 6;
        p.setFont(pillTextFont());
        p.setPen(AppColors::text());
        const int textWidth = text.horizontalAdvance(status);
        p.drawText(QRect(x, rects.at(i).top(), textWidth, pillHeight), Qt::AlignVCenter | Qt::AlignLeft, status);
        x += textWidth + 6;
        p.setFont(pillCountFont());
        p.setPen(colour);
        p.drawText(QRect(x, rects.at(i).top(), rects.at(i).right() - x, pillHeight), Qt::AlignVCenter | Qt::AlignLeft,
            QString::number(number));
    }
}

SupQueueRows::SupQueueRows(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("queueRows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SupQueueRows::setQueues(const QList<SupQueueStat> &queues)
{
    m_queues = queues;
    // Each queue has a full-width card of constant height, so unlike the status pills this height
    // does not change with the width and can be fixed here.
    setFixedHeight(sizeHint().height());
    update();
}

QSize SupQueueRows::sizeHint() const
{
    const int count = int(m_queues.size());
    // Gaps lie only between cards: three queues need 3 row heights and 2 gaps. Without its own
    // case, zero queues would give minus one gap.
    return {240, count == 0 ? 0 : count * rowHeight + (count - 1) * rowGap};
}

void SupQueueRows::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppLocalizations &l10n = AppLocalizations::current();
    const QFont nameFont = themeFont(12.5, QFont::DemiBold);
    const QFontMetrics nameMetrics(nameFont);
    for (int i = 0; i < m_queues.size(); ++i) {
        const SupQueueStat &stat = m_queues.at(i);
        // Steps by a row and a gap, so the last card ends exactly at the height from sizeHint.
        const QRect card(0, i * (rowHeight + rowGap), width(), rowHeight);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::surface());
        p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), queueRadius, queueRadius);
        const QRect icon(card.left() + 12, card.top() + 9, 14, nameMetrics.height());
        p.setFont(AppIcons::font(14));
        p.setPen(AppColors::textMuted());
        p.drawText(icon, Qt::AlignCenter, AppIcons::glyph(supervisorChannelIcon(stat.channel)));
        p.setFont(nameFont);
        p.setPen(AppColors::text());
        // Leaves a margin on the right for the elided name: in a 240-pixel card the icon ends at x
        // = 25, the name starts at 33 and is 239 - 25 - 20 = 194 wide, ending at 226.
        const QRect name(icon.right() + 8, icon.top(), card.right() - icon.right() - 20, nameMetrics.height());
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(queueName(stat), Qt::ElideRight, name.width()));
        // The figures run from left to right; each call returns the width of its pill, and the
        // next one starts 6 pixels after it.
        int x = card.left() + 12;
        const int y = name.bottom() + 6;
        x += paintMiniStat(p, x, y, l10n.supWaiting() + u' ' + QString::number(stat.waiting), supervisorAmber()) + 6;
        x += paintMiniStat(p, x, y, l10n.supAvailableShort() + u' ' + QString::number(stat.availableAgents),
                 AppColors::brevGreen())
            + 6;
        paintMiniStat(
            p, x, y, l10n.supLongestWait() + u' ' + fmtDuration(stat.longestWaitSeconds), AppColors::textMuted());
    }
}

SupervisorOverview::SupervisorOverview(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("supervisorOverview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QFrame(this);
    header->setProperty("tvRole", QStringLiteral("panelHeader"));
    header->setFixedHeight(overviewHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 8, 0);
    headerRow->setSpacing(8);
    m_icon = new QLabel(AppIcons::glyph(AppIcons::insights), header);
    m_icon->setFont(AppIcons::font(18));
    headerRow->addWidget(m_icon);
    m_title = plainLabel({}, header);
    m_title->setFont(themeFont(13, QFont::DemiBold));
    headerRow->addWidget(m_title, 1);
    m_refresh = new QToolButton(header);
    m_refresh->setObjectName(QStringLiteral("overviewRefresh"));
    m_refresh->setProperty("tvRole", QStringLiteral("iconButton"));
    m_refresh->setFixedSize(30, 30);
    m_refresh->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(m_refresh);
    column->addWidget(header);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // All three lists start again with a fetch at once; a list nobody shows only starts when shown.
        widgetRef().invalidate(supervisorDashboardProvider);
        widgetRef().invalidate(supervisorAgentsProvider);
        widgetRef().invalidate(supervisorCallsProvider);
    });

    auto *scroll = new QScrollArea(this);
    // Makes the body follow the width of the viewport, which is what lets the status pills wrap to
    // the space there is.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 16);
    bodyColumn->setSpacing(8);
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Fills the grid row by row: cards 0 and 1 on top, 2 and 3 below. showDashboard addresses them
    // by these positions, so the number and order here have to match it.
    for (int i = 0; i < 4; ++i) {
        auto *card = new KpiCard(body);
        grid->addWidget(card, i / 2, i % 2);
        m_cards.append(card);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    bodyColumn->addLayout(grid);
    bodyColumn->addSpacing(8);
    m_statusesTitle = supervisorSectionTitle(body);
    bodyColumn->addWidget(m_statusesTitle);
    m_statuses = new SupStatusChips(body);
    bodyColumn->addWidget(m_statuses);
    // Shares its place with the pills above: showDashboard makes exactly one of the two visible.
    // The queues below work the same way.
    m_statusesEmpty = supervisorSectionEmpty(body);
    m_statusesEmpty->setObjectName(QStringLiteral("statusesEmpty"));
    bodyColumn->addWidget(m_statusesEmpty);
    bodyColumn->addSpacing(8);
    m_queuesTitle = supervisorSectionTitle(body);
    bodyColumn->addWidget(m_queuesTitle);
    m_queues = new SupQueueRows(body);
    bodyColumn->addWidget(m_queues);
    m_queuesEmpty = supervisorSectionEmpty(body);
    m_queuesEmpty->setObjectName(QStringLiteral("queuesEmpty"));
    bodyColumn->addWidget(m_queuesEmpty);
    // Takes up the spare height, so the sections stay together at the top.
    bodyColumn->addStretch(1);

    m_async = new AsyncView(scroll, this);
    m_async->setKeepData(true);
    // Restarts only the dashboard, the one source whose status this view shows, whereas the header
    // button restarts all three.
    m_async->setRetry([this] { widgetRef().invalidate(supervisorDashboardProvider); });
    column->addWidget(m_async, 1);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &SupervisorOverview::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, &SupervisorOverview::retranslate);
    // Sets the texts, icons and cards before the first refresh. It touches nearly every member
    // widget, so it has to follow their creation.
    retranslate();
    // Comes last because refresh writes to m_async and the cards.
    startWatching();
}

// Serves both language and theme changes: the icons are made in a fixed colour and the cards are
// handed theirs, so a new theme needs them set again just as a new language needs new texts.
void SupervisorOverview::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setSupervisorLabelColour(m_icon, AppColors::brand());
    m_title->setText(l10n.supTitle());
    m_refresh->setToolTip(l10n.retry());
    m_refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 18));
    m_statusesTitle->setText(l10n.supAgentsByStatus());
    m_statusesEmpty->setText(l10n.supNoAgents());
    m_queuesTitle->setText(l10n.supQueues());
    m_queuesEmpty->setText(l10n.supQueues());
    // Until a first dashboard has arrived, a default-built one fills the cards, so they carry
    // their labels from the start.
    showDashboard(m_dashboard.value_or(SupDashboard {}));
}

void SupervisorOverview::showDashboard(const SupDashboard &dashboard)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const SupSummary &summary = dashboard.summary;
    m_cards[0]->set(QString::number(summary.waiting), l10n.supWaiting(), supervisorAmber());
    m_cards[1]->set(QString::number(summary.active), l10n.supActive(), AppColors::brand());
    m_cards[2]->set(QString::number(summary.resolvedToday), l10n.supResolvedToday(), AppColors::brevGreen());
    m_cards[3]->set(supervisorPercent(summary.slaPercent), AppLocalizations::supSla(), slaBandColor(summary.slaPercent));
    m_statuses->setEntries(dashboard.agentsByStatus);
    // The painted widget and its empty text get opposite conditions from the same list, so one of
    // them is always hidden.
    m_statuses->setVisible(!dashboard.agentsByStatus.isEmpty());
    m_statusesEmpty->setVisible(dashboard.agentsByStatus.isEmpty());
    m_queues->setQueues(dashboard.queues);
    m_queues->setVisible(!dashboard.queues.isEmpty());
    m_queuesEmpty->setVisible(dashboard.queues.isEmpty());
}

void SupervisorOverview::refresh(kit::WidgetRef &ref)
{
    closeSupervisionWithoutRight(ref, this);
    const auto dashboard = ref.watch(supervisorDashboardProvider);
    // Loading or a failure without a value leaves m_dashboard and the figures as they were; only a
    // value replaces them.
    if (dashboard.hasValue()) {
        m_dashboard = dashboard.value();
        showDashboard(*m_dashboard);
    }
    // Set on every refresh, with or without a value, so that the AsyncView also learns of loading
    // and failures.
    m_async->setStatus(asyncStatusOf(dashboard));
}

SupervisorPanel::SupervisorPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("supervisorPanel"));
    setProperty("tvRole", QStringLiteral("page"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setProperty("tvRole", QStringLiteral("panelHeader"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    barRow->setSpacing(0);
    auto *group = new QButtonGroup(this);
    // Keeps one segment checked: clicking the checked one again does not uncheck it.
    group->setExclusive(true);
    // The position in this array is the view index: select() builds its views and retranslate()
    // lists its texts and glyphs in the same order, so a new segment has to be added in all of
    // them.
    const char *names[] = {"segmentAgents", "segmentCalls", "segmentAnalytics"};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QPushButton(bar);
        segment->setObjectName(QString::fromLatin1(names[i]));
        segment->setCheckable(true);
        segment->setProperty("tvRole", QStringLiteral("mini"));
        segment->setCursor(Qt::PointingHandCursor);
        group->addButton(segment, i);
        barRow->addWidget(segment);
        m_segments.append(segment);
        // Uses clicked, which only a click sends out; retranslate() calls setChecked(), and with
        // toggled that would lead back into select().
        connect(segment, &QPushButton::clicked, this, [this, i] { select(i); });
    }
    barRow->addStretch(1);
    column->addWidget(bar);
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body, 1);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &SupervisorPanel::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, &SupervisorPanel::retranslate);
    // Has to follow the segments and m_body, since select() adds the first view to the one and
    // updates the others.
    select(0);
}

// Every call builds a new view, even for the segment already shown, so whatever state the old view
// held is lost. The very first call relies on m_view being null, for which delete does nothing.
void SupervisorPanel::select(int index)
{
    m_index = index;
    // The view that is left goes away with its watches, which stops its polling; the new one starts its own.
    delete m_view;
    switch (index) {
    case 1:
        m_view = new CallsView(this);
        break;
    case 2:
        m_view = new AnalyticsView(this);
        break;
    default:
        m_view = new AgentsView(this);
        break;
    }
    m_body->addWidget(m_view);
    retranslate();
}

void SupervisorPanel::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const QString texts[] = {l10n.supSegmentAgents(), l10n.supSegmentCalls(), AppLocalizations::supAnalytics()};
    const char16_t glyphs[] = {AppIcons::people, AppIcons::call, AppIcons::insights};
    // Matches the default branch of select(): an index other than 1 or 2 shows the agents view, so
    // the first segment is marked.
    const int shown = m_index == 1 || m_index == 2 ? m_index : 0;
    for (int i = 0; i < m_segments.size(); ++i) {
        QPushButton *segment = m_segments.at(i);
        const bool on = i == shown;
        segment->setText(texts[i]);
        // In an exclusive group, unchecking the checked button has no effect; it is the
        // setChecked(true) on the shown segment that clears the previous one.
        segment->setChecked(on);
        segment->setIcon(AppIcons::icon(glyphs[i], on ? AppColors::onPrimary() : AppColors::text(), 16));
        segment->setProperty("tvKind", on ? QStringLiteral("primary") : QStringLiteral("normal"));
        // Qt does not evaluate style sheet selectors again when a dynamic property changes, so the
        // new tvKind needs this call after it.
        restyle(segment);
    }
}

} // namespace tervanis
