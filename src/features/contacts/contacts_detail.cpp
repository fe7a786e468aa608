#include "features/contacts/contacts_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/call_providers.h"
#include "data/providers/live_providers.h"
#include "data/providers/shell_selections.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "features/contacts/contact_directory.h"
#include "features/contacts/contacts_providers.h"
#include "features/contacts/crm_contact_detail_view.h"
#include "services/session/auth_controller.h"
#include "services/supervisor/supervisor_service.h"
#include "services/telephony/call_controller.h"
#include "shared/avatar.h"
#include "shared/detail_widgets.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr quint32 heroAvatarFill = 0x33FFFFFF;
constexpr int heroAvatarSize = 54;
constexpr int spinnerSize = 18;
constexpr int tileGap = 9;
constexpr int presenceTileSize = 30;
constexpr int presenceDotSize = 10;
constexpr int footerDotSize = 8;
constexpr int footerGap = 7;
constexpr qreal footerPointSize = 10.5;
constexpr int spyButtonSpacing = 8;
const QColor footerGrey = QColor::fromRgba(0xFF7C8896);
const QColor bargeRed = QColor::fromRgba(0xFFE5484D);

QString spyModeLabel(SpyMode mode)
{
    const auto &l10n = AppLocalizations::current();
    switch (mode) {
    case SpyMode::listen:
        return l10n.contactsSpyListen();
    case SpyMode::whisper:
        return l10n.contactsSpyWhisper();
    case SpyMode::barge:
        return l10n.contactsSpyBarge();
    }
    return {};
}

// The presence row's leading tile: a rounded square holding a dot in the presence colour.
class PresenceTile : public QWidget
{
public:
    PresenceTile(const QString &presence, QWidget *parent) : QWidget(parent), m_presence(presence)
    {
        setFixedSize(presenceTileSize, presenceTileSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surfaceSunken());
        p.drawRoundedRect(rect(), 8, 8);
        p.setBrush(callColors().forPresence(m_presence));
        const qreal at = (presenceTileSize - presenceDotSize) / 2.0;
        p.drawEllipse(QRectF(at, at, presenceDotSize, presenceDotSize));
    }

private:
    QString m_presence;
};

// The small mark before the footer line.
class BrevDot : public QWidget
{
public:
    explicit BrevDot(QWidget *parent) : QWidget(parent) { setFixedSize(footerDotSize, footerDotSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brevLime());
        p.drawEllipse(rect());
    }
};

// Asks the PBX to ring the supervisor's phone and join it to the colleague's call. Everything it needs after
// the wait is copied first: the panel may be rebuilt, or the pane closed, before the answer comes.
QCoro::Task<> startSpy(QPointer<QWidget> view, kit::ProviderContainer *container, SpyMode mode, Contact contact)
{
    const std::optional<Session> session = container->read(sessionProvider);
    // The buttons are only shown to supervisors, but the permission may have gone since they were drawn.
    if (!ContactsDetail::canSupervise(session)) {
        co_return;
    }
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const QString ownNumber = session && session->extension ? session->extension->marcable() : QString();
    if (ownNumber.isEmpty()) {
        if (host) {
            SnackBar::show(host, AppLocalizations::current().contactsSpyNoExtension());
        }
        co_return;
    }
    const QString started = AppLocalizations::current().contactsSpyStarted(spyModeLabel(mode), contact.name);
    const QString failedText = AppLocalizations::current().contactsSpyFailed();
    const auto service = container->read(supervisorServiceProvider);
    bool failed = false;
    try {
        co_await service->spy(mode, ownNumber, contact.extension);
    } catch (...) {
        failed = true;
    }
    if (!view || !host) {
        co_return;
    }
    SnackBar::show(host, failed ? failedText : started);
}

// The supervision card: who is on a call and the three ways to join it.
class SupervisorPanel : public QFrame
{
public:
    SupervisorPanel(const Contact &contact, QWidget *view, kit::ProviderContainer *container, QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("supervisorPanel"));
        setProperty("tvRole", QStringLiteral("card"));
        const auto &l10n = AppLocalizations::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 14);
        column->setSpacing(8);

        auto *titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        auto *icon = new QLabel(AppIcons::glyph(AppIcons::headsetMic), this);
        icon->setFont(AppIcons::font(18));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
        titleRow->addWidget(icon);
        auto *title = plainLabel(l10n.contactsSupervision(), this);
        QFont titleFont = AppTheme::labelLarge().font();
        titleFont.setWeight(QFont::Bold);
        title->setFont(titleFont);
        titleRow->addWidget(title, 1);
        column->addLayout(titleRow);

        auto *line = plainLabel(l10n.contactsOnCallConnect(contact.name), this);
        line->setObjectName(QStringLiteral("supervisionLine"));
        line->setWordWrap(true);
        line->setProperty("tvRole", QStringLiteral("muted"));
        column->addWidget(line);

        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(spyButtonSpacing);
        const struct
        {
            SpyMode mode;
            char16_t glyph;
            const char *name;
            QColor colour;
        } kinds[] = {
            {SpyMode::listen, AppIcons::hearing, "spy-listen", AppColors::brand()},
            {SpyMode::whisper, AppIcons::recordVoiceOver, "spy-whisper", AppColors::brand()},
            {SpyMode::barge, AppIcons::groups, "spy-barge", bargeRed},
        };
        for (const auto &kind : kinds) {
            auto *button = new QPushButton(AppIcons::icon(kind.glyph, kind.colour, 16), spyModeLabel(kind.mode), this);
            button->setObjectName(QString::fromLatin1(kind.name));
            button->setCursor(Qt::PointingHandCursor);
            QColor border = kind.colour;
            border.setAlphaF(0.4);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid "
                                                 "%2; border-radius: 8px; padding: 6px 12px; }")
                                      .arg(kind.colour.name(), border.name(QColor::HexArgb)));
            const SpyMode mode = kind.mode;
            QPointer<QWidget> guardedView(view);
            connect(button, &QPushButton::clicked, this, [guardedView, container, mode, contact] {
                kit::fireAndForget(startSpy(guardedView, container, mode, contact));
            });
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
};

bool sameCard(const std::optional<CrmCard> &a, const std::optional<CrmCard> &b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a
        || (a->tag == b->tag && a->lifetimeValue == b->lifetimeValue && a->email == b->email
            && a->ticketsValue == b->ticketsValue && a->npsValue == b->npsValue && a->callsValue == b->callsValue);
}

} // namespace

bool ContactsDetail::Shown::operator==(const Shown &other) const
{
    return sameContact(contact, other.contact) && cardLoading == other.cardLoading && sameCard(card, other.card)
        && supervise == other.supervise && locale == other.locale;
}

ContactsDetail::ContactsDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget(this))
    , m_empty(new EmptyDetail(AppIcons::people, QString(), QString(), m_pages))
    , m_scroll(new QScrollArea(m_pages))
{
    setObjectName(QStringLiteral("contactsDetail"));
    m_empty->setObjectName(QStringLiteral("contactsDetailEmpty"));
    layDetailPages(this, m_pages, m_empty, m_scroll);
    connect(
        AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    // The supervision buttons carry colours of the mode they were built in.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        m_shown.reset();
        widgetRef().scheduleRefresh();
    });
    startWatching();
}

ContactsDetail::~ContactsDetail() = default;

bool ContactsDetail::canSupervise(const std::optional<Session> &session)
{
    if (!session) {
        return false;
    }
    if (session->hasPermission(QStringLiteral("call:monitor"))) {
        return true;
    }
    return session->roleCode == u"admin" || session->roleCode == u"superadmin";
}

QString ContactsDetail::presenceLabel(const QString &presence)
{
    const auto &l10n = AppLocalizations::current();
    if (presence == u"available") {
        return l10n.contactsPresenceAvailable();
    }
    if (presence == u"busy") {
        return l10n.contactsPresenceBusy();
    }
    if (presence == u"paused") {
        return l10n.contactsPresencePaused();
    }
    return l10n.contactsPresenceOffline();
}

void ContactsDetail::refresh(kit::WidgetRef &ref)
{
    if (ref.watch(contactsCrmModeProvider)) {
        if (!m_crmPage) {
            m_crmPage = new CrmContactDetailView(m_pages);
            m_pages->addWidget(m_crmPage);
        }
        m_pages->setCurrentWidget(m_crmPage);
        m_shown.reset();
        return;
    }
    if (m_crmPage) {
        delete m_crmPage;
        m_crmPage = nullptr;
    }
    const auto &l10n = AppLocalizations::current();
    const std::optional<QString> selectedId = ref.watch(selectedContactProvider);
    const auto live = ref.watch(directoryLiveProvider);
    std::optional<QList<Contact>> contacts = live.valueOrNull();
    if (!contacts) {
        contacts = ref.watch(contactsProvider).valueOrNull();
    }
    std::optional<Contact> contact;
    if (selectedId && contacts) {
        for (const Contact &candidate : *contacts) {
            if (candidate.id == *selectedId) {
                contact = candidate;
                break;
            }
        }
    }
    if (!contact) {
        m_empty->setTitle(l10n.contactsSelectTitle());
        m_empty->setSubtitle(l10n.contactsSelectText());
        m_pages->setCurrentWidget(m_empty);
        m_shown.reset();
        return;
    }

    const auto card = ref.watch(crmCardProvider(contact->number));
    const auto session = ref.watch(sessionProvider);
    Shown shown;
    shown.contact = *contact;
    shown.cardLoading = card.isLoading() && !card.hasValue() && !card.hasError();
    // A failed look-up reads like a number without a CRM contact.
    if (!shown.cardLoading && card.hasValue() && !card.hasError()) {
        shown.card = card.value();
    }
    shown.supervise = canSupervise(session) && contact->presence == u"busy";
    shown.locale = l10n.localeName();
    m_pages->setCurrentWidget(m_scroll);
    if (m_shown && *m_shown == shown) {
        return;
    }
    m_shown = shown;
    build(shown);
}

void ContactsDetail::build(const Shown &shown)
{
    const auto &l10n = AppLocalizations::current();
    const Contact &contact = shown.contact;
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("contactCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *avatar = new Avatar(contact.initials(), heroAvatarFill, heroAvatarSize, QString(), card);
    auto *heroCall
        = new MiniButton(l10n.contactsCall(), AppIcons::phone, BtnKind::go, [this, contact] { call(contact); });
    heroCall->setObjectName(QStringLiteral("heroCall"));
    // A contact's subtitle already is its branch when it has one, so the subtitle alone names it once.
    const QString tag = shown.card ? shown.card->tag : l10n.contactsTagFallback();
    auto *hero = new DetailHero(contact.name, contact.subtitle, tag, avatar, heroCall, card);
    hero->setObjectName(QStringLiteral("contactHero"));
    column->addWidget(hero);

    if (shown.supervise) {
        column->addWidget(new SupervisorPanel(contact, this, &widgetRef().container(), card));
    }
    if (shown.cardLoading) {
        auto *spinner = new ProgressRing(spinnerSize, card);
        spinner->setObjectName(QStringLiteral("crmCardLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (shown.card) {
        auto *tiles = new QHBoxLayout();
        tiles->setSpacing(tileGap);
        const CrmCard &crm = *shown.card;
        tiles->addWidget(new KpiTile(l10n.contactsKpiValue(), crm.lifetimeValue, crm.lifetimeCaption), 1);
        tiles->addWidget(new KpiTile(AppLocalizations::contactsKpiTickets(), crm.ticketsValue, crm.ticketsCaption), 1);
        tiles->addWidget(new KpiTile(AppLocalizations::contactsKpiNps(), crm.npsValue, crm.npsCaption), 1);
        tiles->addWidget(new KpiTile(l10n.contactsKpiCalls(), crm.callsValue, crm.callsCaption), 1);
        column->addLayout(tiles);
    }

    column->addWidget(new Eyebrow(l10n.contactsEyebrow(), card));
    auto *info = new InfoCard({}, card);
    info->setObjectName(QStringLiteral("contactInfo"));
    auto *rowCall
        = new MiniButton(l10n.contactsCall(), std::nullopt, BtnKind::normal, [this, contact] { call(contact); });
    rowCall->setObjectName(QStringLiteral("phoneCall"));
    info->addRow(new InfoRow({l10n.contactsPhone(), contact.number, AppIcons::phone, nullptr, rowCall, true, true}));
    info->addRow(
        new InfoRow({l10n.contactsExtension(), contact.extension, AppIcons::badge, nullptr, nullptr, true, true}));
    info->addRow(new InfoRow({l10n.contactsPresence(), presenceLabel(contact.presence), std::nullopt,
        new PresenceTile(contact.presence, nullptr), nullptr, false, shown.card.has_value()}));
    if (shown.card) {
        info->addRow(
            new InfoRow({l10n.contactsEmail(), shown.card->email, AppIcons::mail, nullptr, nullptr, false, false}));
    }
    column->addWidget(info);

    if (!shown.cardLoading && !shown.card) {
        auto *none = plainLabel(l10n.contactsNoCrmCard(), card);
        none->setObjectName(QStringLiteral("noCrmCard"));
        none->setProperty("tvRole", QStringLiteral("faint"));
        none->setFont(AppTheme::bodySmall().font());
        column->addWidget(none);
    }

    auto *footer = new QHBoxLayout();
    footer->setSpacing(footerGap);
    footer->addWidget(new BrevDot(card), 0, Qt::AlignVCenter);
    auto *synced = plainLabel(l10n.contactsCrmSynced(), card);
    QFont footerFont = AppTheme::bodySmall().font();
    footerFont.setPointSizeF(footerPointSize);
    synced->setFont(footerFont);
    synced->setStyleSheet(QStringLiteral("color: %1;").arg(footerGrey.name()));
    footer->addWidget(synced, 1);
    column->addLayout(footer);
    column->addStretch(1);

    // Replacing the scroll area's widget deletes the old card.
    m_scroll->setWidget(card);
    m_card = card;
}

void ContactsDetail::call(const Contact &contact)
{
    kit::fireAndForget(widgetRef().notifier(callControllerProvider).dialContact(contact));
}

} // namespace tervanis
