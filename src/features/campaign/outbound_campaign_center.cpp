/*
 * Builds the campaign side panel, which shows either a list of campaigns to join or a card for the
 * joined one with ready, pause and leave buttons. Provider state drives the display: refresh reads
 * the active campaign id, the campaign list and, once joined, the session, then picks the page and
 * fills it. Clicks never change the pages directly. They start coroutines that call the repository
 * and then set or invalidate providers, which brings control back to refresh. Those coroutines may
 * outlive the widget, so after each await they use only locals and guarded handles.
 */
#include "features/campaign/outbound_campaign_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/outbound_agent_repository.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int campBadgeSize = 32;

// The colour is written into the style sheet as #RRGGBB, so a label keeps the colour it was built
// with and has to be rebuilt or restyled to follow a colour mode change.
QLabel *campIconLabel(char16_t glyph, int size, const QColor &colour, QWidget *parent)
{
    auto *icon = new QLabel(AppIcons::glyph(glyph), parent);
    icon->setFont(AppIcons::font(size));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return icon;
}

// The round badge in front of a campaign row.
QLabel *campRowBadge(QWidget *parent)
{
    auto *badge = campIconLabel(AppIcons::campaign, 16, AppColors::brand(), parent);
    badge->setFixedSize(campBadgeSize, campBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    // This replaces the whole style sheet set by campIconLabel, so the text colour has to be
    // repeated. A radius of half the side, 32 / 2 = 16, turns the square into a circle.
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                             .arg(AppColors::brand().name(), AppColors::brandSoft().name())
                             .arg(campBadgeSize / 2));
    return badge;
}

QPushButton *campButton(char16_t glyph, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setProperty("tvRole", filled ? QStringLiteral("primary") : QStringLiteral("outlined"));
    // The glyph is kept as a property so that campStyleButton can redraw the icon in another
    // colour later without being told which button it has.
    button->setProperty("glyph", int(glyph));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    return button;
}

void campStyleButton(QPushButton *button, const QColor &colour)
{
    button->setIcon(AppIcons::icon(char16_t(button->property("glyph").toInt()), colour, 16));
}

} // namespace

// Matching ignores case, so "PAUSED" and "paused" both give amber. An empty or unknown status
// falls through to the brand colour.
QColor campaignStatusColor(const QString &status)
{
    const QString key = status.toLower();
    if (key == u"ready" || key == u"available") {
        return QColor::fromRgba(0xFF10A76D);
    }
    if (key == u"paused" || key == u"pause") {
        return QColor::fromRgba(0xFFE0A000);
    }
    if (key == u"offline" || key == u"logout" || key == u"logged_out") {
        return AppColors::textMuted();
    }
    return AppColors::brand();
}

OutboundCampaignCenter::OutboundCampaignCenter(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_refresh(new QToolButton())
{
    setObjectName(QStringLiteral("outboundCampaignCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_refresh->setObjectName(QStringLiteral("campaignRefresh"));
    m_refresh->setProperty("tvRole", QStringLiteral("iconButton"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_header = new PanelHeader(QString(), m_refresh, this);
    column->addWidget(m_header);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    // Picking a campaign.
    m_pickerStack = new QStackedWidget(m_pages);
    m_pickerScroll = new QScrollArea(m_pickerStack);
    m_pickerScroll->setWidgetResizable(true);
    m_pickerScroll->setFrameShape(QFrame::NoFrame);
    m_pickerEmpty = new ListEmpty(AppIcons::campaign, QString(), m_pickerStack);
    m_pickerEmpty->setObjectName(QStringLiteral("campaignsEmpty"));
    m_pickerStack->addWidget(m_pickerScroll);
    m_pickerStack->addWidget(m_pickerEmpty);
    m_pickerAsync = new AsyncView(m_pickerStack, m_pages);
    m_pickerAsync->setKeepData(true);
    // Retry and the header's refresh button do the same thing: they invalidate the list provider,
    // and the new state arrives through refresh.
    m_pickerAsync->setRetry([this] { widgetRef().invalidate(outboundCampaignsProvider); });
    m_pages->addWidget(m_pickerAsync);

    // The joined campaign.
    m_activePage = new QWidget(m_pages);
    m_activePage->setObjectName(QStringLiteral("activeCampaign"));
    auto *activeColumn = new QVBoxLayout(m_activePage);
    activeColumn->setContentsMargins(14, 14, 14, 14);
    auto *card = new QFrame(m_activePage);
    card->setProperty("tvRole", QStringLiteral("card"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(12);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(10);
    nameRow->addWidget(campIconLabel(AppIcons::campaign, 20, AppColors::brand(), card), 0, Qt::AlignTop);
    m_activeName = plainLabel({}, card);
    m_activeName->setObjectName(QStringLiteral("campaignName"));
    m_activeName->setWordWrap(true);
    QFont nameFont = AppTheme::labelLarge().font();
    nameFont.setBold(true);
    m_activeName->setFont(nameFont);
    // Caps the wrapped name at two lines plus 2 pixels of slack: a line spacing of 17 gives 36.
    // Text beyond that is cut off rather than pushing the buttons down.
    m_activeName->setMaximumHeight(QFontMetrics(nameFont).lineSpacing() * 2 + 2);
    nameRow->addWidget(m_activeName, 1);
    cardColumn->addLayout(nameRow);
    auto *statusRow = new QHBoxLayout();
    statusRow->setSpacing(6);
    m_statusCaption = new QLabel(card);
    m_statusCaption->setProperty("tvRole", QStringLiteral("muted"));
    m_statusChip = plainLabel({}, card);
    m_statusChip->setObjectName(QStringLiteral("statusChip"));
    QFont chipFont = AppTheme::labelSmall().font();
    chipFont.setWeight(QFont::DemiBold);
    m_statusChip->setFont(chipFont);
    statusRow->addWidget(m_statusCaption);
    statusRow->addWidget(m_statusChip);
    statusRow->addStretch(1);
    cardColumn->addLayout(statusRow);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_ready = campButton(AppIcons::check, true, card);
    m_ready->setObjectName(QStringLiteral("campaignReady"));
    m_pause = campButton(AppIcons::pause, false, card);
    m_pause->setObjectName(QStringLiteral("campaignPause"));
    buttons->addWidget(m_ready, 1);
    buttons->addWidget(m_pause, 1);
    cardColumn->addLayout(buttons);
    m_leave = campButton(AppIcons::logout, false, card);
    m_leave->setObjectName(QStringLiteral("campaignLeave"));
    cardColumn->addWidget(m_leave);
    activeColumn->addWidget(card);
    activeColumn->addStretch(1);
    m_pages->addWidget(m_activePage);

    connect(m_refresh, &QToolButton::clicked, this, [this] { widgetRef().invalidate(outboundCampaignsProvider); });
    connect(m_ready, &QPushButton::clicked, this, [this] {
        // The lambda captures nothing and only hands back the repository's task. run supplies the
        // id, awaits the task and deals with failure, so the three buttons share one path.
        kit::fireAndForget(run([](ApiOutboundAgentRepository &repo, QString id) { return repo.ready(std::move(id)); }));
    });
    connect(m_pause, &QPushButton::clicked, this, [this] {
        kit::fireAndForget(run([](ApiOutboundAgentRepository &repo, QString id) { return repo.pause(std::move(id)); }));
    });
    connect(m_leave, &QPushButton::clicked, this, [this] {
        kit::fireAndForget(
            run([](ApiOutboundAgentRepository &repo, QString id) { return repo.logout(std::move(id)); }, true));
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &OutboundCampaignCenter::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        // The rows have their colours baked in, but the key covers only ids, names and statuses.
        // Without clearing it, showCampaigns would see an unchanged list and keep the rows in the
        // old colours.
        m_shownCampaignsKey.clear();
        retranslate();
    });
    // Sets the first texts and icons, so it has to come after every widget it touches has been
    // created.
    retranslate();
    startWatching();
}

OutboundCampaignCenter::~OutboundCampaignCenter() = default;

void OutboundCampaignCenter::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.campTitle());
    m_refresh->setToolTip(l10n.campRetry());
    m_refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 18));
    m_pickerEmpty->setTitle(l10n.campNone());
    m_statusCaption->setText(l10n.campStatus() + QStringLiteral(": "));
    m_ready->setText(l10n.campReady());
    m_pause->setText(l10n.campPause());
    m_leave->setText(l10n.campLeave());
    campStyleButton(m_ready, Qt::white);
    campStyleButton(m_pause, AppColors::textMuted());
    campStyleButton(m_leave, AppColors::textMuted());
    // The fallback campaign name is also translated but is set in refresh, so a language change
    // needs another pass there.
    widgetRef().scheduleRefresh();
}

QString OutboundCampaignCenter::shownCampaignName() const
{
    return m_activeName->text();
}

// Gives the chip's text, which is a dash when the session has no status, not an empty string.
QString OutboundCampaignCenter::shownStatus() const
{
    return m_statusChip->text();
}

void OutboundCampaignCenter::refresh(kit::WidgetRef &ref)
{
    const std::optional<QString> active = ref.watch(activeCampaignProvider);
    const auto campaigns = ref.watch(outboundCampaignsProvider);
    // Kept for run, which is started by clicks outside refresh and needs the id of the campaign on
    // display.
    m_activeId = active;
    if (!active) {
        m_pages->setCurrentWidget(m_pickerAsync);
        // The list is filled before the status is set and regardless of loading or error, since a
        // state can carry a value alongside either of them.
        if (campaigns.hasValue()) {
            showCampaigns(campaigns.value());
        }
        AsyncStatus status;
        status.loading = campaigns.isLoading();
        status.hasData = campaigns.hasValue();
        if (campaigns.hasError()) {
            status.failure = failureKindOf(campaigns.error());
        }
        m_pickerAsync->setStatus(status);
        return;
    }
    m_pages->setCurrentWidget(m_activePage);
    // The panel title stands in for the name while the list has no value or does not contain the
    // joined id.
    QString name = AppLocalizations::current().campTitle();
    if (campaigns.hasValue()) {
        for (const OutboundCampaign &campaign : campaigns.value()) {
            if (campaign.id == *active) {
                name = campaign.name;
                break;
            }
        }
    }
    m_activeName->setText(name);
    const auto session = ref.watch(outboundSessionProvider);
    QString status;
    // Two checks are needed: the provider may have no value yet, or its value may be an empty
    // session. Both leave the status empty.
    if (session.hasValue() && session.value()) {
        status = session.value()->agentStatus;
    }
    const QColor colour = campaignStatusColor(status);
    QColor fill = colour;
    fill.setAlphaF(0.12);
    m_statusChip->setText(status.isEmpty() ? QStringLiteral("—") : status);
    // The fill needs HexArgb because the plain name() drops alpha, which would paint the chip
    // solid in the same colour as its text.
    m_statusChip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 10px;")
                                    .arg(colour.name(), fill.name(QColor::HexArgb)));
}

// Rebuilds the rows only when the visible data has changed, so repeated refreshes leave the
// existing rows in place.
void OutboundCampaignCenter::showCampaigns(const QList<OutboundCampaign> &campaigns)
{
    QStringList keyParts;
    for (const OutboundCampaign &campaign : campaigns) {
        keyParts << campaign.id << campaign.name << campaign.status;
    }
    // The count keeps the key of an empty list from being empty: it becomes "0", which differs
    // from the cleared key, so the empty page is still selected on the first pass.
    const QString key = keyParts.join(QChar(0x1f)) + QString::number(campaigns.size());
    if (key == m_shownCampaignsKey) {
        return;
    }
    m_shownCampaignsKey = key;
    m_pickerStack->setCurrentWidget(campaigns.isEmpty() ? static_cast<QWidget *>(m_pickerEmpty) : m_pickerScroll);
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("campaignList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const OutboundCampaign &campaign : campaigns) {
        SectionRow::Parts parts;
        parts.leading = campRowBadge(list);
        parts.title = campaign.name;
        parts.subtitle = campaign.status;
        parts.trailing = campIconLabel(AppIcons::login, 18, AppColors::textMuted(), list);
        // The row holds its own copy of the campaign, as the list passed in may be gone by the
        // time of the click.
        auto *row = new SectionRow(parts, [this, campaign] { join(campaign); }, list);
        row->setObjectName(QStringLiteral("campaign-") + campaign.id);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    // The scroll area takes ownership of the new list and deletes the previous one together with
    // its rows.
    m_pickerScroll->setWidget(list);
}

void OutboundCampaignCenter::join(const OutboundCampaign &campaign)
{
    kit::fireAndForget(joinCampaign(campaign));
}

// Takes the campaign by value so that the coroutine owns it: the row that was clicked can be
// deleted while the login is pending.
QCoro::Task<> OutboundCampaignCenter::joinCampaign(OutboundCampaign campaign)
{
    QPointer<QWidget> host = window();
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    // The message is fetched before the await, so it is in the language that was current at the
    // click.
    const QString failed = AppLocalizations::current().campActionFailed();
    try {
        const auto repository = container->read(outboundAgentRepositoryProvider);
        co_await repository->login(campaign.id);
        // The container may be destroyed during the login, so it is reached again through the weak
        // handle. Setting the id is what makes refresh switch to the joined page.
        if (auto *live = weak.get()) {
            live->set(activeCampaignProvider, std::optional<QString>(campaign.id));
        }
    } catch (...) {
        // Exceptions end here, as the task is started without anyone awaiting it. The message
        // needs only the top-level window, so it can appear even if this panel has gone.
        if (host) {
            SnackBar::show(host, failed);
        }
    }
}

// Runs one repository action for the joined campaign, and does nothing when none is joined. On
// failure the providers stay as they were and a message is shown.
QCoro::Task<> OutboundCampaignCenter::run(SessionAction action, bool leave)
{
    if (!m_activeId) {
        co_return;
    }
    // Copied because refresh can change m_activeId during the await. With "a" joined at the click
    // and "b" by the time the call returns, the comparison below still uses "a" and leaves "b"
    // joined.
    const QString campaignId = *m_activeId;
    QPointer<QWidget> host = window();
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    const QString failed = AppLocalizations::current().campActionFailed();
    try {
        const auto repository = container->read(outboundAgentRepositoryProvider);
        co_await action(*repository, campaignId);
        auto *live = weak.get();
        if (!live) {
            co_return;
        }
        // A leave or session change may have happened meanwhile: only the campaign this action was for is left.
        if (leave && live->read(activeCampaignProvider) == std::optional<QString>(campaignId)) {
            live->set(activeCampaignProvider, std::optional<QString>());
        }
        // Reached after each successful action, leave or not, so that the status chip is filled
        // from a newly loaded session rather than from a guess at the new status.
        live->invalidate(outboundSessionProvider);
    } catch (...) {
        if (host) {
            SnackBar::show(host, failed);
        }
    }
}

} // namespace tervanis
