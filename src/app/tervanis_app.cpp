#include "tervanis_app.h"

#include "app/app_router.h"
#include "app/session_scoped_caches.h"
#include "kit/router/router.h"

#include <QVBoxLayout>

namespace tervanis {

TervanisApp::TervanisApp(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
{
    setObjectName(QStringLiteral("TervanisApp"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // TODO(ui-base): own a PlatformBrightness and call widgetRef().scheduleRefresh() on its changed(), so a
    // switch of the desktop to dark rebuilds the colours without a restart.
    startWatching();
}

kit::Router *TervanisApp::router() const
{
    return m_router.data();
}

void TervanisApp::refresh(kit::WidgetRef &ref)
{
    // TODO(signin): ref.listen(sessionUserKeyProvider, [&c = ref.container()](const auto &previous,
    // const auto &next) { if (previous != next) { clearSessionScopedCaches(c); } });
    // TODO(ui-base): watch themeModeProvider and localeProvider; set AppColors' mode to dark when the mode is
    // dark, or system with a dark platform brightness, else light; then apply AppTheme::current() and the
    // locale's AppLocalizations before the router's views repaint.
    // TODO(merge): wrap the router in CallResilience once it lands.

    const std::shared_ptr<kit::Router> router = ref.watch(routerProvider);
    if (router.get() != m_router.data()) {
        if (m_router) {
            m_layout->removeWidget(m_router);
        }
        m_router = router.get();
        m_layout->addWidget(m_router);
    }
}

} // namespace tervanis
