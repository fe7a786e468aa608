#include "tervanis_app.h"

#include "app/app_router.h"
#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_mode_provider.h"
#include "data/providers/session_scoped_caches.h"
#include "features/chat/conversation_inbox.h"
#include "features/contacts/contacts_providers.h"
#include "features/sms/sms_view.h"
#include "features/video/recordings_view.h"
#include "features/video/video_center.h"
#include "kit/router/router.h"
#include "services/telephony/lifecycle/call_resilience.h"
#include "services/session/auth_controller.h"

#include <QDialog>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// The per-user caches, and what the user typed into the sections: their searches and the open text message.
void clearSessionState(kit::ProviderContainer &container)
{
    clearSessionScopedCaches(container);
    for (const kit::ProviderBase *typed : std::initializer_list<const kit::ProviderBase *> {&convSearchProvider,
             &contactsQueryProvider, &videoRoomQueryProvider, &videoRecordingQueryProvider, &selectedSmsProvider}) {
        container.invalidate(*typed);
    }
}

} // namespace

TervanisApp::TervanisApp(QWidget *parent, SessionCacheClearer clearCaches)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_clearCaches(clearCaches ? std::move(clearCaches) : SessionCacheClearer(&clearSessionState))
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
        [this, clear = m_clearCaches, &container = ref.container()](
            const std::optional<QString> &previous, const std::optional<QString> &next) {
            if (previous != next && clear) {
                clear(container);
            }
            if (previous && previous != next) {
                closeUserDialogs();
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
        if (m_router) {
            disconnect(m_router, &kit::Router::locationChanged, this, nullptr);
        }
        m_router = router.get();
        m_resilience->setChild(m_router);
        const auto tellPage = [this] {
            if (m_router && showsPage(m_router->currentView())) {
                Q_EMIT pageShown();
            }
        };
        connect(m_router, &kit::Router::locationChanged, this, tellPage);
        tellPage();
    }
}

void TervanisApp::closeUserDialogs()
{
    // A dialog left open would show the previous user's data, or what they typed, over the sign-in. Closed as
    // dismissed: whoever waits for its answer gets none and does nothing.
    for (QDialog *dialog : window()->findChildren<QDialog *>()) {
        if (dialog->isVisible()) {
            dialog->done(QDialog::Rejected);
        }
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
