#include <QTest>

#include "app/bootstrap.h"
#include "app/tervanis_app.h"
#include "app/tervanis_application.h"
#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_provider.h"
#include "core/network/api_client.h"
#include "core/network/http_error_mapping.h"
#include "core/storage/app_secure_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_mode_provider.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/securestore/read_ahead_secure_store.h"
#include "core/window/window_prefs_store.h"
#include "services/session/session_store.h"
#include "services/observability/crash_reporter.h"
#include "services/observability/error_reporter.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/audio_levels.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/lifecycle/call_resilience.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/container_settle.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QJsonObject>
#include <QTemporaryDir>

using namespace tervanis;
using tervanis::testsupport::disposeAndSettle;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

const QString kAgentEmail = QStringLiteral("agente@demo.tervanis.test");
const QString kSupervisorEmail = QStringLiteral("supervisor@demo.tervanis.test");
const QString kPassword = QStringLiteral("Demo-1234");
const QString kCheckInPath = QStringLiteral("/api/v1/telemetry/checkin");
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");
const QString kReportsPath = QStringLiteral("/error-reports");

// Start-up's overrides only hand the service around; nothing here calls it.
class IdlePlatformService : public PlatformService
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

// Gives a task without a result a value, so waitForTask can report on it like the others. If the
// awaited task throws, co_return is not reached and the exception travels on to the caller, where
// the tests read it as the outcome's error.
QCoro::Task<bool> completes(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Remembers the gains and devices the engine was given.
class AudioRecordingEngine : public FakeTelephonyEngine
{
public:
    // One list shared by the three overrides, in the order of the calls, so a test can check the
    // sequence as well as how often each call came.
    QStringList audioCalls;
    void selectInputDevice(std::optional<QString> id, std::optional<QString>) override
    {
        audioCalls << QStringLiteral("input ") + id.value_or(QStringLiteral("-"));
    }
    void selectOutputDevice(std::optional<QString> id, std::optional<QString>) override
    {
        audioCalls << QStringLiteral("output ") + id.value_or(QStringLiteral("-"));
    }
    void setAudioLevels(std::optional<double> mic, std::optional<double> speaker) override
    {
        // A gain that was not given is written as -1, so it cannot be mistaken for a gain of 0: a
        // mic of 0.5 with no speaker gives "levels 0.5,-1".
        audioCalls << QStringLiteral("levels %1,%2").arg(mic.value_or(-1)).arg(speaker.value_or(-1));
    }
};

// Starts from the default map and sets just the answer key, to Ctrl+Shift+T. A load that fell back
// to the defaults therefore encodes differently and fails the comparison.
ShortcutMap customShortcuts()
{
    ShortcutMap map = defaultShortcuts();
    map.insert(AppShortcutAction::answer,
        ShortcutBinding(0x00070017, {QStringLiteral("control"), QStringLiteral("shift")}, QStringLiteral("T")));
    return map;
}

} // namespace

using StoredEntries = QHash<QString, QString>;
using StoreFailure = std::optional<kit::SecureStoreFailure::Kind>;
// Lets the optional failure kind travel through a QVariant as a test data column. The hash of
// strings needs no such line, since Qt registers its own containers of known types.
Q_DECLARE_METATYPE(StoreFailure)

// Start-up's preference loads and overrides, and the root view's reactions: who is signed in, the desktop's
// brightness, the language. Sign-in runs against the stand-in over real HTTP.
class TestStartupWiring : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Lives from init to cleanup, so each test and each data row counts requests from zero.
    // Indexes such as at(0) rely on that.
    std::unique_ptr<PlatformStandIn> m_standIn;
    // Shared with the application through setAppSecureStore. The test keeps its own pointer so it
    // can plant entries, read what was saved and switch failures on and off behind the
    // application's back.
    std::shared_ptr<kit::MemorySecureStore> m_store;
    std::shared_ptr<FakeTelephonyEngine> m_engine;
    // The overrides receive its address, not a copy, so it has to outlive the containers. Being a
    // member of the test object, it does.
    IdlePlatformService m_platform;

    // Builds a container as start-up does, then adds the fake engine on top. It uses the m_engine
    // of the current test, and preferences left out mean default-built ones, whatever the store
    // holds.
    std::unique_ptr<kit::ProviderContainer> appContainer(const StartupPreferences &preferences = {})
    {
        std::vector<kit::Override> overrides = startupOverrides(&m_platform, preferences);
        overrides.push_back(telephonyEngineProvider.overrideWithValue(m_engine));
        return std::make_unique<kit::ProviderContainer>(std::move(overrides));
    }

    static AuthController &auth(kit::ProviderContainer &container)
    {
        return container.notifier(authControllerProvider);
    }

    // Logs in over HTTP and checks both that the call raised no error and that the controller
    // ended up Authenticated. A failed QVERIFY in here returns from this helper alone: the failure
    // is recorded, but the calling test carries on with its next line.
    static void signIn(kit::ProviderContainer &container, const QString &email, bool remember = false)
    {
        const auto outcome = waitForTask(completes(auth(container).login(email, kPassword, remember)));
        QVERIFY(!outcome.error);
        QVERIFY(container.read(authControllerProvider).is<Authenticated>());
    }

    static void signOut(kit::ProviderContainer &container)
    {
        const auto outcome = waitForTask(completes(auth(container).logout()));
        QVERIFY(!outcome.error);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set once for the whole run, so whatever is kept under this directory lasts from one test
        // to the next, unlike the secure store, which init replaces.
        qputenv("APPDATA", m_home.path().toUtf8());
    }

    void init()
    {
        CrashReporter::resetForTests();
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        // Works on a copy of the current settings and changes three fields, so the remaining ones
        // keep their values. cleanup undoes the override.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.errorReportUrl = m_standIn->baseUrl().toString() + kReportsPath;
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_store = std::make_shared<kit::MemorySecureStore>();
        // Also replaces the read-ahead wrapper that startupReadsAreAnsweredByOneBatch installs, so
        // that wrapper does not leak into the tests after it.
        setAppSecureStore(m_store);
        m_engine = std::make_shared<FakeTelephonyEngine>();
        // The error reporter's user is shared by the whole process. Without this, a report could
        // carry the user of an earlier test.
        sentryClearUser();
    }

    // Runs after failed tests too, so a test that stopped halfway while signed in leaves neither
    // its user nor its settings to the next one.
    void cleanup()
    {
        sentryClearUser();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    // Each row gives what the store holds, how it fails if it does, and the values expected in the
    // container. The expected values are kept as numbers and text, so a mismatch prints readably.
    void overridesCarryTheLoadedPreferences_data()
    {
        QTest::addColumn<StoredEntries>("stored");
        QTest::addColumn<StoreFailure>("failure");
        QTest::addColumn<int>("themeMode");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notifications");
        QTest::addColumn<QString>("shortcuts");

        const QString defaultNotifications = NotificationPrefs {}.toText();
        const QString defaultKeys = encodeShortcuts(defaultShortcuts());
        QTest::newRow("nothing stored: every default")
            << StoredEntries {} << StoreFailure {} << int(AppThemeMode::system) << "es" << defaultNotifications
            << defaultKeys;
        // The store does hold "dark" and "en" here. Defaults in the result show that the failure
        // was noticed, not that there was nothing to find.
        QTest::newRow("store unavailable: every default")
            << StoredEntries {{"tervanis.theme.mode", "dark"}, {"tervanis.locale", "en"}}
            << StoreFailure(kit::SecureStoreFailure::Kind::unavailable) << int(AppThemeMode::system) << "es"
            << defaultNotifications << defaultKeys;
        // "Dark" and "EN" differ from the accepted "dark" and "en" in case alone, so this row also
        // pins down that matching is case-sensitive.
        QTest::newRow("unreadable values: every default")
            << StoredEntries {{"tervanis.theme.mode", "Dark"}, {"tervanis.locale", "EN"},
                   {"tervanis.notifications", "garbage"}, {"tervanis.shortcuts", ";;=|"}}
            << StoreFailure {} << int(AppThemeMode::system) << "es" << defaultNotifications << defaultKeys;
        const QString someOff = QStringLiteral("incomingCall:0,newMessage:1,sound:0,preview:1");
        QTest::newRow("stored values") << StoredEntries {{"tervanis.theme.mode", "dark"}, {"tervanis.locale", "en"},
            {"tervanis.notifications", someOff}, {"tervanis.shortcuts", encodeShortcuts(customShortcuts())}}
                                       << StoreFailure {} << int(AppThemeMode::dark) << "en" << someOff
                                       << encodeShortcuts(customShortcuts());
        QTest::newRow("light theme") << StoredEntries {{"tervanis.theme.mode", "light"}} << StoreFailure {}
                                     << int(AppThemeMode::light) << "es" << defaultNotifications << defaultKeys;
    }
    void overridesCarryTheLoadedPreferences()
    {
        QFETCH(StoredEntries, stored);
        QFETCH(StoreFailure, failure);
        QFETCH(int, themeMode);
        QFETCH(QString, language);
        QFETCH(QString, notifications);
        QFETCH(QString, shortcuts);

        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            m_store->setEntry(it.key(), it.value());
        }
        // Set after the entries are planted, so the rows with a failure have stored values that
        // the loads cannot reach.
        m_store->setFailure(failure);

        // The shortcut map is loaded before the platform service; the same map goes into the overrides.
        const auto keys = waitForTask(ShortcutPrefsStore().load());
        // Holds for the unavailable store as well: a load that cannot read gives the default
        // instead of passing the error on, so start-up can go ahead.
        QVERIFY(!keys.error);
        const auto loaded = waitForTask(loadStartupPreferences(*keys.value));
        QVERIFY(!loaded.error);
        // With the failure lifted, a provider that read the store by itself would now find "dark"
        // in the unavailable row. The defaults expected below show that the container carries the
        // values loaded earlier.
        m_store->setFailure(std::nullopt);

        const auto container = appContainer(*loaded.value);
        // QCOMPARE wants the same type on both sides, and the provider hands out the base class
        // pointer.
        QCOMPARE(container->read(platformServiceProvider), static_cast<PlatformService *>(&m_platform));
        QCOMPARE(int(container->read(themeModeProvider)), themeMode);
        QCOMPARE(QLocale::languageToCode(container->read(localeProvider).language()), language);
        QCOMPARE(container->read(notificationPrefsProvider).toText(), notifications);
        QCOMPARE(encodeShortcuts(container->read(shortcutsProvider)), shortcuts);
        disposeAndSettle(*container);
    }

    // Every read start-up and the sign-in page make is answered from the one batch fetched ahead: with the store
    // failing after it, each still yields its stored value rather than its default.
    void startupReadsAreAnsweredByOneBatch()
    {
        const StoredEntries stored {{"tervanis.theme.mode", "dark"}, {"tervanis.locale", "en"},
            {"tervanis.shortcuts", encodeShortcuts(customShortcuts())}, {"tervanis.window.startMinimized", "true"},
            {"tervanis.audio.input", "mic_usb"}, {"tervanis.audio.output", "2"}, {"tervanis.ringtone.output", "usb"},
            {"tervanis.ringtone.output.label", "USB"}, {"tervanis.ringtone.volume", "0.3"},
            {"tervanis.ringtone.asset", "sounds/Ringtone.mp3"}, {"tervanis.audio.levels", "0.5,1.75"},
            {"tervanis.notifications", "incomingCall:0,newMessage:1,sound:0,preview:1"},
            {"tervanis.email", "agente@demo.tervanis.test"}};
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            m_store->setEntry(it.key(), it.value());
        }
        setAppSecureStore(std::make_shared<kit::ReadAheadSecureStore>(m_store));
        // The order of these steps is the point of the test: entries first, then the batch, then
        // the failure. A key missing from the start-up list would be read from the failing store
        // below and come back as its default.
        readAheadAppSecureStore(startupSecureStoreKeys());
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);

        const auto keys = waitForTask(ShortcutPrefsStore().load());
        QVERIFY(!keys.error);
        QCOMPARE(encodeShortcuts(*keys.value), encodeShortcuts(customShortcuts()));
        // The start-minimised choice has its own loader and is not taken from StartupPreferences,
        // so it is checked separately.
        const auto minimized = waitForTask(WindowPrefsStore().loadStartMinimized());
        QVERIFY(!minimized.error && *minimized.value);
        const auto loaded = waitForTask(loadStartupPreferences(*keys.value));
        QVERIFY(!loaded.error);
        const StartupPreferences &preferences = *loaded.value;
        QCOMPARE(int(preferences.themeMode), int(AppThemeMode::dark));
        QCOMPARE(QLocale::languageToCode(preferences.locale.language()), QStringLiteral("en"));
        QCOMPARE(preferences.audioInput, std::optional<QString>(QStringLiteral("mic_usb")));
        QCOMPARE(preferences.audioOutput, std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(preferences.ringtoneOutput, std::optional<QString>(QStringLiteral("usb")));
        QCOMPARE(preferences.ringtoneOutputLabel, std::optional<QString>(QStringLiteral("USB")));
        QCOMPARE(preferences.ringtoneVolume, 0.3);
        QCOMPARE(preferences.ringtoneAsset, QStringLiteral("sounds/Ringtone.mp3"));
        QCOMPARE(preferences.audioLevels.mic, 0.5);
        // Compares the text form with the stored text, which covers the four switches at once, two
        // of them off.
        QCOMPARE(preferences.notifications.toText(), stored.value("tervanis.notifications"));
        const auto email = waitForTask(SecureSessionStore().loadEmail());
        QVERIFY(!email.error);
        QCOMPARE(*email.value, std::optional<QString>(QStringLiteral("agente@demo.tervanis.test")));
        // Handed out once: a second read goes to the (failing) store.
        const auto again = waitForTask(ThemePrefsStore().load());
        // The store still holds "dark", so getting system back shows that this load went past the
        // used-up batch and met the failure.
        QCOMPARE(int(*again.value), int(AppThemeMode::system));
        m_store->setFailure(std::nullopt);
    }

    void audioOverridesCarryTheStoredValues_data()
    {
        QTest::addColumn<StoredEntries>("stored");
        QTest::addColumn<QString>("expected");
        // The layout that the test below rebuilds from the providers: "-" marks an optional value
        // that is not set, and the output and its label are joined by a slash.
        const QString defaults = QStringLiteral("ring -/- in - out - file - asset sounds/ringtone.wav vol 1 levels 1,1");
        QTest::newRow("nothing stored") << StoredEntries {} << defaults;
        // The ringtone file has to be one that exists, hence a path into the source tree; the next
        // row shows a missing file being dropped. The output id contains a slash itself, so
        // "pulse/usb/USB" is the id "pulse/usb" followed by the label "USB".
        QTest::newRow("everything stored")
            << StoredEntries {{"tervanis.ringtone.output", "pulse/usb"}, {"tervanis.ringtone.output.label", "USB"},
                   {"tervanis.audio.input", "mic_usb"}, {"tervanis.audio.output", "2"},
                   {"tervanis.ringtone.file", tervanis::testsupport::sourcePath(QStringLiteral("assets/sounds/call.mp3"))},
                   {"tervanis.ringtone.asset", "sounds/Ringtone.mp3"}, {"tervanis.ringtone.volume", "0.3"},
                   {"tervanis.audio.levels", "0.5,1.75"}}
            << QStringLiteral("ring pulse/usb/USB in mic_usb out 2 file %1 asset sounds/Ringtone.mp3 vol 0.3 levels 0.5,1.75")
                   .arg(tervanis::testsupport::sourcePath(QStringLiteral("assets/sounds/call.mp3")));
        // Each value fails in its own way: a file that does not exist, an asset name that is not
        // accepted, a volume that is not a number, and one number where the levels are stored as a
        // pair. Each falls back by itself to its default.
        QTest::newRow("unusable values")
            << StoredEntries {{"tervanis.ringtone.file", "/nonexistent/ring.wav"}, {"tervanis.ringtone.asset", "x.mp3"},
                   {"tervanis.ringtone.volume", "loud"}, {"tervanis.audio.levels", "7"}}
            << defaults;
    }
    void audioOverridesCarryTheStoredValues()
    {
        QFETCH(StoredEntries, stored);
        QFETCH(QString, expected);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            m_store->setEntry(it.key(), it.value());
        }
        const auto loaded = waitForTask(loadStartupPreferences(defaultShortcuts()));
        QVERIFY(!loaded.error);
        const auto container = appContainer(*loaded.value);
        const AudioLevels levels = container->read(audioLevelsProvider);
        // The chained arg calls each fill the lowest number left, so volume, mic and speaker land
        // in %7, %8 and %9. Whole numbers print without decimals, which is why the defaults read
        // "vol 1 levels 1,1".
        const QString actual = QStringLiteral("ring %1/%2 in %3 out %4 file %5 asset %6 vol %7 levels %8,%9")
                                   .arg(container->read(ringtoneOutputProvider).value_or("-"),
                                       container->read(ringtoneOutputLabelProvider).value_or("-"),
                                       container->read(selectedInputProvider).value_or("-"),
                                       container->read(selectedOutputProvider).value_or("-"),
                                       container->read(ringtoneFileProvider).value_or("-"),
                                       container->read(ringtoneAssetProvider))
                                   .arg(container->read(ringtoneVolumeProvider))
                                   .arg(levels.mic)
                                   .arg(levels.speaker);
        QCOMPARE(actual, expected);
        // The ringtone service follows the seeded cells.
        const auto ringtone = container->read(ringtoneServiceProvider);
        QCOMPARE(ringtone->outputId(), container->read(ringtoneOutputProvider));
        QCOMPARE(ringtone->volume(), container->read(ringtoneVolumeProvider));
        // Changes the provider after the service was created, so the check that follows covers
        // live updates as well as the starting value.
        container->set(ringtoneVolumeProvider, 0.25);
        QCOMPARE(ringtone->volume(), 0.25);
        disposeAndSettle(*container);
    }

    // The root view applies the saved devices once the engine starts, and every sign-in that registers pushes the
    // saved gains.
    void savedDevicesAndGainsReachTheEngine()
    {
        m_store->setEntry(QStringLiteral("tervanis.audio.input"), QStringLiteral("mic_usb"));
        m_store->setEntry(QStringLiteral("tervanis.audio.levels"), QStringLiteral("0.5,1.5"));
        const auto loaded = waitForTask(loadStartupPreferences(defaultShortcuts()));
        QVERIFY(!loaded.error);
        // This test needs the recording engine in place of the plain fake from init, so it puts
        // its overrides together by hand instead of calling appContainer.
        auto engine = std::make_shared<AudioRecordingEngine>();
        std::vector<kit::Override> overrides = startupOverrides(&m_platform, *loaded.value);
        overrides.push_back(telephonyEngineProvider.overrideWithValue(engine));
        kit::ProviderContainer container(std::move(overrides));
        {
            // The inner block destroys the root view first and the scope next, both before the
            // container is disposed of below.
            kit::ProviderScope scope(container);
            TervanisApp root(nullptr, [](kit::ProviderContainer &) {});
            QVERIFY(root.callResilience());
            // The first window does not make the engine; the sign-in does, and the saved device follows it.
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            // Asks whether the engine provider exists without reading it, since a read could
            // create the very thing that must not be there yet.
            QVERIFY(!container.contains(telephonyEngineProvider));
            signIn(container, kAgentEmail);
            QTRY_COMPARE(engine->registrations.size(), 1);
            // Compares the whole list, so it fixes the order too: gains first, then the saved
            // input. No output device was stored, and so no output call may appear.
            QTRY_COMPARE(engine->audioCalls, (QStringList {"levels 0.5,1.5", "input mic_usb"}));
            signOut(container);
            signIn(container, kAgentEmail);
            QTRY_COMPARE(engine->registrations.size(), 2);
            // There is no wait here: the gains must already have been pushed by the time the
            // second registration is seen. The count for the input stays at 1 because the same
            // engine is still running and already has its device.
            QCOMPARE(engine->audioCalls.count(QStringLiteral("levels 0.5,1.5")), 2);
            QCOMPARE(engine->audioCalls.count(QStringLiteral("input mic_usb")), 1);
        }
        disposeAndSettle(container);
    }

    void themeAndLanguageSaveAndLoadBack()
    {
        QVERIFY(!waitForTask(completes(ThemePrefsStore().save(AppThemeMode::dark))).error);
        // The territory is left out on purpose of the comparison below: English as used in the
        // United Kingdom is stored as plain "en", so just the language survives the round trip.
        QVERIFY(
            !waitForTask(completes(LocalePrefsStore().save(QLocale(QLocale::English, QLocale::UnitedKingdom)))).error);
        QCOMPARE(m_store->entries().value("tervanis.theme.mode"), QStringLiteral("dark"));
        QCOMPARE(m_store->entries().value("tervanis.locale"), QStringLiteral("en"));
        QCOMPARE(*waitForTask(ThemePrefsStore().load()).value, AppThemeMode::dark);
        QCOMPARE(waitForTask(LocalePrefsStore().load()).value->language(), QLocale::English);

        // A save that cannot be stored tells its caller.
        m_store->setFailure(kit::SecureStoreFailure::Kind::accessDenied);
        // Saving differs from loading here: a failed load quietly gives the default, while a
        // failed save has to raise an error so that the caller can tell the user.
        QVERIFY(waitForTask(completes(ThemePrefsStore().save(AppThemeMode::light))).error);
        QVERIFY(waitForTask(completes(LocalePrefsStore().save(QLocale(QLocale::Spanish)))).error);
    }

    // The callback handed to the root view is counted. It should run when the user id changes: 0
    // at the start, 1 after the agent signs in, still 1 after a refresh, 2 after sign-out and 3
    // when the supervisor signs in.
    void userChangesClearTheCachesOnce()
    {
        int clears = 0;
        const auto container = appContainer();
        {
            kit::ProviderScope scope(*container);
            TervanisApp root(nullptr, [&clears](kit::ProviderContainer &) { ++clears; });
            QTRY_VERIFY(container->read(authControllerProvider).is<Unauthenticated>());
            QCOMPARE(clears, 0); // nothing stored: no user before, none after

            signIn(*container, kAgentEmail);
            QCOMPARE(clears, 1);

            // A refresh keeps the user id.
            QVERIFY(!waitForTask(completes(auth(*container).refreshTokens())).error);
            // Proves that the refresh really reached the server; otherwise an unchanged count of
            // clears would say nothing.
            QCOMPARE(m_standIn->requestsTo(kRefreshPath).size(), 1);
            QVERIFY(container->read(authControllerProvider).is<Authenticated>());
            QCOMPARE(clears, 1);

            signOut(*container);
            QCOMPARE(clears, 2);

            signIn(*container, kSupervisorEmail);
            QCOMPARE(clears, 3);
        }
        disposeAndSettle(*container);
    }

    // Stands for two runs of the program: the first container signs in and is disposed of, and the
    // second shares nothing with it but the store.
    void restoringAStoredSessionClearsOnce()
    {
        {
            const auto first = appContainer();
            // Asks to be remembered, which is what puts the session into the store for the second
            // container to find.
            signIn(*first, kAgentEmail, true);
            // Waits for the entry itself, since the session may be written after the login has
            // already finished.
            QTRY_VERIFY(m_store->entries().contains(QStringLiteral("tervanis.session")));
            disposeAndSettle(*first);
        }

        int clears = 0;
        const auto container = appContainer();
        {
            kit::ProviderScope scope(*container);
            TervanisApp root(nullptr, [&clears](kit::ProviderContainer &) { ++clears; });
            QTRY_VERIFY(container->read(authControllerProvider).is<Authenticated>());
            // No login is called on this container. Going from no user to the restored one counts
            // as a single change.
            QCOMPARE(clears, 1);
        }
        disposeAndSettle(*container);
    }

    void systemThemeFollowsTheDesktopWithoutRestart()
    {
        const auto container = appContainer();
        kit::ProviderScope scope(*container);
        {
            TervanisApp root(nullptr, [](kit::ProviderContainer &) {});
            // The tests emit this object's signal themselves, so the desktop's brightness can
            // change without a real desktop taking part.
            PlatformBrightness *desktop = root.platformBrightness();
            QVERIFY(desktop);

            Q_EMIT desktop->changed(AppBrightness::dark);
            QTRY_COMPARE(AppColors::mode(), AppBrightness::dark);
            Q_EMIT desktop->changed(AppBrightness::light);
            QTRY_COMPARE(AppColors::mode(), AppBrightness::light);

            // A fixed choice wins over the desktop.
            container->set(themeModeProvider, AppThemeMode::dark);
            QTRY_COMPARE(AppColors::mode(), AppBrightness::dark);
            container->set(themeModeProvider, AppThemeMode::light);
            Q_EMIT desktop->changed(AppBrightness::dark);
            QTRY_COMPARE(AppColors::mode(), AppBrightness::light);
            // Gives a late reaction to the desktop's dark signal a chance to run. The check before
            // it could pass simply because that reaction was still queued.
            QTest::qWait(0);
            QCOMPARE(AppColors::mode(), AppBrightness::light);

            // Back to the desktop's choice, which is dark now.
            container->set(themeModeProvider, AppThemeMode::system);
            // No new signal is sent here: the dark one that arrived while the fixed choice was in
            // force must have been remembered.
            QTRY_COMPARE(AppColors::mode(), AppBrightness::dark);
        }
        disposeAndSettle(*container);
    }

    void languageSwitchesLive()
    {
        StartupPreferences preferences;
        // Set directly in the preferences, so the starting language does not depend on the store
        // or on the machine's own locale.
        preferences.locale = QLocale(QLocale::English);
        const auto container = appContainer(preferences);
        kit::ProviderScope scope(*container);
        {
            TervanisApp root(nullptr, [](kit::ProviderContainer &) {});
            // Checked without waiting: the language has to be in place as soon as the root view is
            // built, before anything is painted.
            QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
            container->set(localeProvider, QLocale(QLocale::Spanish));
            QTRY_COMPARE(AppLocalizations::current().localeName(), QStringLiteral("es"));
            // A language the interface does not speak leaves the current one.
            container->set(localeProvider, QLocale(QLocale::Portuguese));
            // Lets queued reactions run first, so that an unchanged language means the new one was
            // turned down and not that it had yet to be handled.
            QTest::qWait(0);
            QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("es"));
        }
        disposeAndSettle(*container);
    }

    void unauthorizedAnswerAfterShutdownIsPassedOn()
    {
        // A signed-in request refused with 401 after the container (and its session) went at shutdown: the
        // refusal reaches the caller, with no refresh and no crash.
        m_standIn->on("GET", "/api/v1/late-refusal").status(401).json(QJsonObject {}).delay(std::chrono::seconds(1));
        auto container = appContainer();
        signIn(*container, kAgentEmail);
        // Keeps the client alive past the container, as a request still under way at shutdown
        // would.
        std::shared_ptr<kit::HttpClient> client = container->read(httpClientProvider);

        auto task = client->get("/late-refusal");
        QTRY_COMPARE(m_standIn->requestsTo(QStringLiteral("/api/v1/late-refusal")).size(), 1);
        container->dispose();
        container.reset();
        const auto outcome = waitForTask(std::move(task));
        QVERIFY(outcome.error);
        QCOMPARE(mapHttpError(outcome.error).kind(), FailureKind::unauthorized);
        // The session went with the container, so there is nothing left to refresh, and the 401
        // goes to the caller as it is.
        QCOMPARE(m_standIn->requestsTo(kRefreshPath).size(), 0);

        // What the sign-in started ends while the stand-in still answers.
        const std::weak_ptr<kit::HttpClient> left = client;
        client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(left.expired(), 15000);
        // Delivers the events still queued for this thread's objects now, so they do not run in
        // the middle of the next test.
        QCoreApplication::sendPostedEvents();
    }

    // No root view is built here, so the reporter and the check-ins must follow the sign-in state
    // without one.
    void signInAndOutReachTheErrorReporterAndTelemetry()
    {
        const auto container = appContainer();
        signIn(*container, kAgentEmail);

        // The first sign-in on this machine checks in as an install, later ones as a heartbeat.
        QTRY_COMPARE(m_standIn->requestsTo(kCheckInPath).size(), 1);
        QCOMPARE(m_standIn->requestsTo(kCheckInPath).at(0).json().toObject().value("event").toString(),
            QStringLiteral("install"));
        QVERIFY(m_standIn->requestsTo(kCheckInPath).at(0).header("Authorization").startsWith("Bearer "));

        sentryCapture(QStringLiteral("boom"), {}, QStringLiteral("zone"));
        // The report is sent in the background, so the test waits for it to arrive before reading
        // its content.
        QTRY_COMPARE(m_standIn->requestsTo(kReportsPath).size(), 1);
        const QJsonObject user = m_standIn->requestsTo(kReportsPath).at(0).json().toObject().value("user").toObject();
        QCOMPARE(user.value("id").toString(), QStringLiteral("usr-demo-agent"));
        QCOMPARE(user.value("data").toObject().value("ext").toString(), QStringLiteral("1001"));
        QCOMPARE(user.value("data").toObject().value("tenant").toString(), QStringLiteral("ten-demo"));

        // A refresh checks in nothing.
        QVERIFY(!waitForTask(completes(auth(*container).refreshTokens())).error);
        QCOMPARE(m_standIn->requestsTo(kCheckInPath).size(), 1);

        signOut(*container);
        sentryCapture(QStringLiteral("boom"), {}, QStringLiteral("zone"));
        QTRY_COMPARE(m_standIn->requestsTo(kReportsPath).size(), 2);
        // After sign-out the "user" key has to be absent altogether; an empty object would fail
        // this check.
        QVERIFY(!m_standIn->requestsTo(kReportsPath).at(1).json().toObject().contains("user"));

        signIn(*container, kSupervisorEmail);
        // Two check-ins in total means that neither the refresh nor the sign-out in between sent
        // one.
        QTRY_COMPARE(m_standIn->requestsTo(kCheckInPath).size(), 2);
        // A different user signs in here and still gets a heartbeat, so whether it is an install
        // does not depend on who signs in.
        QCOMPARE(m_standIn->requestsTo(kCheckInPath).at(1).json().toObject().value("event").toString(),
            QStringLiteral("heartbeat"));
        disposeAndSettle(*container);
    }
};

int main(int argc, char **argv)
{
    // Created before the test object and so destroyed after it, which keeps the application alive
    // for as long as the test's members exist.
    TervanisApplication app(argc, argv);
    TestStartupWiring test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup_wiring.moc"
