/*
 * Builds two settings pages, one for window behaviour and one for privacy, and carries out what
 * the user does on them. On the window page a flipped switch starts a coroutine that writes the
 * new value and then invalidates the provider it was read from; refresh watches those providers
 * and sets the switches from what they hold. The privacy page watches no provider: its tiles call
 * their actions directly, and each action reports back with a message.
 */
#include "features/settings/window_settings.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/window/window_prefs_store.h"
#include "data/providers/session_scoped_caches.h"
#include "features/settings/settings_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "services/platform/platform_service.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace tervanis {

const kit::FutureProvider<bool> launchAtStartupProvider {
    "launchAtStartupProvider", [](kit::Ref &ref) -> QCoro::Task<bool> {
        PlatformService *service = ref.read(platformServiceProvider);
        // Without a platform service the answer is false, so the switch shows off.
        co_return service && service->isLaunchAtStartupEnabled();
    }};

namespace {

// A tappable clean-up action: accent icon, title over a muted description, chevron.
class PrivacyAction : public QFrame
{
public:
    PrivacyAction(char16_t icon, const QString &title, const QString &description, std::function<void()> onTap,
        QWidget *parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setProperty("tvRole", QStringLiteral("tile"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto *glyph = new QLabel(AppIcons::glyph(icon), this);
        glyph->setFont(AppIcons::font(22));
        glyph->setProperty("tvRole", QStringLiteral("brandIconTile"));
        glyph->setFixedSize(34, 34);
        glyph->setAlignment(Qt::AlignCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *name = plainLabel(title, this);
        name->setFont(AppTheme::labelLarge().font());
        column->addWidget(name);
        column->addWidget(settingsText(description, true, this));
        auto *chevron = new QLabel(AppIcons::glyph(AppIcons::chevronRight), this);
        chevron->setFont(AppIcons::font(20));
        chevron->setProperty("tvRole", QStringLiteral("faint"));
        row->addWidget(glyph);
        // The stretch gives the text column all the spare width, which keeps the chevron at the
        // right edge.
        row->addLayout(column, 1);
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt delivers the release to the widget where the press began, even if the pointer has
        // left it since. The rect test therefore lets the user cancel by dragging off: on a tile
        // 300 wide, a release at x = 310 does nothing. An empty callback is skipped because
        // calling one would throw.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
        // The tile is still in use after the callback, so a callback must not delete it
        // synchronously.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

WindowSettings::WindowSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("WindowSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    // The rows get the widget that owns the column as parent, so adding them to the layout does
    // not have to reparent them.
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.windowTitle(), holder));
    m_launch = new ToggleRow(t.windowLaunchAtStartup(), t.windowLaunchAtStartupHint(), holder);
    m_closeToTray = new ToggleRow(t.windowCloseToTray(), t.windowCloseToTrayHint(), holder);
    m_startMinimized = new ToggleRow(t.windowStartMinimized(), t.windowStartMinimizedHint(), holder);
    m_launch->setObjectName(QStringLiteral("windowLaunchAtStartup"));
    m_closeToTray->setObjectName(QStringLiteral("windowCloseToTray"));
    m_startMinimized->setObjectName(QStringLiteral("windowStartMinimized"));
    // The callbacks hold the container and not the page, and the setters are static, so a save
    // still under way does not depend on this widget.
    kit::ProviderContainer *container = &widgetRef().container();
    m_launch->setOnChanged([container](bool on) { kit::fireAndForget(setLaunch(container, on)); });
    m_closeToTray->setOnChanged([container](bool on) { kit::fireAndForget(setCloseToTray(container, on)); });
    m_startMinimized->setOnChanged([container](bool on) { kit::fireAndForget(setStartMinimized(container, on)); });
    page.column->addWidget(m_launch);
    page.column->addWidget(m_closeToTray);
    page.column->addWidget(m_startMinimized);
    page.column->addWidget(settingsText(t.windowFootnote(), true, holder));
    page.column->addStretch(1);
    // Comes last because refresh writes through the three row pointers, which are unset until the
    // assignments above.
    startWatching();
}

void WindowSettings::refresh(kit::WidgetRef &ref)
{
    m_launch->setValue(ref.watch(launchAtStartupProvider).valueOr(false));
    const kit::AsyncValue<WindowPrefs> prefs = ref.watch(windowPrefsProvider);
    // While loading, or after a failure, the defaults: close to tray on, start minimised off.
    const WindowPrefs shown = prefs.hasError() ? WindowPrefs {} : prefs.valueOr(WindowPrefs {});
    m_closeToTray->setValue(shown.closeToTray);
    m_startMinimized->setValue(shown.startMinimized);
}

// Nothing is awaited here, so the container pointer needs no weak guard, unlike in the two setters
// below.
QCoro::Task<> WindowSettings::setLaunch(kit::ProviderContainer *container, bool on)
{
    if (PlatformService *service = container->read(platformServiceProvider)) {
        service->setLaunchAtStartup(on);
    }
    // Invalidated whether or not the write took effect: if the platform still answers false after
    // a switch to on, the next refresh turns the switch off again.
    container->invalidate(launchAtStartupProvider);
    co_return;
}

QCoro::Task<> WindowSettings::setCloseToTray(kit::ProviderContainer *container, bool on)
{
    // Taken before the await, since the container may be destroyed while the save is pending and
    // the raw pointer must not be used after it.
    const kit::WeakContainer weak(*container);
    co_await container->read(windowPrefsStoreProvider)->saveCloseToTray(on);
    if (auto *live = weak.get()) {
        // Only after the save has finished; an earlier invalidation could read the old value
        // again.
        live->invalidate(windowPrefsProvider);
    }
}

QCoro::Task<> WindowSettings::setStartMinimized(kit::ProviderContainer *container, bool on)
{
    const kit::WeakContainer weak(*container);
    co_await container->read(windowPrefsStoreProvider)->saveStartMinimized(on);
    if (auto *live = weak.get()) {
        // Both stored switches come from this one provider, so saving either reloads the two
        // together.
        live->invalidate(windowPrefsProvider);
    }
}

// The page uses its consumer base for the container that clearDataCache needs; its refresh is
// empty.
PrivacySettings::PrivacySettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("PrivacySettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.privacyTitle(), holder));
    page.column->addWidget(settingsText(t.privacyIntro(), true, holder));
    auto *folder = new AboutRow(0xe2c7, t.privacyLocalData(), localDataFolder(), holder);
    folder->setObjectName(QStringLiteral("privacyLocalData"));
    page.column->addWidget(folder);
    auto *clearCache = new PrivacyAction(
        0xf0ff, t.privacyClearCache(), t.privacyClearCacheHint(), [this] { clearDataCache(); }, holder);
    clearCache->setObjectName(QStringLiteral("privacyClearCache"));
    auto *deleteLog = new PrivacyAction(
        0xe16c, t.privacyDeleteLog(), t.privacyDeleteLogHint(), [this] { deleteDiagnosticLog(); }, holder);
    deleteLog->setObjectName(QStringLiteral("privacyDeleteLog"));
    page.column->addWidget(clearCache);
    page.column->addWidget(deleteLog);
    page.column->addStretch(1);
    startWatching();
}

QString PrivacySettings::localDataFolder()
{
    QString path = CrashReporter::pathToLog();
    const qsizetype at = path.indexOf(QStringLiteral("/crash.log"));
    // For "/home/u/data/crash.log" the match is at 12 and ten characters go, leaving
    // "/home/u/data". A path without that text, even an empty one, is returned unchanged.
    if (at >= 0) {
        path.remove(at, QStringLiteral("/crash.log").size());
    }
    return path;
}

void PrivacySettings::clearDataCache()
{
    // The message is shown by the window, which outlives this tab once the section changes.
    QPointer<QWidget> host = window();
    // No member is used after this call, so the rest still works if the clearing takes this page
    // down.
    clearSessionScopedCaches(widgetRef().container());
    // The pointer is null if the window was destroyed during the clearing; the message is then
    // dropped.
    if (host) {
        showSettingsMessage(host, AppLocalizations::current().privacyCacheCleared());
    }
}

void PrivacySettings::deleteDiagnosticLog()
{
    const AppLocalizations &t = AppLocalizations::current();
    // The deletion runs while the argument is evaluated, so the message reports its actual result.
    showSettingsMessage(this, CrashReporter::clear() ? t.privacyLogDeleted() : t.privacyLogDeleteFailed());
}

} // namespace tervanis
