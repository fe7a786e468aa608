#include "support/demo_client.h"

#include "app/bootstrap.h"
#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "services/update/update_service.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/standin_wait.h"

namespace tervanis::testsupport {

std::vector<kit::Override> wholeAppOverrides(PlatformService *platform, const QString &webBase)
{
    std::vector<kit::Override> overrides = startupOverrides(platform, StartupPreferences {});
    // The cast to the base pointer makes the override's value a TelephonyEngine, the type the
    // provider's users work with.
    overrides.push_back(telephonyEngineProvider.overrideWithValue(
        std::shared_ptr<TelephonyEngine>(std::make_shared<FakeTelephonyEngine>())));
    overrides.push_back(updateServiceProvider.overrideWithValue(
        std::make_shared<UpdateService>(UpdateService::Options {webBase, QStringLiteral("1.0.50")})));
    return overrides;
}

QCoro::Task<bool> completes(QCoro::Task<> task)
{
    // The task is taken by value, so it lives in this coroutine's frame until it ends. An
    // exception from it passes through, and true is then not returned.
    co_await std::move(task);
    co_return true;
}

DemoClient::DemoClient(
    quint16 port, const QString &tlsDir, std::shared_ptr<TelephonyEngine> engine, std::vector<kit::Override> extra)
{
    // Starts from the current settings and changes only what the demo needs. This comes before the
    // container is built, so that providers created from it find the demo address, certificate and
    // in-memory store.
    AppEnv::Settings settings = AppEnv::settings();
    settings.apiBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port);
    settings.webBaseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);
    settings.defaultWebHost = QStringLiteral("127.0.0.1:%1").arg(port);
    settings.errorReportUrl.clear();
    settings.extraCaFile = tlsDir + QStringLiteral("/ca.pem");
    AppEnv::overrideSettings(settings);
    setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    CrashReporter::resetForTests();
    std::vector<kit::Override> overrides = startupOverrides(&m_platform, StartupPreferences {});
    if (engine) {
        overrides.push_back(telephonyEngineProvider.overrideWithValue(std::move(engine)));
    }
    for (kit::Override &override : extra) {
        overrides.push_back(std::move(override));
    }
    m_container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
}

DemoClient::~DemoClient()
{
    // The settings are reset last, so that code running during the disposal still sees the demo's
    // address.
    m_container->dispose();
    m_container.reset();
    AppEnv::resetSettings();
}

bool DemoClient::signIn()
{
    const DemoAccount agent = PlatformDemo::accounts().first();
    const auto outcome = waitForTask(
        completes(m_container->notifier(authControllerProvider).login(agent.email, agent.password, false)));
    // A login that ends without an error is not enough; the controller must also have reached the
    // Authenticated state.
    return !outcome.error && m_container->read(authControllerProvider).is<Authenticated>();
}

void DemoClient::signOut()
{
    (void)waitForTask(completes(m_container->notifier(authControllerProvider).logout()));
}

} // namespace tervanis::testsupport
