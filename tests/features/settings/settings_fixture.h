#pragma once

// Shared set-up of the settings tests: the platform stand-in, a secure store in memory, the log and the local
// files in a temporary folder, a desktop service on stand-in hotkeys and tray, a SIP engine that records, and a
// session the test chooses.

#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_provider.h"
#include "core/network/api_client.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/current_extension_providers.h"
#include "data/repositories/workspace_test_env.h"
#include "domain/entities/session.h"
#include "features/settings/settings_widgets.h"
#include "kit/desktop/fake_global_hotkeys.h"
#include "kit/desktop/fake_tray.h"
#include "kit/reactive/reactive.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/platform/desktop_platform_service.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/snack_bar.h"
#include "support/container_settle.h"
#include "support/fake_telephony_engine.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tervanis::test {

// The session the views see; the test sets it.
inline const kit::StateProvider<std::optional<Session>> settingsTestSession {"settingsTestSession", std::nullopt};

inline Session agentSession(bool withExtension = true)
{
    Session session;
    session.userId = QStringLiteral("u-1");
    session.email = QStringLiteral("ana@acme.mx");
    session.fullName = QStringLiteral("Ana Pérez Soto");
    session.roleCode = QStringLiteral("agent");
    session.tenant = SessionTenant {QStringLiteral("t-1"), QStringLiteral("Acme MX"), QStringLiteral("acme.mx"),
        QStringLiteral("pbx.acme.mx")};
    session.tokens.accessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1LTEifQ.c2lnbmF0dXJl");
    session.tokens.refreshToken = QStringLiteral("refresh-7f3a9c2e");
    session.tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    session.permissions = {QStringLiteral("extension:update"), QStringLiteral("follow_me:view")};
    if (withExtension) {
        SessionExtension extension;
        extension.id = QStringLiteral("ext-1");
        extension.extension = QStringLiteral("1001");
        extension.sipUsername = QStringLiteral("1001");
        extension.sipPassword = QStringLiteral("Sup3rSecretSip");
        extension.sipDomain = QStringLiteral("sip.acme.mx");
        extension.callerIdNumber = QStringLiteral("+52 55 8800 1001");
        extension.isActive = true;
        session.extension = extension;
    }
    return session;
}

struct SettingsFixture
{
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<testsupport::WorkspaceTestEnv> env;
    std::shared_ptr<kit::MemorySecureStore> store;
    std::shared_ptr<testsupport::FakeTelephonyEngine> engine;
    std::unique_ptr<QWidget> window;
    kit::FakeGlobalHotkeys *hotkeys = nullptr;
    std::unique_ptr<DesktopPlatformService> platform;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<kit::ProviderScope> scope;
    QList<QUrl> opened;
    // The desktop's own hotkeys (X11 grabs) instead of the stand-in ones.
    bool realHotkeys = false;
    // How long the platform service waits for the desktop's answer to a shortcut change; its own default when unset.
    std::optional<std::chrono::milliseconds> shortcutsAnswerLimit;

    bool start()
    {
        home = std::make_unique<QTemporaryDir>();
        if (!home->isValid()) {
            return false;
        }
        qputenv("APPDATA", home->filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home->filePath(QStringLiteral("config")).toUtf8());
        CrashReporter::resetForTests();
        store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(store);
        env = std::make_unique<testsupport::WorkspaceTestEnv>();
        if (!env->started) {
            return false;
        }
        engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        PlatformServiceOptions options;
        options.tray = new kit::FakeTray();
        hotkeys = realHotkeys ? nullptr : new kit::FakeGlobalHotkeys();
        options.hotkeys = hotkeys;
        options.quit = [] {};
        if (shortcutsAnswerLimit) {
            options.shortcutsAnswerLimit = *shortcutsAnswerLimit;
        }
        platform = createPlatformService(window.get(), std::move(options));
        opened.clear();
        setUrlOpenerForTests([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        return true;
    }

    // A new container over the same stores: what a restart of the application reads back.
    kit::ProviderContainer &makeContainer(std::vector<kit::Override> extra = {})
    {
        scope.reset();
        if (container) {
            container->dispose();
        }
        std::vector<kit::Override> overrides {httpClientProvider.overrideWithValue(env->client),
            telephonyEngineProvider.overrideWithValue(std::static_pointer_cast<TelephonyEngine>(engine)),
            platformServiceProvider.overrideWithValue(platform.get()),
            sessionProvider.overrideWith([](kit::Ref &ref) { return ref.watch(settingsTestSession); })};
        for (auto &override : extra) {
            overrides.push_back(std::move(override));
        }
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        scope = std::make_unique<kit::ProviderScope>(*container);
        return *container;
    }

    void signIn(const std::optional<Session> &session)
    {
        container->set(settingsTestSession, session);
        container->set(currentExtensionIdProvider,
            session && session->extension ? std::optional<QString>(session->extension->id) : std::nullopt);
    }

    // The text of the newest message at the bottom of the window, once one shows.
    QString message(QWidget *host) const
    {
        SnackBar *bar = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const auto bars = host->window()->findChildren<SnackBar *>();
                bar = bars.isEmpty() ? nullptr : bars.last();
                return bar != nullptr;
            },
            10000);
        return bar ? bar->text() : QString();
    }

    void stop()
    {
        setUrlOpenerForTests({});
        scope.reset();
        // Requests the views left end while the stand-in still answers; the shared client is idle when it goes.
        if (env) {
            testsupport::disposeAndSettle(container, env->client);
        } else {
            testsupport::disposeAndSettle(container);
        }
        platform.reset();
        window.reset();
        env.reset();
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }
};

} // namespace tervanis::test
