#pragma once

#include "core/shortcuts/shortcut_binding.h"
#include "kit/desktop/sleep_inhibitor.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kit {
class GlobalHotkeys;
class SingleInstance;
class Tray;
} // namespace kit

namespace tervanis {

// What the tray menu and the hotkeys ask of the call layer.
enum class PlatformAction { answer, hangup, toggleMute };

// The number a call link asks to dial: "tel"/"callto" (percent-decoded), "sip" (user part), "tervanis"
// (number parameter, last path segment or host); none for other schemes or a blank number.
std::optional<QString> numberFromUri(const QString &uri);

// The application's gate to the desktop: window start and close, tray, call links, start at login, keeping the
// machine awake, system-wide hotkeys. It turns tray clicks and hotkeys into actions and links into numbers; it
// does not act on calls itself. Both signals are delivered queued: only listeners present then receive them.
class PlatformService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> bringToFront() = 0;
    virtual void setPresence(const QString &status) = 0;
    // Replaces every registered hotkey; the result holds the actions the system refused.
    virtual QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &map) = 0;
    // The actions the desktop refused in the end for the last applyShortcuts: where it binds later (its
    // global-shortcuts portal, which may first ask the user), once it has answered; otherwise at once. None when
    // the desktop has not answered within the service's limit.
    virtual QCoro::Task<std::optional<QSet<AppShortcutAction>>> shortcutsAnswer()
    {
        co_return QSet<AppShortcutAction>();
    }
    // False where the desktop offers no system-wide hotkeys at all (neither its portal nor X11 key grabs).
    virtual bool globalShortcutsSupported() const { return true; }
    virtual void setLaunchAtStartup(bool on) = 0;
    virtual bool isLaunchAtStartupEnabled() const = 0;
    virtual void setPreventSleep(bool on) = 0;

signals:
    void actions(tervanis::PlatformAction action);
    void dialRequests(const QString &number);
};

// What the desktop service runs on; every member left empty gets the real facility.
struct PlatformServiceOptions
{
    kit::Tray *tray = nullptr;
    kit::GlobalHotkeys *hotkeys = nullptr;
    std::unique_ptr<kit::SleepInhibitBackend> sleepBackend;
    // Links handed to this process at start (its arguments after the program name) and later ones from
    // other processes through the single-instance hand-off.
    QStringList startArguments;
    kit::SingleInstance *singleInstance = nullptr;
    // Ends the application once the window is gone (QCoreApplication::quit by default).
    std::function<void()> quit;
    // How long shortcutsAnswer() waits for the desktop: long enough for a user to answer its portal's question.
    std::chrono::milliseconds shortcutsAnswerLimit {std::chrono::seconds(60)};
};

class DesktopPlatformService;

// The service for the main window; start-up awaits init(), then applies the stored hotkeys.
std::unique_ptr<DesktopPlatformService> createPlatformService(QWidget *mainWindow, PlatformServiceOptions options = {});

// Overridden by start-up with the initialised service.
extern const kit::Provider<PlatformService *> platformServiceProvider;

} // namespace tervanis

Q_DECLARE_METATYPE(tervanis::PlatformAction)
