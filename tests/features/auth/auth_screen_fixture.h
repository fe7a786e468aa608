#pragma once

// Shared set-up of the sign-in screen tests: the stand-in with the demo platform, an in-memory credential
// store, a fake SIP engine and a browser that only records what it was asked to open.

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/storage/app_secure_store.h"
#include "shared/browser_opener.h"
#include "kit/reactive/reactive.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace tervanis::test {

struct AuthScreenFixture
{
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<testsupport::PlatformStandIn> standIn;
    std::shared_ptr<kit::MemorySecureStore> store;
    std::shared_ptr<testsupport::FakeTelephonyEngine> engine;
    std::unique_ptr<kit::ProviderContainer> container;
    QList<QUrl> opened;
    bool browserOpens = true;

    bool start()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", home->path().toUtf8());
        CrashReporter::resetForTests();
        standIn = std::make_unique<testsupport::PlatformStandIn>();
        if (!standIn->start()) {
            qWarning() << standIn->errorString();
            return false;
        }
        testsupport::PlatformDemo::install(*standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn->apiBaseUrl().toString();
        settings.webBaseUrl = standIn->baseUrl().toString(); // the realtime channel's host
        settings.extraCaFile = standIn->caFile();
        settings.errorReportUrl.clear();
        AppEnv::overrideSettings(settings);
        store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(store);
        engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        opened.clear();
        browserOpens = true;
        return true;
    }

    // The container; the auth controller is created and has looked at the stored session when this returns.
    kit::ProviderContainer &makeContainer(
        std::vector<kit::Override> extra = {}, AuthHooks hooks = {}, bool waitForRestore = true)
    {
        std::vector<kit::Override> overrides {telephonyEngineProvider.overrideWithValue(engine),
            authHooksProvider.overrideWithValue(hooks),
            browserOpenerProvider.overrideWithValue(BrowserOpener([this](const QUrl &url) {
                opened.append(url);
                return browserOpens;
            }))};
        for (auto &o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        if (!waitForRestore) {
            return *container;
        }
        container->read(authControllerProvider);
        if (!QTest::qWaitFor([this] { return !state().is<AuthUnknown>(); }, 10000)) {
            qWarning("the stored session was never looked at");
        }
        return *container;
    }

    AuthState state() const { return container->read(authControllerProvider); }

    void stop()
    {
        std::weak_ptr<kit::HttpClient> client;
        if (container) {
            if (container->contains(httpClientProvider)) {
                client = container->read(httpClientProvider);
            }
            container->dispose();
            container.reset();
        }
        // Requests the screens started (the shell's loads among them) end while the stand-in still answers, at
        // the latest when their client goes, on the next turn of the loop: that turn is taken here, as later test
        // functions may run none and a request would outlive the process.
        QTRY_VERIFY_WITH_TIMEOUT(client.expired(), 15000);
        QCoreApplication::sendPostedEvents();
        standIn.reset();
        AppEnv::resetSettings();
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }
};

} // namespace tervanis::test
