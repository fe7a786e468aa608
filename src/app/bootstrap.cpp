#include "bootstrap.h"

#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "app/tervanis_application.h"
#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_provider.h"
#include "core/storage/app_secure_store.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_mode_provider.h"
#include "core/window/window_prefs_store.h"
#include "data/heap_release.h"
#include "kit/async/fire_and_forget.h"
#include "kit/desktop/portal_global_hotkeys.h"
#include "kit/desktop/single_instance.h"
#include "kit/desktop/web_fonts.h"
#include "services/media/media_player_library.h"
#include "services/notifications/desktop_notifier.h"
#include "services/observability/crash_reporter.h"
#include "services/observability/error_reporter.h"
#include "services/platform/desktop_platform_service.h"
#include "services/session/auth_controller.h"
#include "services/session/session_store.h"
#include "services/telemetry/telemetry_service.h"
#include "services/telephony/audio/audio_device_prefs_store.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/audio/ringtone_stores.h"
#include "services/telephony/lifecycle/call_resilience.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace tervanis {

namespace {

const QString kQuitAfterFirstFrame = QStringLiteral("--quit-after-first-frame");
const QString kProfile = QStringLiteral("--profile");

QString residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return QString::fromLatin1(line.mid(6).trimmed().split(' ').value(0));
        }
    }
    return QStringLiteral("?");
}

// How many shared libraries the process has mapped (start-up cost is mostly the loader's).
int mappedLibraryCount()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) >= 0) {
            libraries.insert(line.mid(slash));
        }
    }
    return int(libraries.size());
}

// Holds the service for the length of the check-in.
QCoro::Task<> checkIn(std::shared_ptr<TelemetryService> telemetry)
{
    co_await telemetry->reportSession();
}

// What start-up builds and keeps for the whole run. Members are destroyed window first, then the container
// (disposing every service), then the platform service the container handed out, while the application object
// still exists.
class Startup
{
public:
    explicit Startup(StartupOptions options) : m_options(std::move(options)) { }

    ~Startup()
    {
        m_window.reset();
        m_scope.reset();
        if (m_container) {
            m_container->dispose();
        }
        m_container.reset();
        m_platform.reset();
    }

    // Set when start-up ended the run before the event loop: the exit code to return.
    std::optional<int> earlyExit() const { return m_earlyExit; }
    bool failed() const { return m_failed; }

    QCoro::Task<> run()
    {
        try {
            co_await steps();
        } catch (...) {
            // The root view is not run; without a window the process has nothing left to do.
            CrashReporter::logException(QStringLiteral("zone"), std::current_exception());
            m_failed = true;
            finish(1);
        }
    }

private:
    // Ends the run, whether the event loop is already running or not yet.
    void finish(int code)
    {
        m_earlyExit = code;
        QCoreApplication::exit(code);
    }

    QCoro::Task<> steps()
    {
        // A second start (a call link opened while we run) hands its links to the running instance and ends
        // before any window appears.
        if (!m_options.quitAfterFirstFrame) {
            // One instance per profile: a second profile runs beside the first instead of handing over to it.
            m_instance = std::make_unique<kit::SingleInstance>(AppEnv::profiled(QStringLiteral("tervanis")));
            const QStringList links = m_options.links;
            const kit::SingleInstance::Role role = co_await m_instance->start(links);
            if (role == kit::SingleInstance::Role::secondary) {
                finish(0);
                co_return;
            }
        }

        // Window manager: the window exists from here on, borderless with our own caption and buttons.
        m_window = std::make_unique<MainWindow>();

        // Toasts.
        co_await DesktopNotifier::instance().init(m_window.get());

        // Global hotkeys, then the platform service, which shows the window; the very map loaded here is the
        // one applied and the one the root view starts with.
        const ShortcutMap shortcuts = co_await ShortcutPrefsStore().load();
        PlatformServiceOptions platformOptions;
        platformOptions.startArguments = m_options.links;
        platformOptions.singleInstance = m_instance.get();
        // The desktop is asked for its hotkeys facility once the first page is up: binding the keys (round trips to
        // the display server, or the portal's session) is nothing that page waits for. What is registered before is
        // kept and bound then, and the platform service's answer waits for it.
        auto *hotkeys = new kit::SessionGlobalHotkeys(
            QDBusConnection::sessionBus(), nullptr, kit::SessionGlobalHotkeys::Probe::onRequest);
        platformOptions.hotkeys = hotkeys;
        m_platform = createPlatformService(m_window.get(), std::move(platformOptions));
        co_await m_platform->init();

        // Preferences the first frame needs, one after another; each yields its default on any error.
        const StartupPreferences preferences = co_await loadStartupPreferences(shortcuts);
        // The stored hotkeys once the language is known: the desktop shows their descriptions in it.
        AppLocalizations::setLocale(preferences.locale);
        m_platform->applyShortcuts(shortcuts);

        m_container = std::make_unique<kit::ProviderContainer>(startupOverrides(m_platform.get(), preferences));
        m_scope = std::make_unique<kit::ProviderScope>(*m_container);

        // The frame as it stands is measured before anything else reacts to it; a window started minimised is
        // measured when its first page is up.
        if (m_options.quitAfterFirstFrame) {
            QObject::connect(m_window.get(), &MainWindow::firstPageUp, [] {
                std::printf("first-frame rss-kb=%s libs=%d\n", qPrintable(residentKilobytes()), mappedLibraryCount());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // By the first page every start-up read has been made: what was fetched ahead and not read goes. Painted or
        // not: a window started minimised or hidden to the tray still needs its hotkeys and connectivity.
        QObject::connect(m_window.get(), &MainWindow::firstPageUp, m_window.get(),
            [window = m_window.get(), hotkeys = QPointer<kit::SessionGlobalHotkeys>(hotkeys)] {
                dropAppSecureStoreReadAhead();
                // Connectivity's backend and the global hotkeys, after the first page rather than before it.
                window->rootView()->callResilience()->startConnectivity();
                if (hotkeys) {
                    hotkeys->probe();
                }
            });
        m_window->setRootView(new TervanisApp);
    }

    StartupOptions m_options;
    bool m_failed = false;
    std::optional<int> m_earlyExit;
    std::unique_ptr<kit::SingleInstance> m_instance;
    std::unique_ptr<DesktopPlatformService> m_platform;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

QStringList startupSecureStoreKeys()
{
    const auto keys = {ShortcutPrefsStore::key, WindowPrefsStore::startMinimizedKey, ThemePrefsStore::key,
        RingtonePrefsStore::outputKey, RingtonePrefsStore::labelKey, AudioDevicePrefsStore::inputKey,
        AudioDevicePrefsStore::outputKey, RingtoneMediaStore::fileKey, RingtoneMediaStore::volumeKey,
        RingtoneMediaStore::assetKey, AudioLevelsStore::key, NotificationPrefsStore::key, LocalePrefsStore::key,
        SecureSessionStore::kSessionKey, SecureSessionStore::kEmailKey};
    QStringList list;
    for (const char *key : keys) {
        list.append(QString::fromLatin1(key));
    }
    return list;
}

StartupOptions parseStartupOptions(const QStringList &arguments)
{
    StartupOptions options;
    bool profileGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kQuitAfterFirstFrame) {
            options.quitAfterFirstFrame = true;
        } else if (argument == kProfile || argument.startsWith(kProfile + QLatin1Char('='))) {
            if (argument == kProfile) {
                options.profile = i + 1 < arguments.size() ? arguments.at(++i) : QString();
            } else {
                options.profile = argument.mid(kProfile.size() + 1);
            }
            profileGiven = true;
        } else if (!argument.startsWith(QLatin1String("--"))) {
            options.links.append(argument);
        }
    }
    if (profileGiven && !AppEnv::isProfileName(options.profile)) {
        options.error
            = QStringLiteral("tervanis: --profile takes a name of 1 to 32 letters, digits, '-' or '_' (got \"%1\")")
                  .arg(options.profile);
        options.profile.clear();
    }
    return options;
}

QCoro::Task<StartupPreferences> loadStartupPreferences(ShortcutMap shortcuts)
{
    StartupPreferences preferences;
    preferences.shortcuts = std::move(shortcuts);
    preferences.themeMode = co_await ThemePrefsStore().load();
    const RingtonePrefsStore ringtonePrefs;
    preferences.ringtoneOutput = co_await ringtonePrefs.load();
    preferences.ringtoneOutputLabel = co_await ringtonePrefs.loadLabel();
    const AudioDevicePrefsStore devicePrefs;
    preferences.audioInput = co_await devicePrefs.loadInput();
    preferences.audioOutput = co_await devicePrefs.loadOutput();
    const RingtoneMediaStore ringtoneMedia;
    preferences.ringtoneFile = co_await ringtoneMedia.loadFile();
    preferences.ringtoneVolume = co_await ringtoneMedia.loadVolume();
    preferences.ringtoneAsset = co_await ringtoneMedia.loadAsset();
    preferences.audioLevels = co_await AudioLevelsStore().load();
    preferences.notifications = co_await NotificationPrefsStore().load();
    preferences.locale = co_await LocalePrefsStore().load();
    co_return preferences;
}

std::vector<kit::Override> startupOverrides(PlatformService *platform, const StartupPreferences &preferences)
{
    const ShortcutMap shortcuts = preferences.shortcuts;
    const NotificationPrefs notifications = preferences.notifications;
    const AudioLevels levels = preferences.audioLevels;
    return {
        platformServiceProvider.overrideWithValue(platform),
        themeModeProvider.overrideWithValue(preferences.themeMode),
        ringtoneOutputProvider.overrideWithValue(preferences.ringtoneOutput),
        ringtoneOutputLabelProvider.overrideWithValue(preferences.ringtoneOutputLabel),
        selectedInputProvider.overrideWithValue(preferences.audioInput),
        selectedOutputProvider.overrideWithValue(preferences.audioOutput),
        localeProvider.overrideWithValue(preferences.locale),
        ringtoneFileProvider.overrideWithValue(preferences.ringtoneFile),
        ringtoneAssetProvider.overrideWithValue(preferences.ringtoneAsset),
        ringtoneVolumeProvider.overrideWithValue(preferences.ringtoneVolume),
        audioLevelsProvider.overrideWith([levels] { return std::make_unique<AudioLevelsController>(levels); }),
        shortcutsProvider.overrideWith([shortcuts] { return std::make_unique<ShortcutsController>(shortcuts); }),
        notificationPrefsProvider.overrideWith(
            [notifications] { return std::make_unique<NotificationPrefsController>(notifications); }),
        kit::Override(authHooksProvider,
            [](kit::ProviderContainer &container) {
                return std::make_unique<kit::Provider<AuthHooks>::ElementType>(
                    container, authHooksProvider, [](kit::Ref &ref) { return appAuthHooks(ref.container()); });
            }),
    };
}

AuthHooks appAuthHooks(kit::ProviderContainer &container)
{
    AuthHooks hooks;
    hooks.identifyUser = [](const std::optional<QString> &extension, const QString &tenantId, const QString &userId) {
        sentryIdentify(extension.value_or(QString()), tenantId, userId);
    };
    hooks.clearUser = [] { sentryClearUser(); };
    // The hooks live in the container's own authentication controller, so the container outlives every call.
    kit::ProviderContainer *owner = &container;
    hooks.reportSession = [owner] { kit::fireAndForget(checkIn(owner->read(telemetryServiceProvider))); };
    // Right after each registration of the extension, so the saved gains reach the engine at every sign-in.
    hooks.reapplyAudioLevels = [owner] { owner->notifier(audioLevelsProvider).reapply(); };
    return hooks;
}

int bootstrap(int &argc, char **argv)
{
    int exitCode = 1;
    CrashReporter::runGuarded([&] {
        tuneHeapForLargeLists();
        // Before the toolkit reads the system's fonts: the icon font's package also installs a compressed web
        // copy that would otherwise be the one drawn, and unpacked, on every start.
        kit::excludeWebFonts();
        // Window toolkit.
        TervanisApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tervanis"));
        QApplication::setApplicationVersion(AppEnv::settings().version);
        // The command line before anything is stored or read: the profile names the credential store's entries,
        // the data folder and the crash log.
        const StartupOptions options = parseStartupOptions(QApplication::arguments());
        if (!options.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(options.error));
            exitCode = 2;
            return;
        }
        AppEnv::setProfile(options.profile);
        // The secure store answers start-up's reads from one batch, fetched while the fonts are read and the
        // window is made.
        readAheadAppSecureStore(startupSecureStoreKeys());
        registerAppFonts();

        CrashReporter::install();

        // After the application object: creating it resets LC_NUMERIC, which the player needs as "C".
        initMediaPlayerLibrary();
        struct MediaShutdown
        {
            ~MediaShutdown() { shutdownMediaPlayerLibrary(); }
        } mediaShutdown;

        Startup startup(options);
        [[maybe_unused]] QCoro::Task<> running = startup.run();
        if (startup.earlyExit()) {
            exitCode = *startup.earlyExit();
            return;
        }
        exitCode = QApplication::exec();
        if (startup.failed()) {
            exitCode = 1;
        }
    });
    return exitCode;
}

} // namespace tervanis
