#include "support/standin_app.h"

#include "app/tervanis_app.h"
#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "features/shell/app_shell.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/session/auth_controller.h"
#include "support/container_settle.h"
#include "support/platform_demo.h"
#include "support/standin_wait.h"

#include <QTest>

namespace tervanis::testsupport {

StandInApp::StandInApp() = default;

StandInApp::~StandInApp()
{
    root.reset();
    scope.reset();
    if (container) {
        disposeAndSettle(container);
    }
    AppEnv::resetSettings();
}

bool StandInApp::wire(std::vector<kit::Override> extra)
{
    // Started first, because the settings below take their address and CA file from it.
    if (!standIn.start()) {
        return false;
    }
    PlatformDemo::install(standIn);
    AppEnv::Settings settings = AppEnv::settings();
    settings.apiBaseUrl = standIn.apiBaseUrl().toString();
    settings.extraCaFile = standIn.caFile();
    AppEnv::overrideSettings(settings);
    setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    std::vector<kit::Override> overrides = wholeAppOverrides(&platform, standIn.baseUrl().toString());
    for (kit::Override &override : extra) {
        overrides.push_back(std::move(override));
    }
    container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
    return true;
}

bool StandInApp::openWindow()
{
    scope = std::make_unique<kit::ProviderScope>(*container);
    root = std::make_unique<TervanisApp>();
    root->resize(1280, 800);
    root->show();
    // Runs the event loop while waiting, since the session state settles only after the window is
    // shown.
    return QTest::qWaitFor([this] { return container->read(authControllerProvider).is<Unauthenticated>(); });
}

bool StandInApp::signIn(const QString &email)
{
    const auto outcome = waitForTask(
        completes(container->notifier(authControllerProvider).login(email, QStringLiteral("Demo-1234"), false)));
    // A finished login is not enough: the shell has to be in the window, and one already retired
    // does not count.
    return !outcome.error && QTest::qWaitFor([this] { return shell() && !shell()->isRetired(); });
}

AppShell *StandInApp::shell() const
{
    // Null while the window holds no shell; needs openWindow() to have made the window.
    return root->findChild<AppShell *>();
}

} // namespace tervanis::testsupport
