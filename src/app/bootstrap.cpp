#include "bootstrap.h"

#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "app/tervanis_application.h"
#include "core/env/app_env.h"
#include "core/theme/app_fonts.h"
#include "kit/reactive/reactive.h"
#include "services/media/media_player_library.h"
#include "services/observability/crash_reporter.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace tervanis {

namespace {

const QString kQuitAfterFirstFrame = QStringLiteral("--quit-after-first-frame");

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

// What start-up builds and keeps for the whole run. Members are destroyed window first, then the container
// (disposing every service), while the application object still exists.
class Startup
{
public:
    explicit Startup(StartupOptions options)
        : m_options(options)
    {
    }

    ~Startup()
    {
        m_window.reset();
        m_scope.reset();
        if (m_container) {
            m_container->dispose();
        }
    }

    bool failed() const { return m_failed; }

    QCoro::Task<> run()
    {
        try {
            co_await steps();
        } catch (...) {
            // The root view is not run; without a window the process has nothing left to do.
            CrashReporter::logException(QStringLiteral("zone"), std::current_exception());
            m_failed = true;
            QCoreApplication::exit(1);
        }
    }

private:
    QCoro::Task<> steps()
    {
        // Window manager: the window exists from here on, borderless with our own caption and buttons.
        m_window = std::make_unique<MainWindow>();

        // TODO(desktop-product): co_await DesktopNotifier::init().
        // TODO(desktop-product): const auto shortcuts = co_await ShortcutPrefsStore::load();
        // TODO(desktop-product): auto platform = createPlatformService(); co_await platform->init();
        //                        co_await platform->applyShortcuts(shortcuts);

        // Preferences the first frame needs, one after another; each yields its default on any error.
        // TODO(ui-base): const auto themeMode = co_await ThemePrefsStore::load();
        // TODO(telephony): ringtone output and label, audio input and output, ringtone file, volume and
        //                  asset, audio levels (RingtonePrefsStore, AudioDevicePrefsStore,
        //                  RingtoneMediaStore, AudioLevelsStore).
        // TODO(desktop-product): const auto notificationPrefs = co_await NotificationPrefsStore::load();
        // TODO(ui-base): const auto locale = co_await LocalePrefsStore::load();

        // TODO(merge): the overrides, in this order: platformServiceProvider (value), themeModeProvider,
        // ringtoneOutputProvider, ringtoneOutputLabelProvider, selectedInputProvider, selectedOutputProvider,
        // localeProvider, ringtoneFileProvider, ringtoneAssetProvider, ringtoneVolumeProvider (initial state),
        // audioLevelsProvider, shortcutsProvider, notificationPrefsProvider (notifier with initial state).
        m_container = std::make_unique<kit::ProviderContainer>();
        m_scope = std::make_unique<kit::ProviderScope>(*m_container);

        m_window->setRootView(new TervanisApp);
        if (m_options.quitAfterFirstFrame) {
            QObject::connect(m_window.get(), &MainWindow::firstFramePainted, [] {
                std::printf("first-frame rss-kb=%s\n", qPrintable(residentKilobytes()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // TODO(desktop-product): the platform service shows and focuses the window once it is ready (or
        // minimises it when the start-minimised preference is on); until then it is shown here.
        m_window->show();
        co_return;
    }

    StartupOptions m_options;
    bool m_failed = false;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

StartupOptions parseStartupOptions(const QStringList &arguments)
{
    StartupOptions options;
    options.quitAfterFirstFrame = arguments.contains(kQuitAfterFirstFrame);
    return options;
}

int bootstrap(int &argc, char **argv)
{
    int exitCode = 1;
    CrashReporter::runGuarded([&] {
        // Window toolkit.
        TervanisApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tervanis"));
        QApplication::setApplicationVersion(AppEnv::settings().version);
        registerAppFonts();
        const StartupOptions options = parseStartupOptions(QApplication::arguments());

        CrashReporter::install();

        // After the application object: creating it resets LC_NUMERIC, which the player needs as "C".
        initMediaPlayerLibrary();
        struct MediaShutdown
        {
            ~MediaShutdown() { shutdownMediaPlayerLibrary(); }
        } mediaShutdown;

        Startup startup(options);
        [[maybe_unused]] QCoro::Task<> running = startup.run();
        if (startup.failed()) {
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
