#include "core/env/app_env.h"
#include "services/update/update_service.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

// Lets the manifest table use this type as a QTest column. It stands outside any namespace because
// the macro specializes a Qt template.
Q_DECLARE_METATYPE(std::optional<tervanis::AppRelease>)

class TestUpdateService : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;

    // The default version is the yardstick for the manifest rows: 1.0.51 is offered against it and
    // 1.0.50 is not.
    UpdateService service(const QString &running = QStringLiteral("1.0.50")) const
    {
        return UpdateService({m_standIn->baseUrl().toString(), running});
    }

private slots:
    void initTestCase()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        // The settings are copied, changed and put back whole, so fields not named here keep their
        // values.
        auto settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
    }
    void cleanupTestCase() { AppEnv::resetSettings(); }
    // QTest calls this before every data row too, so lastRequest and requestCount speak of the
    // current row alone.
    void init()
    {
        m_standIn->clearRoutes();
        m_standIn->clearRequests();
    }

    void isNewer_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch up") << "1.0.51"
                                  << "1.0.50" << true;
        QTest::newRow("same") << "1.0.50"
                              << "1.0.50" << false;
        QTest::newRow("patch down") << "1.0.49"
                                    << "1.0.50" << false;
        // The second position decides, 10 against 9. Compared as text, "10" would sort before "9"
        // and the row would fail.
        QTest::newRow("numeric not text") << "1.10.0"
                                          << "1.9.9" << true;
        QTest::newRow("build metadata ignored") << "1.0.50+7"
                                                << "1.0.50" << false;
        // The absent fourth position of the current version counts as zero, so 1 against 0 makes
        // the candidate newer.
        QTest::newRow("longer list") << "1.0.50.1"
                                     << "1.0.50" << true;
        QTest::newRow("missing position is zero") << "1.0"
                                                  << "1.0.0" << false;
        // 2 against 1 settles it at the first position, so the word further right has no say.
        QTest::newRow("word counts as zero but major wins") << "2.0.beta"
                                                            << "1.9" << true;
        QTest::newRow("word counts as zero") << "1.0.x"
                                             << "1.0.0" << false;
        QTest::newRow("pieces trimmed") << "1. 1"
                                        << "1.0" << true;
    }
    void isNewer()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QTEST(UpdateService::isNewer(candidate, current), "newer");
    }

    // An empty release column means that the check must offer nothing, whatever the reason.
    void manifest_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<AppRelease>>("release");
        // The defaults mirror a manifest without those fields: empty notes and not mandatory.
        const auto release = [](QString version, QString url, QString notes = {}, bool mandatory = false) {
            return std::optional(AppRelease {version, url, notes, mandatory});
        };
        QTest::newRow("newer release") << QByteArray("{\"version\":\"1.0.51\",\"url\":\"https://x/r\",\"notes\":\"n\"}")
                                       << 200 << release("1.0.51", "https://x/r", "n");
        QTest::newRow("download_url only") << QByteArray("{\"version\":\"1.0.51\",\"download_url\":\"https://x/d\"}")
                                           << 200 << release("1.0.51", "https://x/d");
        QTest::newRow("url null falls back")
            << QByteArray("{\"version\":\"1.0.51\",\"url\":null,\"download_url\":\"d\"}") << 200
            << release("1.0.51", "d");
        QTest::newRow("url wins") << QByteArray("{\"version\":\"1.0.51\",\"url\":\"u\",\"download_url\":\"d\"}") << 200
                                  << release("1.0.51", "u");
        QTest::newRow("mandatory true") << QByteArray("{\"version\":\"1.0.51\",\"mandatory\":true}") << 200
                                        << release("1.0.51", "", "", true);
        // Only a JSON boolean sets the flag; the text "true" leaves it false, but the release is
        // still offered.
        QTest::newRow("mandatory as text is false")
            << QByteArray("{\"version\":\"1.0.51\",\"mandatory\":\"true\"}") << 200 << release("1.0.51", "");
        // The number 2 becomes the text "2", which beats 1.0.50 at the first position.
        QTest::newRow("numeric version") << QByteArray("{\"version\":2}") << 200 << release("2", "");
        QTest::newRow("same version") << QByteArray("{\"version\":\"1.0.50\"}") << 200 << std::optional<AppRelease>();
        QTest::newRow("no version") << QByteArray("{\"url\":\"https://x\"}") << 200 << std::optional<AppRelease>();
        QTest::newRow("empty version") << QByteArray("{\"version\":\"\"}") << 200 << std::optional<AppRelease>();
        // By number 9 would win over 1, so it is the characters that rule this version out. The
        // version later becomes part of the installer's URL and file name.
        QTest::newRow("path in version") << QByteArray("{\"version\":\"9.0/../../x\"}") << 200
                                         << std::optional<AppRelease>();
        QTest::newRow("dot dot in version")
            << QByteArray("{\"version\":\"9..0\"}") << 200 << std::optional<AppRelease>();
        QTest::newRow("blank in version")
            << QByteArray("{\"version\":\"9.0 x\"}") << 200 << std::optional<AppRelease>();
        QTest::newRow("not an object") << QByteArray("[\"1.0.51\"]") << 200 << std::optional<AppRelease>();
        // The body alone would be a valid offer; the status has to be enough to discard it.
        QTest::newRow("error status") << QByteArray("{\"version\":\"1.0.51\"}") << 500 << std::optional<AppRelease>();
        QTest::newRow("empty answer") << QByteArray() << 200 << std::optional<AppRelease>();
    }
    void manifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(std::optional<AppRelease>, release);
        m_standIn->on("GET", "/desktop/latest.json").status(status).bytes(body, "application/json");
        const auto result = waitForTask(service().check());
        // Even a broken manifest or an error status must end in a value without a release, not in
        // a task error.
        QVERIFY(result.value);
        QCOMPARE(result.value->currentVersion, QStringLiteral("1.0.50"));
        QCOMPARE(result.value->release, release);
        const auto request = m_standIn->lastRequest();
        // The manifest is requested without credentials.
        QVERIFY(request.header("Authorization").isEmpty());
    }

    void unreachableHostOffersNothing()
    {
        // Nothing normally listens on port 1, so the connection fails; that too must give a value
        // with no release.
        const auto result = waitForTask(UpdateService({QStringLiteral("https://127.0.0.1:1"), {}}).check());
        QVERIFY(result.value && !result.value->release);
    }

    void runningVersionFallback()
    {
        // Two blanks count as no version. The expected text comes from the service's own fallback,
        // so it has to follow when that fallback changes.
        QCOMPARE(UpdateService({m_standIn->baseUrl().toString(), QStringLiteral("  ")}).runningVersion(),
            QStringLiteral("1.0.50"));
        QCOMPARE(UpdateService({m_standIn->baseUrl().toString(), QStringLiteral("2.1.0")}).runningVersion(),
            QStringLiteral("2.1.0"));
    }

    void downloadGoesToAPrivateFolderWithProgress()
    {
        const QByteArray installer(64 * 1024, 'x');
        m_standIn->on("GET", "/desktop/windows/tervanis-softphone-setup-1.0.51.exe").bytes(installer).trickle(4, {});
        QList<double> progress;
        const auto svc = service();
        QCOMPARE(svc.windowsInstallerUrl("1.0.51"),
            m_standIn->baseUrl().toString() + "/desktop/windows/tervanis-softphone-setup-1.0.51.exe");
        const auto path = waitForTask(svc.downloadWindowsInstaller(
            AppRelease {"1.0.51", "https://x", {}, false}, [&progress](double p) { progress << p; }));
        QVERIFY2(!path.error, path.error ? "download failed" : "");
        // The value may be read only because the check above returns from the test on an error.
        const QFileInfo file(*path.value);
        // The local name is not the remote one, which reads tervanis-softphone-setup.
        QCOMPARE(file.fileName(), QStringLiteral("tervanis-setup-1.0.51.exe"));
        QCOMPARE(file.size(), installer.size());
        // Fails only when the file lies directly in the temp folder; a subfolder of it passes.
        QVERIFY(!file.absolutePath().startsWith(QDir::tempPath()) || file.absolutePath() != QDir::tempPath());
        // The mask keeps three permission bits of the folder, and all three have to be off.
        QCOMPARE(
            QFileInfo(file.absolutePath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
            QFile::Permissions());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        for (const auto p : progress) {
            QVERIFY(p >= 0.0 && p <= 1.0);
        }

        // A second download of the same version replaces the earlier file.
        m_standIn->on("GET", "/desktop/windows/tervanis-softphone-setup-1.0.51.exe").status(404).json(QJsonObject {});
        // The newer route wins, so this download gets the 404. The empty progress callback must be
        // accepted as well.
        const auto failed = waitForTask(svc.downloadWindowsInstaller(AppRelease {"1.0.51", {}, {}, false}, {}));
        QVERIFY(failed.error);
        // The earlier file has to be gone even though its replacement failed, so no old installer
        // stays under that path.
        QVERIFY(!QFile::exists(file.absoluteFilePath()));
    }

    void downloadRefusesAnUnsafeVersion()
    {
        const auto result
            = waitForTask(service().downloadWindowsInstaller(AppRelease {"../../evil", {}, {}, false}, {}));
        // The version is refused before anything is sent, which the request count of zero
        // confirms.
        QVERIFY(result.errorAs<UpdateInstallError>());
        QCOMPARE(m_standIn->requestCount(), 0);
    }

    void installerIsNeverStartedHere()
    {
        QVERIFY(!UpdateService::canRunInstaller());
        // The exception has to come out of the call itself, since no task is awaited here.
        QVERIFY_THROWS_EXCEPTION(UpdateInstallError, service().runWindowsInstaller(QStringLiteral("/bin/true")));
        // List comparison goes element by element, so the order of the switches counts as well as
        // their spelling.
        QCOMPARE(UpdateService::installerArguments,
            (QStringList {
                "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
    }

    void checksAgainAnIntervalAfterEachResult()
    {
        // The newest route answers first.
        m_standIn->on("GET", "/desktop/latest.json").json(QJsonObject {{"version", "1.0.52"}});
        // This route is used up after one answer, then the older one takes over: the first check
        // sees 1.0.50 and offers nothing, the second sees 1.0.52.
        m_standIn->on("GET", "/desktop/latest.json").json(QJsonObject {{"version", "1.0.50"}}).times(1);
        const auto host = m_standIn->baseUrl().toString();
        kit::ProviderContainer container({
            updateServiceProvider.overrideWithValue(
                std::make_shared<UpdateService>(UpdateService::Options {host, "1.0.50"})),
            updateCheckIntervalProvider.overrideWithValue(std::chrono::milliseconds(300)),
        });
        QList<UpdateStatus> published;
        const auto subscription = container.listen(updateStatusProvider,
            [&published](const kit::AsyncValue<UpdateStatus> &, const kit::AsyncValue<UpdateStatus> &next) {
                // States without a value are passed over, so the list holds results only.
                if (next.hasValue()) {
                    published << next.value();
                }
            });
        QTRY_VERIFY(!published.isEmpty());
        QCOMPARE(published[0].release, std::nullopt);
        // One published result goes with one request; the next check waits for the interval.
        QCOMPARE(m_standIn->requestsTo("/desktop/latest.json").size(), 1);
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(published[1].release->version, QStringLiteral("1.0.52"));
        const auto requests = m_standIn->requestsTo("/desktop/latest.json");
        // Not an exact count, because a third check may already have started by now.
        QVERIFY(requests.size() >= 2);
        container.dispose();
        const auto after = m_standIn->requestCount();
        // The wait is longer than the 300 ms interval, so a cycle that was still alive would send
        // a request within it.
        QTest::qWait(400);
        QCOMPARE(m_standIn->requestCount(), after); // the cycle ends with the container
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
