#include <QTest>
#include <QJsonObject>

#include "app/tervanis_app.h"
#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "features/shell/app_shell.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/container_settle.h"
#include "support/demo_client.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QPointer>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

// Used for the route, for the count and to leave the request out of the result. getSentinel is
// given the API base address plus "/test-sentinel", which has to lead to this same path.
const QString kSentinel = QStringLiteral("/api/v1/test-sentinel");

// Stands in for the desktop integration, so that running the whole application changes nothing on
// the machine.
class StillPlatform : public PlatformService
{
public:
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> bringToFront() override { co_return; }
    void setPresence(const QString &) override { }
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &) override { return {}; }
    void setLaunchAtStartup(bool) override { }
    bool isLaunchAtStartupEnabled() const override { return false; }
    void setPreventSleep(bool) override { }
};

// Turns a task without a value into one that gives true, so waitForTask has a result to hand back.
// An exception in the task is thrown again at the co_await and so is not lost.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The strings are taken by value because the coroutine may suspend, and its frame must own what it
// uses. The client is separate from the application's and is given no token, so the request
// arrives without an Authorization header.
QCoro::Task<> getSentinel(QString url, QString caFile)
{
    kit::HttpClientOptions options;
    options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(caFile);
    kit::HttpClient client(options);
    co_await client.get(url);
}

} // namespace

// The whole application against the stand-in: signing out leaves the shell without sending anything.
class TestShellSignOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signingOutSendsNoDataRequest()
    {
        PlatformStandIn standIn;
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        PlatformDemo::install(standIn);
        standIn.on("GET", kSentinel).json(QJsonObject {{"ok", true}});
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());

        // Declared before the container, which is given a pointer to it, so it is destroyed after
        // the container.
        StillPlatform platform;
        std::vector<kit::Override> overrides = testsupport::wholeAppOverrides(&platform, standIn.baseUrl().toString());
        kit::ProviderContainer container(std::move(overrides));
        {
            kit::ProviderScope scope(container);
            TervanisApp root;
            root.resize(1280, 800);
            root.show();
            // The application has to settle on being signed out before the login starts, so that
            // its own start-up cannot overwrite the new state.
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            const auto signedIn = waitForTask(finished(container.notifier(authControllerProvider)
                    .login(QStringLiteral("agente@demo.tervanis.test"), QStringLiteral("Demo-1234"), false)));
            QVERIFY(!signedIn.error);
            QTRY_VERIFY(root.findChild<AppShell *>());
            // Turns null by itself if the shell is deleted. The check after the sign-out can then
            // accept both outcomes, a shell that is gone or one that is still there but retired,
            // without touching a dead object.
            QPointer<AppShell> shell = root.findChild<AppShell *>();
            // The rail and the open section have loaded what they show.
            QTRY_VERIFY(!standIn.requestsTo(QStringLiteral("/api/v1/embedded-pages/my")).isEmpty());
            QTRY_VERIFY(!standIn.requestsTo(QStringLiteral("/api/v1/telemetry/checkin")).isEmpty());
            QTRY_VERIFY(!standIn.requestsTo(QStringLiteral("/api/v1/pbx/voicemail/boxes/box-1001/messages")).isEmpty());
            // Cleared only after the three loads above have been seen; otherwise ordinary start-up
            // requests would mix with those of the sign-out.
            standIn.clearRequests();

            const auto signedOut = waitForTask(finished(container.notifier(authControllerProvider).logout()));
            QVERIFY(!signedOut.error);
            QVERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            QTRY_VERIFY(!shell || shell->isRetired());

            // Anything the sign-out set off was sent before this request.
            const auto sentinel = waitForTask(finished(getSentinel(standIn.apiBaseUrl().toString() + "/test-sentinel",
                standIn.caFile())));
            QVERIFY(!sentinel.error);
            // Makes sure the sentinel itself is in the log, so the loop below reads a log that
            // reaches past the sign-out.
            QTRY_COMPARE(standIn.requestsTo(kSentinel).size(), 1);
            // Collects the offenders as method and path, so a failure names them. A GET under
            // /api/v1/ without a token is listed; the same GET with a token, or a path outside
            // /api/v1/, is not.
            QStringList sent;
            for (const StandInRequest &request : standIn.requests()) {
                // What was sent while signed in still carries the token; anything after the sign-out cannot.
                if (request.path != kSentinel && request.path.startsWith(QStringLiteral("/api/v1/"))
                    && request.header("Authorization").isEmpty()) {
                    sent << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
                }
            }
            QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QStringLiteral(", "))));
        }
        // While the stand-in still answers what the window left out.
        testsupport::disposeAndSettle(container);
        AppEnv::resetSettings();
    }
};

QTEST_MAIN(TestShellSignOut)
#include "tst_shell_sign_out.moc"
