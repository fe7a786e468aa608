/*
 * A click on a row of the list pane writes the row's tab id to settingsTabProvider, and both panes
 * watch that provider: the list moves its highlight, and the detail pane swaps its view. The two
 * panes never call each other. The list pane pairs its rows with settingsTabs() by position, while
 * the detail pane turns the id into a widget through viewFor(), so an id has to be spelled alike
 * in both. A language change renames the rows in place but builds the detail view again.
 */
#include "features/settings/settings_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "features/settings/about_settings.h"
#include "features/settings/audio_settings.h"
#include "features/settings/call_settings.h"
#include "features/settings/connection_settings.h"
#include "features/settings/language_settings.h"
#include "features/settings/notifications_panel.h"
#include "features/settings/profile_settings.h"
#include "features/settings/shortcuts_settings.h"
#include "features/settings/window_settings.h"
#include "shared/state_views.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tervanis {

const kit::StateProvider<QString> settingsTabProvider {"settingsTabProvider", QStringLiteral("audio")};

namespace {

constexpr int tabTileSize = 30;

const AppLocalizations &stgText()
{
    return AppLocalizations::current();
}

QLabel *settingsTabTile(char16_t icon, QWidget *parent)
{
    auto *tile = new QLabel(AppIcons::glyph(icon), parent);
    tile->setProperty("tvRole", QStringLiteral("brandIconTile"));
    tile->setFont(AppIcons::font(18));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(tabTileSize, tabTileSize);
    return tile;
}

} // namespace

const QList<SettingsTab> &settingsTabs()
{
    // The table is built once, on the first call. Each title is therefore a function and not a
    // string: it looks up the text when called, so the same table serves after a language change.
    static const QList<SettingsTab> tabs {
        {QStringLiteral("audio"), 0xe311, [] { return stgText().settingsTabAudio(); }},
        {QStringLiteral("llamadas"), 0xe0b0, [] { return stgText().settingsTabCalls(); }},
        {QStringLiteral("conexion"), 0xe63e, [] { return stgText().settingsTabConnection(); }},
        {QStringLiteral("idioma"), 0xe8e2, [] { return stgText().settingsTabLanguage(); }},
        {QStringLiteral("perfil"), 0xe7fd, [] { return stgText().settingsTabProfile(); }},
        {QStringLiteral("apariencia"), 0xe51c, [] { return stgText().settingsTabAppearance(); }},
        {QStringLiteral("ventana"), 0xe30c, [] { return stgText().settingsTabBehavior(); }},
        {QStringLiteral("atajos"), 0xe312, [] { return stgText().settingsTabShortcuts(); }},
        {QStringLiteral("notif"), 0xe7f4, [] { return stgText().settingsTabNotifications(); }},
        {QStringLiteral("privacidad"), 0xf0dc, [] { return stgText().settingsTabPrivacy(); }},
        {QStringLiteral("diagnostico"), 0xe868, [] { return stgText().settingsTabDiagnostics(); }},
        {QStringLiteral("acerca"), 0xe88f, [] { return stgText().settingsTabAbout(); }},
    };
    return tabs;
}

SettingsCenter::SettingsCenter(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("SettingsCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PanelHeader(stgText().settingsTitle(), nullptr, this);
    column->addWidget(m_header);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const SettingsTab &tab : settingsTabs()) {
        SectionRow::Parts parts;
        parts.leading = settingsTabTile(tab.icon, list);
        parts.title = tab.title();
        parts.height = 48;
        const QString id = tab.id;
        // The id is copied into the callback because the callback outlives the loop. The click
        // does not mark the row itself; the highlight follows when refresh() sees the new value.
        auto *row = new SectionRow(parts, [this, id] { widgetRef().set(settingsTabProvider, id); }, list);
        row->setObjectName(QStringLiteral("settingsTab-") + id);
        rows->addWidget(row);
        // Rows are appended in table order, so m_rows[i] belongs to settingsTabs()[i]. row(),
        // refresh() and retranslate() rely on this; a skipped or reordered row would shift their
        // results.
        m_rows.append(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { retranslate(); });
    // Watching starts last because refresh() indexes m_rows for the whole table and needs the rows
    // to exist.
    startWatching();
}

// Finds the row by the position of its id in the table, so "conexion" gives index 2 and the third
// row. An unknown id gives nullptr.
SectionRow *SettingsCenter::row(const QString &id) const
{
    const auto &tabs = settingsTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].id == id) {
            return m_rows.value(i);
        }
    }
    return nullptr;
}

// Visits the whole list, so the row selected before is cleared in the same pass that marks the new
// one. An id outside the table leaves no row selected.
void SettingsCenter::refresh(kit::WidgetRef &ref)
{
    const QString selected = ref.watch(settingsTabProvider);
    const auto &tabs = settingsTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        m_rows[i]->setSelected(tabs[i].id == selected);
    }
}

// Only the texts are replaced. The row widgets stay, and with them their selection and click
// callbacks.
void SettingsCenter::retranslate()
{
    m_header->setTitle(stgText().settingsTitle());
    const auto &tabs = settingsTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        m_rows[i]->setTitle(tabs[i].title());
    }
}

SettingsDetail::SettingsDetail(QWidget *parent) : QWidget(parent), kit::Consumer(this), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("SettingsDetail"));
    // Every tab is written against the active language, so a new language builds the tab again.
    const auto rebuild = [this] {
        const QString id = m_shown;
        // Without clearing this flag, showTab() would see the id it already shows and return
        // early. With "idioma" on show, a language change clears the flag, calls showTab("idioma")
        // and gets a new view in the new language.
        m_hasShown = false;
        showTab(id);
    };
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, rebuild);
    // Some parts of the tabs take their colours when built: a new colour mode builds the tab again.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, rebuild);
    startWatching();
}

// Returns a new widget without a parent, so the caller has to take ownership; showTab() does so by
// adding it to the stack. A new tab needs a branch here as well as an entry in settingsTabs(), or
// its row opens the placeholder.
QWidget *SettingsDetail::viewFor(const QString &id)
{
    if (id == u"audio") {
        return new AudioSettings();
    }
    if (id == u"llamadas") {
        return new CallSettings();
    }
    if (id == u"conexion") {
        return new ConnectionSettings();
    }
    if (id == u"idioma") {
        return new LanguageSettings();
    }
    if (id == u"perfil") {
        return new ProfileSettings();
    }
    if (id == u"apariencia") {
        return new AppearanceSettings();
    }
    if (id == u"ventana") {
        return new WindowSettings();
    }
    if (id == u"atajos") {
        return new ShortcutsSettings();
    }
    if (id == u"notif") {
        return new NotificationsPanel();
    }
    if (id == u"privacidad") {
        return new PrivacySettings();
    }
    if (id == u"diagnostico") {
        return new DiagnosticsSettings();
    }
    if (id == u"acerca") {
        return new AboutSettings();
    }
    auto *placeholder = new EmptyDetail(0xe8b8, stgText().settingsTitle(), QString());
    placeholder->setObjectName(QStringLiteral("settingsPlaceholder"));
    return placeholder;
}

void SettingsDetail::refresh(kit::WidgetRef &ref)
{
    showTab(ref.watch(settingsTabProvider));
}

void SettingsDetail::showTab(const QString &id)
{
    // The id alone is not enough for this test: m_shown also has a value before the first view is
    // built, and after a rebuild request it still names the tab to build again.
    if (m_hasShown && id == m_shown) {
        return;
    }
    QWidget *next = viewFor(id);
    // A name the view gave itself is kept, as with "ProfileSettings"-style names or the
    // placeholder's; a view without one is named after its tab, such as "settingsView-audio".
    next->setObjectName(next->objectName().isEmpty() ? QStringLiteral("settingsView-") + id : next->objectName());
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // The new view is already current when the old one leaves, so the stack has no empty moment.
    // deleteLater() puts the deletion off until control returns to the event loop, so a handler of
    // the old view that is still running can finish. On the first call there is no old view.
    if (m_view) {
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
    }
    m_view = next;
    m_shown = id;
    m_hasShown = true;
}

} // namespace tervanis
