/*
 * Builds the contact-centre pane that hosts the agent status panel and, beside it, the agent's
 * live dashboard. The dashboard constructor creates the fixed widgets once and starts watching
 * last; from then on refresh takes the current provider values and hands them to one method per
 * card. The KPI tiles and the queue table are thrown away and rebuilt, but only when a text key
 * made from their content differs from the stored one. A language or theme change clears those
 * keys to force a rebuild. Clicks on the call buttons only start an action, and the buttons change
 * their look when the watched call state does.
 */
#include "features/contactcenter/contact_center_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/call_providers.h"
#include "data/providers/live_providers.h"
#include "domain/entities/agent_metrics.h"
#include "features/call/call_timer_label.h"
#include "features/call/compact_call_screen.h"
#include "features/call/dtmf_pad.h"
#include "features/contactcenter/agent_status_center.h"
#include "features/contactcenter/cc_widgets.h"
#include "features/contactcenter/my_callbacks_card.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/call_controller.h"
#include "shared/detail_widgets.h"
#include "shared/plain_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int blockGap = 14;
constexpr int dashTileGap = 9;
constexpr int callCircle = 60;
constexpr int controlSize = 46;
constexpr int controlIcon = 20;
constexpr int liveDot = 7;
constexpr int dashQueueDot = 8;
constexpr int slaBarHeight = 5;
constexpr int emptyIcon = 30;
const QColor summaryGreen = QColor::fromRgba(0xFF10A76D);
// Stands for a figure that is not known yet, so that it can't be mistaken for a real 0.
const QString noValue = QStringLiteral("—");
// Stretch factors of the queue table, left to right: queue, waiting, longest wait, agents, service
// level, status. The header and each row are separate layouts, so the columns line up only because
// they all use these same weights. They add up to 14, which gives the queue column about 3/14 of
// the free width.
constexpr int columnWeights[] = {3, 2, 2, 2, 3, 2};

QLabel *sizedLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// Replaces the label's whole style sheet, so a rule set on it earlier is lost. HexArgb keeps the
// alpha of a translucent colour, which the plain name() would drop.
void paintLabel(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
}

// A card of the dashboard: surface, hairline, an upper-case title row with an optional trailing view.
struct DashCard
{
    QFrame *frame;
    QLabel *title;
    // The title takes all the spare width, so a widget added to this row afterwards ends up at the
    // right edge.
    QHBoxLayout *titleRow;
    QVBoxLayout *body;
};

// The title stays empty here; refresh fills it, so that it follows the language. An unpadded card
// lets its content run to the edges, which the queue table needs because tableLine gives its
// header and rows their own 14 px side margins.
DashCard makeDashCard(const QString &name, bool padded, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("tvRole", QStringLiteral("card"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, padded ? 14 : 0);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(14, 12, 14, 0);
    auto *title = sizedLabel(QString(), 11, QFont::Bold, frame);
    title->setProperty("tvRole", QStringLiteral("faint"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *body = new QVBoxLayout();
    body->setContentsMargins(padded ? 14 : 0, 0, padded ? 14 : 0, 0);
    body->setSpacing(8);
    column->addLayout(body, 1);
    return {frame, title, titleRow, body};
}

// An icon over a short text, centred: what a card shows when it has nothing.
QLabel *emptyBlock(char16_t glyph, QVBoxLayout *into, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(6);
    auto *icon = new QLabel(AppIcons::glyph(glyph), box);
    icon->setFont(AppIcons::font(emptyIcon));
    icon->setAlignment(Qt::AlignCenter);
    icon->setProperty("tvRole", QStringLiteral("faint"));
    column->addWidget(icon);
    auto *text = sizedLabel(QString(), 13, QFont::Normal, box);
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("tvRole", QStringLiteral("muted"));
    text->setWordWrap(true);
    column->addWidget(text);
    into->addWidget(box);
    // Only the text is handed back: the icon never changes, while the callers set the words again
    // on refresh.
    return text;
}

// A round call control with its label under it.
class DashCallControl : public QAbstractButton
{
public:
    DashCallControl(char16_t glyph, bool danger, QWidget *parent) : QAbstractButton(parent), m_glyph(glyph), m_danger(danger)
    {
        setCursor(Qt::PointingHandCursor);
        // The 68 px of height hold the 46 px circle, a 4 px gap and a 16 px line for the label,
        // with 2 px to spare.
        setFixedSize(64, controlSize + 22);
    }
    // This is not the button's checked state: a click alone never changes it. refreshCall sets it
    // from the call, so the button shows what the call is really doing, not what was asked for.
    void setActive(bool active)
    {
        if (active != m_active) {
            m_active = active;
            setProperty("active", active);
            update();
        }
    }
    bool active() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The danger colour wins over the active one, so the hang-up button looks the same in
        // either state.
        const QColor fill = m_danger ? callColors().busy : (m_active ? AppColors::brand() : AppColors::surfaceSunken());
        // Centred in the 64 px width: (64 - 46) / 2 leaves 9 px on each side.
        const QRectF circle((width() - controlSize) / 2.0, 0, controlSize, controlSize);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? fill.darker(115) : fill);
        p.drawEllipse(circle);
        p.setFont(AppIcons::font(controlIcon));
        p.setPen(m_danger || m_active ? QColor(Qt::white) : AppColors::text());
        p.drawText(circle, Qt::AlignCenter, AppIcons::glyph(m_glyph));
        // font() is the widget's own font; the painter still holds the icon font at this point,
        // which has no use for the label.
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(AppColors::textMuted());
        p.drawText(QRectF(0, controlSize + 4, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, text());
    }

private:
    char16_t m_glyph;
    bool m_danger;
    bool m_active = false;
};

// The service-level cell: the percent and a short bar, both in the band's colour.
class SlaBar : public QWidget
{
public:
    // The percent is fixed for the life of the bar. A new value arrives with a new bar, when
    // refreshQueues rebuilds the table.
    SlaBar(qint64 percent, QWidget *parent) : QWidget(parent), m_percent(percent)
    {
        setFixedHeight(slaBarHeight);
        setMinimumWidth(30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surfaceSunken());
        const QRectF track = rect();
        p.drawRoundedRect(track, 2.5, 2.5);
        // Clamped so that an odd figure can't draw outside the track: 85 fills 0.85 of it, 120
        // fills it exactly and a negative value leaves it empty.
        const qreal fraction = qBound(0.0, double(m_percent) / 100.0, 1.0);
        if (fraction > 0) {
            p.setBrush(ContactCenterDetail::slaColour(m_percent));
            p.drawRoundedRect(QRectF(0, 0, track.width() * fraction, track.height()), 2.5, 2.5);
        }
    }

private:
    qint64 m_percent;
};

// Used for the header and for the queue rows alike; different margins or spacing in one of them
// would shift its columns against the others.
QHBoxLayout *tableLine(QWidget *row)
{
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(8);
    return line;
}

} // namespace

ContactCenterCenter::ContactCenterCenter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contactCenterCenter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AgentStatusCenter(this));
}

// The limits belong to the better band and are tested from the top down: 90 is still available, 89
// and 80 are paused, 79 is busy. The percent text and the bar beside it both ask here, so their
// colours can't disagree.
QColor ContactCenterDetail::slaColour(qint64 percent)
{
    if (percent >= 90) {
        return callColors().available;
    }
    if (percent >= 80) {
        return callColors().paused;
    }
    return callColors().busy;
}

// Looks only at the figure before the slash: "3/5" gives 3 and counts as connected, "0/5" does
// not. A text without a slash is taken whole, so "3" is connected too. Empty text or text that is
// not a number fails the conversion and counts as not connected.
bool ContactCenterDetail::queueConnected(const QString &agents)
{
    bool ok = false;
    const qint64 available = agents.section(QLatin1Char('/'), 0, 0).trimmed().toLongLong(&ok);
    return ok && available > 0;
}

ContactCenterDetail::ContactCenterDetail(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("contactCenterDetail"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the page take the width of the view, so that the cards stretch with it; they scroll
    // when they need more height than there is.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("dashboardPage"));
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(blockGap);

    // Error banner.
    m_banner = new QFrame(page);
    m_banner->setObjectName(QStringLiteral("dashboardErrorBanner"));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 8, 8, 8);
    auto *cloud = new QLabel(AppIcons::glyph(AppIcons::cloudOff), m_banner);
    cloud->setFont(AppIcons::font(18));
    bannerRow->addWidget(cloud);
    m_bannerText = sizedLabel(QString(), 13, QFont::Normal, m_banner);
    bannerRow->addWidget(m_bannerText, 1);
    m_retry = new QPushButton(m_banner);
    m_retry->setObjectName(QStringLiteral("dashboardRetry"));
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    // These are the same three providers whose errors make refresh show the banner. A provider
    // added to that condition belongs here too, or the retry button would not ask for it again.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        widgetRef().invalidate(agentMetricsProvider);
        widgetRef().invalidate(queueSlaLiveProvider);
        widgetRef().invalidate(queuesLiveProvider);
    });
    bannerRow->addWidget(m_retry);
    column->addWidget(m_banner);

    // Stays empty until refreshKpis fills it. That method relies on the layout being the
    // QHBoxLayout installed here.
    m_kpiRow = new QWidget(page);
    m_kpiRow->setObjectName(QStringLiteral("kpiRow"));
    auto *kpis = new QHBoxLayout(m_kpiRow);
    kpis->setContentsMargins(0, 0, 0, 0);
    kpis->setSpacing(dashTileGap);
    column->addWidget(m_kpiRow);

    // Live call and waiting calls, side by side.
    auto *pair = new QHBoxLayout();
    pair->setSpacing(blockGap);
    DashCard live = makeDashCard(QStringLiteral("liveCallCard"), true, page);
    m_callTitle = live.title;
    m_liveBadge = new QWidget(live.frame);
    auto *badgeRow = new QHBoxLayout(m_liveBadge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(5);
    badgeRow->addWidget(new ColourDot(liveDot, callColors().available, m_liveBadge));
    m_liveText = sizedLabel(QString(), 10, QFont::Bold, m_liveBadge);
    paintLabel(m_liveText, callColors().available);
    badgeRow->addWidget(m_liveText);
    live.titleRow->addWidget(m_liveBadge);
    // The order of the pages matters: refreshCall selects them by index, 0 for no call and 1 for
    // the call.
    m_callPages = new QStackedWidget(live.frame);
    auto *noCallPage = new QWidget(m_callPages);
    auto *noCallColumn = new QVBoxLayout(noCallPage);
    noCallColumn->setContentsMargins(0, 0, 0, 0);
    m_noCall = emptyBlock(AppIcons::phoneDisabled, noCallColumn, noCallPage);
    m_noCall->setObjectName(QStringLiteral("noActiveCall"));
    m_callPages->addWidget(noCallPage);
    auto *callPage = new QWidget(m_callPages);
    auto *callColumn = new QVBoxLayout(callPage);
    callColumn->setContentsMargins(0, 4, 0, 0);
    callColumn->setSpacing(6);
    auto *circle = new QLabel(AppIcons::glyph(AppIcons::phone), callPage);
    circle->setFont(AppIcons::font(28));
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(callCircle, callCircle);
    // A corner radius of half the side, 30 px for a 60 px label, turns the square into a circle.
    circle->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: %2px;")
                              .arg(callColors().available.name())
                              .arg(callCircle / 2));
    callColumn->addWidget(circle, 0, Qt::AlignHCenter);
    m_number = sizedLabel(QString(), 22, QFont::DemiBold, callPage);
    m_number->setObjectName(QStringLiteral("liveNumber"));
    m_number->setAlignment(Qt::AlignCenter);
    callColumn->addWidget(m_number);
    m_name = sizedLabel(QString(), 13, QFont::Normal, callPage);
    m_name->setObjectName(QStringLiteral("liveName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setProperty("tvRole", QStringLiteral("muted"));
    callColumn->addWidget(m_name);
    // The call bar's timer: one beat for both, so they always read the same second.
    m_timer = new CallTimerLabel(callPage);
    m_timer->setObjectName(QStringLiteral("liveTimer"));
    QFont timerFont = m_timer->font();
    timerFont.setPixelSize(15);
    timerFont.setWeight(QFont::DemiBold);
    m_timer->setFont(timerFont);
    m_timer->setAlignment(Qt::AlignCenter);
    callColumn->addWidget(m_timer);
    m_transferNote = sizedLabel(QString(), 12, QFont::DemiBold, callPage);
    m_transferNote->setObjectName(QStringLiteral("liveTransfer"));
    m_transferNote->setAlignment(Qt::AlignCenter);
    m_transferNote->setWordWrap(true);
    m_transferNote->hide();
    callColumn->addWidget(m_transferNote);
    auto *controls = new QHBoxLayout();
    controls->setSpacing(6);
    controls->addStretch(1);
    // The order of this table is the index order of m_controls. control() turns its enum value
    // straight into such an index, and refresh hands out the labels by the same positions, so a
    // button added or moved here has to be matched in the enum and in the labels.
    const struct
    {
        char16_t glyph;
        bool danger;
        const char *name;
    } kinds[] = {{AppIcons::micOff, false, "callCtrl-mute"}, {AppIcons::pause, false, "callCtrl-hold"},
        {AppIcons::swapHoriz, false, "callCtrl-transfer"}, {AppIcons::dialpad, false, "callCtrl-keypad"},
        {AppIcons::callEnd, true, "callCtrl-hangup"}};
    for (const auto &kind : kinds) {
        auto *button = new DashCallControl(kind.glyph, kind.danger, callPage);
        button->setObjectName(QString::fromLatin1(kind.name));
        controls->addWidget(button);
        m_controls.append(button);
    }
    controls->addStretch(1);
    callColumn->addLayout(controls);
    m_callPages->addWidget(callPage);
    live.body->addWidget(m_callPages);
    live.body->addStretch(1);
    // The live call gets three fifths of the width and the waiting calls two fifths, the gap
    // aside.
    pair->addWidget(live.frame, 3);

    DashCard waiting = makeDashCard(QStringLiteral("waitingCallsCard"), true, page);
    m_waitingTitle = waiting.title;
    m_waitingCount = sizedLabel(QString(), 13, QFont::Bold, waiting.frame);
    m_waitingCount->setObjectName(QStringLiteral("waitingCount"));
    paintLabel(m_waitingCount, callColors().busy);
    waiting.titleRow->addWidget(m_waitingCount);
    // One stretch above and one below keep the block in the middle when the live call card makes
    // the row taller.
    waiting.body->addStretch(1);
    m_waitingText = emptyBlock(AppIcons::hourglassEmpty, waiting.body, waiting.frame);
    m_waitingText->setObjectName(QStringLiteral("waitingText"));
    waiting.body->addStretch(1);
    pair->addWidget(waiting.frame, 2);
    column->addLayout(pair);

    // Queue summary.
    DashCard summary = makeDashCard(QStringLiteral("queueSummaryCard"), false, page);
    m_summaryTitle = summary.title;
    auto *liveMark = new QWidget(summary.frame);
    auto *liveMarkRow = new QHBoxLayout(liveMark);
    liveMarkRow->setContentsMargins(0, 0, 0, 0);
    liveMarkRow->setSpacing(5);
    liveMarkRow->addWidget(new ColourDot(liveDot, summaryGreen, liveMark));
    m_summaryLive = sizedLabel(QString(), 11, QFont::DemiBold, liveMark);
    m_summaryLive->setProperty("tvRole", QStringLiteral("faint"));
    liveMarkRow->addWidget(m_summaryLive);
    summary.titleRow->addWidget(liveMark);
    m_summaryPages = new QStackedWidget(summary.frame);
    auto *noQueuesPage = new QWidget(m_summaryPages);
    auto *noQueuesColumn = new QVBoxLayout(noQueuesPage);
    noQueuesColumn->setContentsMargins(0, 0, 0, 8);
    m_noQueues = emptyBlock(AppIcons::leaderboard, noQueuesColumn, noQueuesPage);
    m_noQueues->setObjectName(QStringLiteral("noQueues"));
    // Has to be the first page, since refreshQueues shows it by index 0; the table page is
    // selected by its pointer.
    m_summaryPages->addWidget(noQueuesPage);
    m_table = new QWidget(m_summaryPages);
    m_table->setObjectName(QStringLiteral("queueTable"));
    m_tableRows = new QVBoxLayout(m_table);
    m_tableRows->setContentsMargins(0, 0, 0, 4);
    m_tableRows->setSpacing(0);
    m_summaryPages->addWidget(m_table);
    summary.body->addWidget(m_summaryPages);
    column->addWidget(summary.frame);

    m_callbacks = new MyCallbacksCard(page);
    column->addWidget(m_callbacks);
    // Takes up the spare height in a tall window, so the cards keep to the top instead of being
    // pulled apart.
    column->addStretch(1);

    // Comes after the loop that fills m_controls, because control() looks the buttons up there.
    buildControls();
    // Most texts are set again on each refresh, but the tiles and the table are skipped while
    // their keys match. The table's key holds neither the column captions nor the theme colours,
    // so without clearing it a change of language or mode would leave the old ones on screen. The
    // keys are cleared before the refresh is scheduled, so that it finds them empty.
    const auto retranslate = [this] {
        m_kpiKey.clear();
        m_queuesKey.clear();
        widgetRef().scheduleRefresh();
    };
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, retranslate);
    // Must stay last: refresh uses the widgets created above without checking that they exist.
    startWatching();
}

ContactCenterDetail::~ContactCenterDetail() = default;

// Needs all five buttons to be in m_controls already, in the order of the enum, as at() does not
// accept an index past the end.
QAbstractButton *ContactCenterDetail::control(Control control) const
{
    return m_controls.at(int(control));
}

// Each click looks the call controller up afresh through the container, so no controller is held
// between clicks. The container is kept as a bare pointer and has to outlive the view. With the
// view as context, the connections end when it is destroyed. No handler waits for the outcome; a
// changed mute or hold state reaches the button through refreshCall.
void ContactCenterDetail::buildControls()
{
    kit::ProviderContainer *container = &widgetRef().container();
    connect(control(Control::mute), &QAbstractButton::clicked, this,
        [container] { kit::fireAndForget(container->notifier(callControllerProvider).toggleMute()); });
    connect(control(Control::hold), &QAbstractButton::clicked, this,
        [container] { kit::fireAndForget(container->notifier(callControllerProvider).toggleHold()); });
    connect(control(Control::transfer), &QAbstractButton::clicked, this,
        [this, container] { kit::fireAndForget(CompactCallScreen::transfer(container, this)); });
    connect(control(Control::keypad), &QAbstractButton::clicked, this,
        [this, container] { kit::fireAndForget(DtmfPad::show(container, this)); });
    connect(control(Control::hangup), &QAbstractButton::clicked, this,
        [container] { kit::fireAndForget(container->notifier(callControllerProvider).hangup()); });
}

// The one place where the providers are watched. refreshKpis uses only read for the metrics and
// the service level and counts on the watch calls here to bring it back when they change.
void ContactCenterDetail::refresh(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const auto metrics = ref.watch(agentMetricsProvider);
    const auto queues = ref.watch(queuesLiveProvider);
    const auto sla = ref.watch(queueSlaLiveProvider);
    const std::optional<ActiveCall> call = ref.watch(callControllerProvider);

    // One failed provider is enough to show the banner. It does not stop the rest: the cards below
    // still draw whatever values there are and show a dash for those that are missing.
    m_banner->setVisible(metrics.hasError() || queues.hasError() || sla.hasError());
    // The banner's tints are mixed from the danger colour, 8 percent for the fill and 35 percent
    // for the outline, and written with their alpha. Doing it on each refresh lets them follow a
    // theme change.
    QColor tint = AppColors::danger();
    tint.setAlphaF(0.08);
    QColor outline = AppColors::danger();
    outline.setAlphaF(0.35);
    // The rules name the banner's object, so the fill and outline stay on the frame; the labels
    // inside are told to draw neither background nor border.
    m_banner->setStyleSheet(QStringLiteral("QFrame#dashboardErrorBanner { background: %1; border: 1px solid %2; "
                                           "border-radius: 10px; } QFrame#dashboardErrorBanner QLabel { color: %3; "
                                           "background: transparent; border: none; }")
                                .arg(tint.name(QColor::HexArgb), outline.name(QColor::HexArgb), AppColors::danger().name()));
    m_bannerText->setText(l10n.dashLoadFailed());
    m_bannerText->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text().name()));
    m_retry->setText(l10n.retry());
    m_retry->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::brand(), 16));

    refreshKpis(ref);

    m_callTitle->setText(l10n.dashActiveCall().toUpper());
    m_liveText->setText(l10n.dashLive().toUpper());
    m_noCall->setText(l10n.dashNoActiveCall());
    const QString labels[] = {
        l10n.dashMute(), l10n.dashHold(), l10n.dashTransfer(), l10n.dashKeypad(), l10n.dashHangUp()};
    // The position ties a label to its button, so this list has to keep the order in which the
    // constructor created them.
    for (int i = 0; i < 5; ++i) {
        m_controls.at(i)->setText(labels[i]);
    }
    refreshCall(call, ref.watch(transferProgressProvider));

    // Until the platform has answered, nothing is known: no count, and no claim that there are no queues.
    const std::optional<QList<CallQueue>> &list = queues.valueOrNull();
    // The service-level figure wins when there is one. Otherwise the queues are added up: 2, 0 and
    // 3 waiting make 5, and an answered but empty list makes 0. With neither source the value
    // stays empty and refreshWaiting shows a dash.
    std::optional<qint64> waitingCount;
    if (sla.hasValue()) {
        waitingCount = sla.value().currentWaiting;
    } else if (list) {
        waitingCount = 0;
        for (const CallQueue &queue : *list) {
            *waitingCount += queue.waiting;
        }
    }
    m_waitingTitle->setText(l10n.dashCallsWaiting().toUpper());
    refreshWaiting(waitingCount);

    m_summaryTitle->setText(l10n.dashQueueSummary().toUpper());
    m_summaryLive->setText(l10n.dashLive());
    refreshQueues(list);
}

void ContactCenterDetail::refreshKpis(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const std::optional<AgentMetrics> metrics = ref.read(agentMetricsProvider).valueOrNull();
    const auto sla = ref.read(queueSlaLiveProvider);
    // Missed calls come from the service-level provider and the other four tiles from the agent
    // metrics, so this tile can show a number while the others still show a dash, or the other way
    // round.
    const std::optional<qint64> missed
        = sla.hasValue() ? std::optional<qint64>(sla.value().todayAbandoned) : std::nullopt;
    struct Tile
    {
        QString name;
        QString caption;
        QString value;
        QString hint;
        // Empty leaves the tile's value in its normal colour. Only the missed tile sets it, from 1
        // upwards; a 0 stays plain.
        std::optional<QColor> accent;
    };
    const QList<Tile> tiles = {
        {QStringLiteral("kpi-handled"), l10n.dashHandled(),
            metrics ? QString::number(metrics->totalHandledToday) : noValue, l10n.dashToday(), std::nullopt},
        {QStringLiteral("kpi-missed"), l10n.dashMissed(), missed ? QString::number(*missed) : noValue, l10n.dashToday(),
            missed && *missed >= 1 ? std::optional<QColor>(callColors().busy) : std::nullopt},
        {QStringLiteral("kpi-aht"), l10n.dashAht(), metrics ? AgentMetrics::mmss(metrics->avgHandleTimeSeconds) : noValue,
            l10n.dashAverage(), std::nullopt},
        {QStringLiteral("kpi-online"), l10n.dashOnline(),
            metrics ? AgentMetrics::hhmm(metrics->onlineTimeSeconds) : noValue, l10n.dashThisShift(), std::nullopt},
        {QStringLiteral("kpi-paused"), l10n.dashPaused(),
            metrics ? AgentMetrics::hhmm(metrics->breakTimeSeconds) : noValue, l10n.dashThisShift(), std::nullopt},
    };
    // Everything that shows on the tiles goes into the key, the accent included. The two control
    // characters mark the end of a field and of a tile, so that "1" followed by "23" can't read
    // the same as "12" followed by "3".
    QString key;
    for (const Tile &tile : tiles) {
        key += tile.caption + QChar(0x1f) + tile.value + QChar(0x1f) + tile.hint + QChar(0x1f)
            + (tile.accent ? tile.accent->name() : QString()) + QChar(0x1e);
    }
    // Nothing visible has changed, so the existing tiles stay and are not torn down on each
    // provider update.
    if (key == m_kpiKey) {
        return;
    }
    m_kpiKey = key;
    QLayout *row = m_kpiRow->layout();
    // takeAt hands over the layout item but not the widget, which still belongs to its parent;
    // both have to be deleted. The widget goes first because it is reached through the item.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Tile &tile : tiles) {
        auto *kpi = new KpiTile(tile.caption, tile.value, tile.hint, std::nullopt, m_kpiRow);
        kpi->setObjectName(tile.name);
        if (tile.accent) {
            // The style sheet of the window would override a palette colour.
            paintLabel(kpi->valueLabel(), *tile.accent);
        }
        // The cast is needed because layout() returns the base class, which has no addWidget with
        // a stretch. The equal stretch of 1 makes the tiles share the width evenly.
        static_cast<QHBoxLayout *>(row)->addWidget(kpi, 1);
    }
}

void ContactCenterDetail::refreshCall(
    const std::optional<ActiveCall> &call, const std::optional<TransferProgress> &transfer)
{
    m_liveBadge->setVisible(call.has_value());
    if (!call) {
        m_callPages->setCurrentIndex(0);
        // Takes the start time of the ended call away from the timer, which is now on the hidden
        // page.
        m_timer->setStartedAt(std::nullopt);
        return;
    }
    m_callPages->setCurrentIndex(1);
    // A call without a number shows the name in the large line, so that line is blank only if both
    // are empty.
    m_number->setText(call->remoteNumber.isEmpty() ? call->remoteName : call->remoteNumber);
    m_name->setText(call->remoteName);
    m_name->setVisible(!call->remoteName.isEmpty());
    m_timer->setStartedAt(call->startedAt);
    // The cast holds because the constructor puts nothing but DashCallControl objects into
    // m_controls.
    static_cast<DashCallControl *>(control(Control::mute))->setActive(call->muted);
    static_cast<DashCallControl *>(control(Control::hold))->setActive(call->state == CallState::held);
    // The outcome itself is told window-wide by the call bar.
    const bool transferring = transfer && !transfer->outcome;
    // The note shows only while a transfer exists and has no outcome yet; the outcome hides it
    // again.
    m_transferNote->setVisible(transferring);
    if (transferring) {
        m_transferNote->setText(transferProgressText(AppLocalizations::current(), *transfer));
        paintLabel(m_transferNote, AppColors::brand());
    }
}

// Tells three cases apart. No value gives a dash and no badge, 0 gives the "no calls waiting" text
// and no badge, and 4 gives a badge reading 4 and the text 4 with its suffix. The suffix is joined
// on directly, so any space before it must come from the translation.
void ContactCenterDetail::refreshWaiting(std::optional<qint64> count)
{
    const auto &l10n = AppLocalizations::current();
    m_waitingCount->setVisible(count.value_or(0) != 0);
    m_waitingCount->setText(QString::number(count.value_or(0)));
    if (!count) {
        m_waitingText->setText(noValue);
    } else {
        m_waitingText->setText(
            *count != 0 ? QString::number(*count) + l10n.dashWaitingSuffix() : l10n.dashNoCallsWaiting());
    }
}

void ContactCenterDetail::refreshQueues(const std::optional<QList<CallQueue>> &answered)
{
    // No answer yet shows a dash; only a list that came back empty may say that there are no
    // queues. The key and the old rows are left alone, so if the same queues return, the hidden
    // table is simply shown again.
    if (!answered || answered->isEmpty()) {
        m_noQueues->setText(answered ? AppLocalizations::current().dashNoQueues() : noValue);
        m_summaryPages->setCurrentIndex(0);
        return;
    }
    const QList<CallQueue> &queues = *answered;
    m_summaryPages->setCurrentWidget(m_table);
    // Holds every queue field that a row draws. A field added to the rows must be added here as
    // well, or a change in it alone would leave the old row standing.
    QString key;
    for (const CallQueue &queue : queues) {
        key += queue.name + QChar(0x1f) + QString::number(queue.waiting) + QChar(0x1f) + queue.longestWait + QChar(0x1f)
            + queue.agents + QChar(0x1f) + QString::number(queue.serviceLevel) + QChar(0x1f)
            + QString::number(queue.color) + QChar(0x1e);
    }
    if (key == m_queuesKey) {
        return;
    }
    m_queuesKey = key;
    // Clears the header and the divider along with the queue rows, as they all sit in this layout
    // and are built again below.
    while (QLayoutItem *item = m_tableRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto &l10n = AppLocalizations::current();
    auto *header = new QWidget(m_table);
    auto *headerLine = tableLine(header);
    const QString captions[] = {l10n.dashColQueue(), l10n.dashColWaiting(), l10n.dashColMaxWait(),
        l10n.dashColAgents(), l10n.dashColSla(), l10n.dashColStatus()};
    for (int i = 0; i < 6; ++i) {
        auto *caption = sizedLabel(captions[i], 11, QFont::DemiBold, header);
        caption->setProperty("tvRole", QStringLiteral("faint"));
        headerLine->addWidget(caption, columnWeights[i]);
    }
    m_tableRows->addWidget(header);
    auto *divider = new QFrame(m_table);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppColors::border().name()));
    m_tableRows->addWidget(divider);

    int index = 0;
    for (const CallQueue &queue : queues) {
        auto *row = new QWidget(m_table);
        // Numbered by place in the list, not by queue, so the same name can belong to another
        // queue after a rebuild.
        row->setObjectName(QStringLiteral("queueRow-%1").arg(index++));
        auto *line = tableLine(row);
        auto *nameCell = new QWidget(row);
        auto *nameLine = new QHBoxLayout(nameCell);
        nameLine->setContentsMargins(0, 0, 0, 0);
        nameLine->setSpacing(6);
        // The queue's colour is read as ARGB, so its alpha byte counts: a value with zero there
        // would draw an invisible dot.
        nameLine->addWidget(new ColourDot(dashQueueDot, QColor::fromRgba(queue.color), nameCell));
        auto *name = sizedLabel(queue.name, 13, QFont::Medium, nameCell);
        name->setObjectName(QStringLiteral("queueName"));
        name->setMinimumWidth(10);
        // The layout ignores the text's own width, so a long queue name is cut off instead of
        // widening the first column and pushing the row out of line with the header. The minimum
        // of 10 px is then the only floor.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        nameLine->addWidget(name, 1);
        line->addWidget(nameCell, columnWeights[0]);

        auto *waiting = sizedLabel(QString::number(queue.waiting), 13, QFont::DemiBold, row);
        waiting->setObjectName(QStringLiteral("queueWaiting"));
        // Zero waiting calls take the available colour, any other number the busy one.
        paintLabel(waiting, queue.waiting == 0 ? callColors().available : callColors().busy);
        line->addWidget(waiting, columnWeights[1]);

        auto *maxWait = sizedLabel(queue.longestWait, 13, QFont::Normal, row);
        maxWait->setProperty("tvRole", QStringLiteral("muted"));
        line->addWidget(maxWait, columnWeights[2]);

        auto *agents = sizedLabel(queue.agents, 13, QFont::Normal, row);
        line->addWidget(agents, columnWeights[3]);

        auto *slaCell = new QWidget(row);
        auto *slaLine = new QHBoxLayout(slaCell);
        slaLine->setContentsMargins(0, 0, 0, 0);
        slaLine->setSpacing(6);
        // The text prints the figure as it came, while the bar limits it: 120 reads "120%" beside
        // a full bar.
        auto *percent = sizedLabel(QString::number(queue.serviceLevel) + QLatin1Char('%'), 12, QFont::DemiBold, slaCell);
        percent->setObjectName(QStringLiteral("queueSla"));
        paintLabel(percent, slaColour(queue.serviceLevel));
        slaLine->addWidget(percent);
        // The bar takes the width the percent text leaves over, and is centred because at 5 px it
        // is much lower than the text.
        slaLine->addWidget(new SlaBar(queue.serviceLevel, slaCell), 1, Qt::AlignVCenter);
        line->addWidget(slaCell, columnWeights[4]);

        // The status is worked out from the same agents text that the row shows, so "0/4" there
        // goes with the offline dot and word.
        const bool connected = queueConnected(queue.agents);
        auto *statusCell = new QWidget(row);
        auto *statusLine = new QHBoxLayout(statusCell);
        statusLine->setContentsMargins(0, 0, 0, 0);
        statusLine->setSpacing(5);
        statusLine->addWidget(new ColourDot(liveDot, connected ? callColors().available : callColors().offline, statusCell));
        auto *status = sizedLabel(connected ? l10n.dashConnected() : l10n.dashOffline(), 12, QFont::Normal, statusCell);
        status->setObjectName(QStringLiteral("queueStatus"));
        status->setProperty("tvRole", QStringLiteral("muted"));
        statusLine->addWidget(status, 1);
        line->addWidget(statusCell, columnWeights[5]);
        m_tableRows->addWidget(row);
    }
}

} // namespace tervanis
