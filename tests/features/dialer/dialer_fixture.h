#pragma once

// Shared set-up of the dialer tests: the stand-in serving the extension directory, the local database in a
// temporary folder, a SIP engine that records (or refuses) dials, and a signed-in user.

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "data/local/app_database.h"
#include "data/providers/call_providers.h"
#include "data/providers/live_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/workspace_test_env.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tervanis::test {

// An engine whose dials fail with the error the test chose.
class RefusingTelephonyEngine : public testsupport::FakeTelephonyEngine
{
public:
    std::exception_ptr refusal;

    QCoro::Task<> dial(QString target) override
    {
        dialled.append(target);
        if (refusal) {
            std::rethrow_exception(refusal);
        }
        co_return;
    }
};

// One PBX extension as the directory lists it.
inline QJsonObject extensionJson(const QString &id, const QString &name, const QString &extension,
    const QString &callerIdNumber = {}, const QString &branch = {}, const QString &status = QStringLiteral("registered"))
{
    return QJsonObject {{"id", id}, {"extension", extension}, {"caller_id_name", name},
        {"caller_id_number", callerIdNumber}, {"branch_name", branch}, {"is_active", true},
        {"registration_status", status}};
}

struct DialerFixture
{
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<testsupport::WorkspaceTestEnv> env;
    std::shared_ptr<RefusingTelephonyEngine> engine;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<kit::ProviderScope> scope;

    // The local database goes to a fresh folder; with blockDatabase a folder stands where its file would be, so
    // opening it fails.
    bool start(const QJsonArray &extensions, bool blockDatabase = false)
    {
        home = std::make_unique<QTemporaryDir>();
        if (!home->isValid()) {
            return false;
        }
        qputenv("APPDATA", home->path().toUtf8());
        CrashReporter::resetForTests();
        AppDatabase::resetForTests();
        if (blockDatabase && !QDir(CrashReporter::supportDir()).mkpath(QStringLiteral("tervanis.db"))) {
            return false;
        }
        env = std::make_unique<testsupport::WorkspaceTestEnv>();
        if (!env->started) {
            return false;
        }
        env->standIn.on("GET", QStringLiteral("/api/v1/pbx/extensions"))
            .json(QJsonObject {{"extensions", extensions}, {"total", extensions.size()}});
        engine = std::make_shared<RefusingTelephonyEngine>();
        return true;
    }

    kit::ProviderContainer &makeContainer(std::optional<QString> userId = QStringLiteral("u-1"))
    {
        scope.reset();
        if (container) {
            container->dispose();
        }
        std::vector<kit::Override> overrides {httpClientProvider.overrideWithValue(env->client),
            telephonyEngineProvider.overrideWithValue(std::static_pointer_cast<TelephonyEngine>(engine)),
            sessionUserKeyProvider.overrideWithValue(userId)};
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        scope = std::make_unique<kit::ProviderScope>(*container);
        return *container;
    }

    void stop()
    {
        scope.reset();
        if (container) {
            container->dispose();
            container.reset();
        }
        // The directory's live loop holds the client while it fetches or waits for its next round: it ends once
        // the stand-in is gone (a fetch then fails) on a turn of the loop that the last test gets only here.
        const std::weak_ptr<kit::HttpClient> client = env ? env->client : nullptr;
        env.reset();
        QTRY_VERIFY_WITH_TIMEOUT(client.expired(), 15000);
        QCoreApplication::sendPostedEvents();
        AppDatabase::resetForTests();
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }
};

} // namespace tervanis::test
