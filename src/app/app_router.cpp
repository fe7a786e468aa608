#include "app_router.h"

#include "features/auth/login_screen.h"
#include "features/auth/splash_screen.h"
#include "features/auth/two_factor_screen.h"
#include "features/shell/app_shell.h"
#include "kit/router/router.h"
#include "services/session/auth_controller.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// "/2fa": the two-factor screen of the pending sign-in, or nothing at all once the state moved on (the guard
// then sends the user away).
class TwoFactorRoute : public QWidget, public kit::Consumer
{
public:
    explicit TwoFactorRoute(kit::ProviderContainer *container) : kit::Consumer(this, container)
    {
        setObjectName(QStringLiteral("TwoFactorRoute"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        startWatching();
    }

protected:
    void refresh(kit::WidgetRef &ref) override
    {
        const AuthState state = ref.watch(authControllerProvider);
        const auto *pending = state.as<TwoFactorPending>();
        if (pending && m_screen) {
            m_screen->setPending(pending->email, pending->expiresAt);
        } else if (pending) {
            m_screen = new TwoFactorScreen(pending->email, pending->expiresAt, &ref.container(), this);
            m_layout->addWidget(m_screen);
        } else if (m_screen) {
            // Later: this may run while the screen's own verification is finishing.
            m_screen->hide();
            m_screen->deleteLater();
            m_screen = nullptr;
        }
    }

private:
    QVBoxLayout *m_layout = nullptr;
    QPointer<TwoFactorScreen> m_screen;
};

} // namespace

std::optional<QString> authRedirect(const AuthState &state, const QString &location)
{
    const auto goTo = [&location](const QString &target) -> std::optional<QString> {
        return location == target ? std::nullopt : std::optional<QString>(target);
    };
    if (state.is<AuthUnknown>()) {
        return goTo(kSplashLocation);
    }
    if (state.is<Unauthenticated>()) {
        return goTo(kLoginLocation);
    }
    if (state.is<TwoFactorPending>()) {
        return goTo(kTwoFactorLocation);
    }
    if (location == kLoginLocation || location == kTwoFactorLocation || location == kSplashLocation) {
        return kShellLocation;
    }
    return std::nullopt;
}

const kit::Provider<std::shared_ptr<kit::Router>> routerProvider {
    "routerProvider", [](kit::Ref &ref) -> std::shared_ptr<kit::Router> {
        kit::ProviderContainer *container = &ref.container();
        // Read, not watched: the router is built once; each new state reaches it through the listener below.
        auto state = std::make_shared<AuthState>(ref.read(authControllerProvider));

        kit::RouterConfig config;
        // The shell keeps the realtime subscribers alive for as long as it is on screen.
        config.routes.append(kit::Route {kShellLocation, [container] { return new AppShell(container); }});
        config.routes.append(kit::Route {kSplashLocation, [] { return new SplashScreen; }});
        config.routes.append(kit::Route {kLoginLocation, [container] { return new LoginScreen(container); }});
        config.routes.append(kit::Route {kTwoFactorLocation, [container] { return new TwoFactorRoute(container); }});
        config.redirect = [state](const QString &location) { return authRedirect(*state, location); };
        config.initialLocation = kShellLocation;
        config.redirectLimit = 5;
        auto *router = new kit::Router(std::move(config));

        QPointer<kit::Router> guard(router);
        ref.listen(authControllerProvider, [state, guard](const AuthState &, const AuthState &next) {
            *state = next;
            if (guard) {
                guard->refresh();
            }
        });
        // The root view takes the router into its layout; whichever goes first, the widget is deleted once.
        return std::shared_ptr<kit::Router>(router, [guard](kit::Router *) { delete guard.data(); });
    }};

} // namespace tervanis
