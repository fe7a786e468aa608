/*
 * Shows the selected call as a card of hero, permitted actions, recordings and history, or an
 * empty notice, or the conversation history in that mode. refresh() gathers all the card depends
 * on into a Shown value and calls build() only when that differs from the one on screen. build()
 * makes the whole card anew and hands it to the scroll area. Whenever the card is taken away,
 * m_shown is reset with it, because the two must agree for the comparison to work. The action
 * buttons start coroutines and do not wait for them.
 */
#include "features/recents/recents_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/entities/recent_call.h"
#include "domain/entities/session.h"
#include "features/chat/channel_keys.h"
#include "features/recents/omni_history.h"
#include "features/contactcenter/my_callbacks_card.h"
#include "features/recents/recent_call_actions.h"
#include "features/recents/recents_state.h"
#include "features/recents/recordings_section.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "shared/detail_widgets.h"
#include "shared/state_views.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int detailHeroDisc = 54;
constexpr int detailHeroIcon = 26;
constexpr int detailHistoryIcon = 18;
constexpr int detailBottomSpace = 20;

// A permission of the signed-in agent; without a session nothing may be done.
bool recentsMay(const std::optional<Session> &session, const QString &code)
{
    return session && SessionRbac::can(session, code);
}

// Either ground is enough: the menu permission, or a messaging channel whose normalised code is
// "sms". An agent without the permission but with such a channel still gets the SMS action.
bool recentsMaySms(const std::optional<Session> &session)
{
    if (recentsMay(session, QStringLiteral("sms_menu:view"))) {
        return true;
    }
    // recentsMay() also answers false when there is no session, so this test is needed before the
    // session is dereferenced below.
    if (!session) {
        return false;
    }
    for (const AgentChannel &channel : session->messagingChannels()) {
        if (normChannel(channel.code) == u"sms") {
            return true;
        }
    }
    return false;
}

QString heroBadge(const AppLocalizations &l10n, CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound:
        return l10n.recentsBadgeInbound();
    case CallDirection::outbound:
        return l10n.recentsBadgeOutbound();
    case CallDirection::missed:
        return l10n.recentsBadgeMissed();
    }
    // Reached for a value outside the three directions, which gives an empty badge.
    return {};
}

QString historyLabel(const AppLocalizations &l10n, CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound:
        return l10n.recentsInbound();
    case CallDirection::outbound:
        return l10n.recentsOutbound();
    case CallDirection::missed:
        return l10n.recentsMissed();
    }
    return {};
}

// A call of that direction followed, when it was answered, by " · " and its talk time.
QString withTalkTime(const QString &label, const RecentCall &call)
{
    // A missed call gets the bare label even if it carries a duration. With the label "Inbound"
    // and the duration "03:12", an answered one gives "Inbound · 03:12".
    if (call.direction == CallDirection::missed || !call.duration) {
        return label;
    }
    return label + QStringLiteral(" · ") + *call.duration;
}

QLabel *heroDisc(QWidget *parent)
{
    auto *disc = new QLabel(AppIcons::glyph(AppIcons::call), parent);
    disc->setFixedSize(detailHeroDisc, detailHeroDisc);
    disc->setAlignment(Qt::AlignCenter);
    disc->setFont(AppIcons::font(detailHeroIcon));
    // Half the side as radius turns the square label into a circle: 54 / 2 = 27.
    disc->setStyleSheet(QStringLiteral("color: #FFFFFF; background: rgba(255, 255, 255, 41); border-radius: %1px;")
            .arg(detailHeroDisc / 2));
    return disc;
}

QLabel *directionTile(CallDirection direction, QWidget *parent)
{
    auto *icon = new QLabel(AppIcons::glyph(recentDirectionGlyph(direction)), parent);
    icon->setFont(AppIcons::font(detailHistoryIcon));
    // Four pixels more than the icon's size, 22 in all, and the same for each direction, so the
    // texts beside the tiles line up.
    icon->setFixedWidth(detailHistoryIcon + 4);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(recentDirectionColor(direction).name()));
    return icon;
}

} // namespace

RecentsDetail::RecentsDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget(this))
    , m_empty(new EmptyDetail(AppIcons::history, QString(), QString(), m_pages))
    , m_scroll(new QScrollArea(m_pages))
{
    setObjectName(QStringLiteral("recentsDetail"));
    m_empty->setObjectName(QStringLiteral("recentsDetailEmpty"));
    layDetailPages(this, m_pages, m_empty, m_scroll);
    // A new language or theme only asks for a refresh. Both values are part of Shown, so the
    // comparison there fails and the card is rebuilt with the new texts and colours.
    connect(
        AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    startWatching();
}

RecentsDetail::~RecentsDetail() = default;

void RecentsDetail::refresh(kit::WidgetRef &ref)
{
    if (ref.watch(recentsHistoryModeProvider)) {
        // Created on the first refresh in this mode and kept for the following ones, so provider
        // updates do not throw away its state.
        if (!m_history) {
            m_history = new OmniHistoryDetail(m_pages);
            m_pages->addWidget(m_history);
        }
        m_pages->setCurrentWidget(m_history);
        // The call card goes too: its players stop when the pane leaves the calls.
        if (m_shown) {
            m_scroll->setWidget(new QWidget());
            // Without this, coming back to the same call would compare equal and leave the blank
            // widget on screen.
            m_shown.reset();
        }
        return;
    }
    if (m_history) {
        m_pages->removeWidget(m_history);
        delete m_history;
        m_history = nullptr;
    }
    const auto &l10n = AppLocalizations::current();
    const auto session = ref.watch(sessionProvider);
    const auto recents = ref.watch(recentsProvider);
    // The selection is just an id. It is looked up in the current list each time, so a call that
    // vanished after a reload, or a list that failed, leads to the empty notice below.
    const std::optional<QString> selectedId = ref.watch(selectedRecentProvider);
    const QList<RecentCallPtr> calls
        = recents.hasError() ? QList<RecentCallPtr> {} : recents.valueOrNull().value_or(QList<RecentCallPtr> {});
    RecentCallPtr call;
    if (selectedId) {
        for (const RecentCallPtr &candidate : calls) {
            if (candidate->id == *selectedId) {
                call = candidate;
                break;
            }
        }
    }
    if (!call) {
        m_empty->setTitle(l10n.recentsSelectTitle());
        m_empty->setSubtitle(l10n.recentsSelectText());
        m_pages->setCurrentWidget(m_empty);
        if (m_shown) {
            m_scroll->setWidget(new QWidget());
            m_shown.reset();
        }
        return;
    }
    Shown shown;
    shown.call = call;
    // The selected call matches itself, so the history has at least one row. The loaded order is
    // kept.
    for (const RecentCallPtr &candidate : calls) {
        if (candidate->name == call->name) {
            shown.history.append(candidate);
        }
    }
    shown.sms = recentsMaySms(session);
    shown.crm = recentsMay(session, QStringLiteral("crm_contact:create"));
    shown.callbacks = recentsMay(session, QStringLiteral("callback:view"));
    shown.locale = l10n.localeName();
    shown.dark = AppColors::isDark();
    m_pages->setCurrentWidget(m_scroll);
    // Updates that leave everything in Shown equal stop here. Rebuilding would delete the card and
    // cut off a recording that is being played.
    if (m_shown && *m_shown == shown) {
        return;
    }
    m_shown = shown;
    build(shown);
}

// Expects shown.call to be set; refresh() returns before this point when no call was found.
void RecentsDetail::build(const Shown &shown)
{
    const auto &l10n = AppLocalizations::current();
    const RecentCall &call = *shown.call;
    // The click handlers below copy the number and name, so each button acts on the call the card
    // was built for, even if the selection changes while a prompt is open.
    const QString number = call.number.trimmed();
    const QString name = call.name;
    kit::ProviderContainer *container = &widgetRef().container();
    // Has no parent until the scroll area takes it at the end; the widgets created with it as
    // parent are deleted with it.
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("recentCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(14);

    // dialNumber() is called first and its task is then handed to dial(), which waits for the
    // outcome. A click handler cannot wait, so the task is let go.
    auto *callButton = new MiniButton(l10n.recentsCall(), AppIcons::call, BtnKind::go, [this, number] {
        kit::fireAndForget(recentactions::dial(this, widgetRef().notifier(callControllerProvider).dialNumber(number)));
    });
    callButton->setObjectName(QStringLiteral("heroCall"));
    // Without a number there is nothing to dial; the hero then shows the unknown-number text in
    // its place.
    callButton->setEnabled(!number.isEmpty());
    auto *hero = new DetailHero(name, number.isEmpty() ? l10n.recentsUnknownNumber() : number,
        withTalkTime(heroBadge(l10n, call.direction), call), heroDisc(nullptr), callButton, card);
    hero->setObjectName(QStringLiteral("recentHero"));
    column->addWidget(hero);

    column->addWidget(new Eyebrow(l10n.recentsActions(), card));
    auto *actions = new InfoCard({}, card);
    actions->setObjectName(QStringLiteral("recentActions"));
    if (shown.sms) {
        auto *button = new MiniButton(l10n.recentsSmsButton(), std::nullopt, BtnKind::normal,
            [this, container, number] { kit::fireAndForget(recentactions::sendSms(this, container, number)); });
        button->setObjectName(QStringLiteral("actionSms"));
        // The last value says whether another row follows. With SMS and CRM allowed but not
        // callbacks, it is true for SMS, true for adding a contact and false for the note.
        actions->addRow(new InfoRow({l10n.recentsSmsCaption(), l10n.recentsSmsValue(), AppIcons::sms, nullptr, button,
            false, shown.crm || shown.callbacks}));
    }
    if (shown.crm) {
        auto *add
            = new MiniButton(l10n.recentsAddButton(), std::nullopt, BtnKind::normal, [this, container, number, name] {
                  kit::fireAndForget(recentactions::addContact(this, container, number, name));
              });
        add->setObjectName(QStringLiteral("actionAddContact"));
        // Always true here, because the note row is added under the same permission.
        actions->addRow(new InfoRow({l10n.recentsAddContactCaption(), l10n.recentsAddContactValue(),
            AppIcons::personAddAlt1, nullptr, add, false, true}));
        auto *note
            = new MiniButton(l10n.recentsAddButton(), std::nullopt, BtnKind::normal, [this, container, number, name] {
                  kit::fireAndForget(recentactions::addNote(this, container, number, name));
              });
        note->setObjectName(QStringLiteral("actionAddNote"));
        actions->addRow(new InfoRow({l10n.recentsNoteCaption(), l10n.recentsNoteValue(), AppIcons::noteAdd, nullptr,
            note, false, shown.callbacks}));
    }
    if (shown.callbacks) {
        auto *schedule = new MiniButton(l10n.recentsCallbackButton(), std::nullopt, BtnKind::normal,
            [this, container, number] { kit::fireAndForget(scheduleCallback(this, container, number)); });
        schedule->setObjectName(QStringLiteral("actionScheduleCallback"));
        // This row comes last whenever it is present, so nothing follows it.
        actions->addRow(new InfoRow({l10n.recentsCallbackCaption(), l10n.recentsCallbackValue(),
            AppIcons::phoneCallback, nullptr, schedule, false, false}));
    }
    column->addWidget(actions);

    column->addWidget(new RecordingsSection(shown.call, card));

    column->addWidget(new Eyebrow(l10n.recentsHistoryWithNumber(), card));
    auto *history = new InfoCard({}, card);
    history->setObjectName(QStringLiteral("recentHistory"));
    // Each row refers to its call in shown.history, whose shared pointers keep the calls alive
    // while the rows are built. For three calls the closing flag is true, true, false.
    for (int i = 0; i < shown.history.size(); ++i) {
        const RecentCall &past = *shown.history.at(i);
        history->addRow(new InfoRow({past.timeLabel, withTalkTime(historyLabel(l10n, past.direction), past),
            std::nullopt, directionTile(past.direction, nullptr), nullptr, true, i + 1 < shown.history.size()}));
    }
    column->addWidget(history);
    column->addSpacing(detailBottomSpace);
    // The stretch takes up spare height, so a short card stays at the top of a tall pane.
    column->addStretch(1);
    // Replacing the scroll area's widget deletes the old card, and with it its players.
    m_scroll->setWidget(card);
}

} // namespace tervanis
