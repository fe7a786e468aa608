#pragma once

#include "core/shortcuts/shortcut_binding.h"
#include "core/theme/theme_prefs_store.h"
#include "kit/reactive/reactive.h"
#include "services/notifications/notification_prefs.h"
#include "services/telephony/audio/audio_levels.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QStringList>

#include <optional>

#include <vector>

namespace tervanis {

class PlatformService;
struct AuthHooks;

struct StartupOptions
{
    // Print "first-frame rss-kb=<resident memory>" once the window has been painted (started minimised: once its
    // first page is up), then quit (tests and the start-up benchmark). Such a run stands alone: it never hands over
    // to, or waits for, a running instance.
    bool quitAfterFirstFrame = false;
    // Links given on the command line (tel:, callto:, sip:, tervanis:), for the platform service.
    QStringList links;
    // "--profile <name>" or "--profile=<name>": a second program beside the usual one (AppEnv::profile).
    QString profile;
    // Set when the command line cannot be used: what to tell the user; the program does not start.
    QString error;
};

StartupOptions parseStartupOptions(const QStringList &arguments);

// The values the first frame needs, loaded before the root view runs; each is its store's default when
// nothing usable is stored.
struct StartupPreferences
{
    ShortcutMap shortcuts = defaultShortcuts();
    AppThemeMode themeMode = AppThemeMode::system;
    std::optional<QString> ringtoneOutput;
    std::optional<QString> ringtoneOutputLabel;
    std::optional<QString> audioInput;
    std::optional<QString> audioOutput;
    std::optional<QString> ringtoneFile;
    double ringtoneVolume = 1.0;
    QString ringtoneAsset = QStringLiteral("sounds/ringtone.wav");
    AudioLevels audioLevels;
    NotificationPrefs notifications;
    QLocale locale = QLocale(QLocale::Spanish);
};

// Every key start-up and the first screen read from the secure store: the preferences, the window's start
// minimised, the stored session and the remembered e-mail.
QStringList startupSecureStoreKeys();

// The preference loads, one after another; the shortcut map is the one already given to the platform service.
QCoro::Task<StartupPreferences> loadStartupPreferences(ShortcutMap shortcuts);

// The overrides the root view runs with, in their fixed order: the platform service, then the loaded values,
// then the running application's sign-in hooks.
std::vector<kit::Override> startupOverrides(PlatformService *platform, const StartupPreferences &preferences);

// What a sign-in and a sign-out do outside the session: the error reporter's user and the telemetry check-in.
AuthHooks appAuthHooks(kit::ProviderContainer &container);

// The start-up body, inside the guarded zone: creates the application object, the crash log's hooks, the
// media player, the window, toasts, the platform service with its hotkeys, loads the preferences, and runs
// the root view until the application quits. Returns the exit code; 1 when start-up failed (the failure is in
// the crash log under "zone").
int bootstrap(int &argc, char **argv);

} // namespace tervanis
