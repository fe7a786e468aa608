#include "app_router.h"

#include "kit/router/router.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tervanis {

RoutePlaceholder::RoutePlaceholder(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
{
    setObjectName(QStringLiteral("RoutePlaceholder"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(path, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

const kit::Provider<std::shared_ptr<kit::Router>> routerProvider{
    "routerProvider", [](kit::Ref &) -> std::shared_ptr<kit::Router> {
        kit::RouterConfig config;
        // TODO(signin): the screens replace the placeholders: "/" AppShell, "/splash" SplashScreen,
        // "/login" LoginScreen, "/2fa" the two-factor route watching authControllerProvider.
        for (const QString &path : {kShellLocation, kSplashLocation, kLoginLocation, kTwoFactorLocation}) {
            config.routes.append(kit::Route{path, [path] { return new RoutePlaceholder(path); }});
        }
        // TODO(signin): hold the current AuthState (read, not watched), listen to authControllerProvider to
        // store each new state and call router->refresh(), redirect by the auth guard, and start at "/".
        // Until then the application starts on the splash.
        config.initialLocation = kSplashLocation;
        config.redirectLimit = 5;
        auto *router = new kit::Router(std::move(config));
        // The root view takes the router into its layout; whichever goes first, the widget is deleted once.
        QPointer<kit::Router> guard(router);
        return std::shared_ptr<kit::Router>(router, [guard](kit::Router *) { delete guard.data(); });
    }};

} // namespace tervanis
