/*
 * Builds the list pane once and then keeps it in step with the providers. Clicks on mode buttons,
 * chips and rows just write to providers; refresh() reads them back and updates the widgets, so
 * the state on screen has one source. In calls mode refresh() filters the loaded calls, feeds the
 * model and passes the loading state to the async view. In conversations mode it stops after
 * showMode(), which creates the history view on entry and deletes it on exit.
 */
#include "features/recents/recents_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/entities/recent_call.h"
#include "shared/flow_layout.h"
#include "features/recents/filter_chip.h"
#include "features/recents/omni_history.h"
#include "features/recents/recent_call_delegate.h"
#include "features/recents/recent_call_model.h"
#include "features/recents/recents_state.h"
#include "shared/async_view.h"
#include "shared/mode_button.h"
#include "shared/painted_list.h"
#include "shared/state_views.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int recentsChipGap = 6;

// The filter keys in the order of their chips.
const char *const recentFilterKeys[] = {"todas", "perdidas", "entrantes", "salientes"};

} // namespace

RecentsCenter::RecentsCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_model(new RecentCallModel(this))
    , m_delegate(new RecentCallDelegate(this))
{
    setObjectName(QStringLiteral("recentsCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PanelHeader(QString(), nullptr, this);
    column->addWidget(m_header);

    auto *modes = new QWidget(this);
    auto *modesRow = new QHBoxLayout(modes);
    modesRow->setContentsMargins(12, 8, 12, 4);
    modesRow->setSpacing(4);
    m_callsMode = makeModeButton(AppIcons::call, modes);
    m_callsMode->setObjectName(QStringLiteral("modeCalls"));
    m_conversationsMode = makeModeButton(AppIcons::forum, modes);
    m_conversationsMode->setObjectName(QStringLiteral("modeConversations"));
    // Being exclusive, the group unchecks one button when the other is checked, so showMode() has
    // to check just the new one.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_callsMode);
    group->addButton(m_conversationsMode);
    modesRow->addWidget(m_callsMode);
    modesRow->addWidget(m_conversationsMode);
    modesRow->addStretch(1);
    column->addWidget(modes);
    connect(m_callsMode, &QPushButton::clicked, this, [this] { widgetRef().set(recentsHistoryModeProvider, false); });
    connect(m_conversationsMode, &QPushButton::clicked, this,
        [this] { widgetRef().set(recentsHistoryModeProvider, true); });

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    m_callsPage = new QWidget(m_body);
    auto *calls = new QVBoxLayout(m_callsPage);
    calls->setContentsMargins(0, 0, 0, 0);
    calls->setSpacing(0);
    // The chips wrap onto a second line when the pane is narrow.
    auto *chipsBox = new QWidget(m_callsPage);
    auto *chips = new FlowLayout(chipsBox, recentsChipGap);
    for (const char *key : recentFilterKeys) {
        auto *chip = new FilterChip(chipsBox);
        chip->setObjectName(QStringLiteral("filter-") + QLatin1String(key));
        // The lambda keeps its own QString, so the click handler does not depend on the loop
        // variable.
        const QString filterKey = QString::fromLatin1(key);
        connect(chip, &FilterChip::clicked, this, [this, filterKey] { setFilter(filterKey); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    auto *chipsRow = new QHBoxLayout();
    chipsRow->setContentsMargins(12, 4, 12, 8);
    chipsRow->addWidget(chipsBox);
    calls->addLayout(chipsRow);

    m_listStack = new QStackedWidget(m_callsPage);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("recentsList"));
    setUpPaintedList(m_list, m_model, m_delegate);
    m_empty = new ListEmpty(AppIcons::history, QString(), m_listStack);
    m_empty->setObjectName(QStringLiteral("recentsEmpty"));
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    m_async = new AsyncView(m_listStack, m_callsPage);
    // Retry drops the provider's current result so that the calls are loaded again.
    m_async->setRetry([this] { widgetRef().invalidate(recentsProvider); });
    calls->addWidget(m_async, 1);
    m_body->addWidget(m_callsPage);

    connect(m_delegate, &RecentCallDelegate::rowTapped, this, &RecentsCenter::select);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &RecentsCenter::retranslate);
    // The delegate reads its colours while painting, so repainting the viewport is enough for the
    // rows; the two mode buttons carry a style that must be set again.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        styleModeButton(m_callsMode);
        styleModeButton(m_conversationsMode);
        m_list->viewport()->update();
    });
    // The header, mode buttons, chips and empty notice were created without text and get it here,
    // so this call has to follow their creation.
    retranslate();
    // Each visit of the section shows the calls as the platform lists them now, not as at the first visit.
    if (widgetRef().container().contains(recentsProvider)) {
        widgetRef().invalidate(recentsProvider);
    }
    // refresh() uses the widgets, chips and model made above, so watching starts last.
    startWatching();
}

RecentsCenter::~RecentsCenter() = default;

void RecentsCenter::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.recentsTitle());
    m_callsMode->setText(l10n.recentsModeCalls());
    m_conversationsMode->setText(l10n.recentsModeConversations());
    // These labels, the counts in refresh() and recentFilterKeys are matched by position: index 1
    // is "perdidas", the missed label and counts.missed. A new filter needs an entry in all three
    // at the same place.
    const QString labels[] = {
        l10n.recentsFilterAll(), l10n.recentsFilterMissed(), l10n.recentsFilterInbound(), l10n.recentsFilterOutbound()};
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setLabel(labels[i]);
    }
    m_empty->setTitle(l10n.recentsEmpty());
    // The rows' own words, such as the missed label, are looked up during painting and are not
    // stored in the model.
    m_list->viewport()->update();
}

void RecentsCenter::showMode(bool conversations)
{
    // m_shownMode starts empty, and an empty optional equals neither true nor false, so the first
    // call goes through even for the calls mode. Later calls with an unchanged mode stop here,
    // which keeps refresh() from creating a second history view.
    if (m_shownMode == conversations) {
        return;
    }
    m_shownMode = conversations;
    (conversations ? m_conversationsMode : m_callsMode)->setChecked(true);
    styleModeButton(m_callsMode);
    styleModeButton(m_conversationsMode);
    if (conversations) {
        m_history = new OmniHistoryCenter(m_body);
        m_body->addWidget(m_history);
        m_body->setCurrentWidget(m_history);
    } else {
        // Dropping the history view lets its filters go back to their defaults.
        if (m_history) {
            m_body->removeWidget(m_history);
            // Deleted at once and set to null, so that history() does not hand out a dangling
            // pointer while the calls are shown.
            delete m_history;
            m_history = nullptr;
        }
        m_body->setCurrentWidget(m_callsPage);
    }
}

void RecentsCenter::refresh(kit::WidgetRef &ref)
{
    const bool conversations = ref.watch(recentsHistoryModeProvider);
    showMode(conversations);
    if (conversations) {
        // The history view takes over from here; the calls, filter and selection are not read in
        // this mode.
        return;
    }
    const auto recents = ref.watch(recentsProvider);
    const QString filter = ref.watch(recentFilterProvider);
    const std::optional<QString> selected = ref.watch(selectedRecentProvider);

    const QList<RecentCallPtr> loaded = recents.valueOrNull().value_or(QList<RecentCallPtr> {});
    // A list still loading or failed counts as empty, so the chips read 0 rather than stale numbers.
    const RecentCounts counts = recents.hasValue() && !recents.hasError()
        ? countRecents(loaded)
        : RecentCounts {};
    const int values[] = {counts.all, counts.missed, counts.inbound, counts.outbound};
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setCount(values[i]);
        m_chips.at(i)->setSelected(filter == QLatin1String(recentFilterKeys[i]));
    }
    // The counts above use the full list and the rows the filtered one, so picking a chip changes
    // the rows but not the numbers.
    const QList<RecentCallPtr> shown = filterRecents(loaded, filter);
    m_model->setCalls(shown, selected);
    // The two pages have different pointer types; the cast gives the conditional a common one.
    m_listStack->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);

    // Loading and having data are reported separately because both can hold at once, for example
    // while a list already shown is loaded again.
    AsyncStatus status;
    status.loading = recents.isLoading();
    status.hasData = recents.hasValue();
    if (recents.hasError()) {
        status.failure = failureKindOf(recents.error());
    }
    m_async->setStatus(status);
}

void RecentsCenter::setFilter(const QString &key)
{
    widgetRef().set(recentFilterProvider, key);
}

// The highlight is not touched here: it comes back through refresh() and setCalls(), once the
// selection provider has changed.
void RecentsCenter::select(const QModelIndex &index)
{
    const RecentCall *call = m_model->callAt(index.row());
    if (!call) {
        return;
    }
    // The call belongs to the model's list, which a later setCalls() may replace, so the id is
    // copied before any provider is changed.
    const QString id = call->id;
    widgetRef().set(selectedRecentProvider, std::optional<QString>(id));
    widgetRef().set(drillInProvider, true);
}

} // namespace tervanis
