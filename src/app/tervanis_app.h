#pragma once

#include "core/theme/app_colors.h"
#include "kit/reactive/reactive.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kit {
class Router;
}

namespace tervanis {

class CallResilience;
class PlatformBrightness;

// The root view: hosts the router-driven application, sets the colour mode and the language, and keeps per-user
// caches from leaking across users.
class TervanisApp : public QWidget, public kit::Consumer
{
    Q_OBJECT

public:
    // What empties the per-user caches when the signed-in user changes.
    using SessionCacheClearer = std::function<void(kit::ProviderContainer &)>;

    // clearCaches: clearSessionScopedCaches and the sections' typed text unless given (tests count the clearing
    // through their own).
    explicit TervanisApp(QWidget *parent = nullptr, SessionCacheClearer clearCaches = nullptr);

    kit::Router *router() const;
    // Whether `painted` is the page the router shows, or inside it, and that page is more than the splash.
    bool showsPage(const QObject *painted) const;
    // Wraps the routed application for the whole run.
    CallResilience *callResilience() const { return m_resilience; }
    // The desktop's light or dark preference this view follows.
    PlatformBrightness *platformBrightness() const { return m_brightness; }

Q_SIGNALS:
    // The router has gone to a page that is more than the splash.
    void pageShown();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void applyColourMode(AppBrightness mode);
    // Closes every dialog the signed-out user left open over the window.
    void closeUserDialogs();

    SessionCacheClearer m_clearCaches;
    QVBoxLayout *m_layout = nullptr;
    QPointer<kit::Router> m_router;
    CallResilience *m_resilience = nullptr;
    PlatformBrightness *m_brightness = nullptr;
    AppBrightness m_platformBrightness = AppBrightness::light;
    std::optional<AppBrightness> m_appliedMode;
};

} // namespace tervanis
