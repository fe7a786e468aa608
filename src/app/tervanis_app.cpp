#include "tervanis_app.h"

#include "app/app_router.h"
#include "app/session_scoped_caches.h"
#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_mode_provider.h"
#include "kit/router/router.h"
#include "services/telephony/lifecycle/call_resilience.h"
#include "services/session/auth_controller.h"

#include <QVBoxLayout>

namespace tervanis {

TervanisApp::TervanisApp(QWidget *parent, SessionCacheClearer clearCaches)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_clearCaches(clearCaches ? std::move(clearCaches) : SessionCacheClearer(&clearSessionScopedCaches))
{
    setObjectName(QStringLiteral("TervanisApp"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Before and after sign-in alike: telephony's keeping-alive lives as long as the root view.
    m_resilience = new CallResilience(nullptr, this);
    m_layout->addWidget(m_resilience);

    // A switch of the desktop between light and dark rebuilds with the new colours, without a restart.
    m_brightness = new PlatformBrightness(this);
    m_platformBrightness = m_brightness->brightness();
    connect(m_brightness, &PlatformBrightness::changed, this, [this](AppBrightness brightness) {
        m_platformBrightness = brightness;
        widgetRef().scheduleRefresh();
    });
    startWatching();
}

kit::Router *TervanisApp::router() const
{
    return m_router.data();
}

bool TervanisApp::showsPage(const QObject *painted) const
{
    QWidget *page = m_router ? m_router->currentView() : nullptr;
    if (!page || !painted || !painted->isWidgetType() || m_router->location() == kSplashLocation) {
        return false;
    }
    const auto *widget = static_cast<const QWidget *>(painted);
    return widget == page || page->isAncestorOf(widget);
}

void TervanisApp::refresh(kit::WidgetRef &ref)
{
    // Another user (or none) must never see the previous user's data; a token refresh keeps the user id and
    // clears nothing.
    ref.listen(sessionUserKeyProvider,
        [clear = m_clearCaches, &container = ref.container()](
            const std::optional<QString> &previous, const std::optional<QString> &next) {
            if (previous != next && clear) {
                clear(container);
            }
        });

    const std::shared_ptr<kit::Router> router = ref.watch(routerProvider);
    const AppThemeMode themeMode = ref.watch(themeModeProvider);
    const QLocale locale = ref.watch(localeProvider);

    // The colour mode comes before anything repaints, so every view draws with the new palette.
    applyColourMode(AppTheme::resolve(themeMode, m_platformBrightness));
    if (AppLocalizations::isSupported(locale)) {
        AppLocalizations::setLocale(locale);
    }

    if (router.get() != m_router.data()) {
        m_router = router.get();
        m_resilience->setChild(m_router);
    }
}

void TervanisApp::applyColourMode(AppBrightness mode)
{
    // Restyling the whole application is costly: only on the first build and when the mode changes.
    if (m_appliedMode == mode && AppColors::mode() == mode) {
        return;
    }
    AppTheme::apply(mode);
    m_appliedMode = mode;
}

} // namespace tervanis
