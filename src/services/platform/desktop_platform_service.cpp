/*
 * Connects the main window, tray, global hotkeys, call links, autostart and sleep lock to the
 * service's signals. The constructor prepares hotkeys and the sleep inhibitor; init then shows the
 * window, takes over its close event and sets up links, tray and shortcuts, in that order. Hotkeys
 * and tray entries end in the actions signal, links in dialRequests, both emitted from the event
 * loop. A close request goes through eventFilter to onWindowClose, which hides the window or calls
 * quitApplication. m_preventClose decides whether a close is intercepted at all.
 */
#include "services/platform/desktop_platform_service.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/window/window_prefs_store.h"
#include "kit/async/owned_sleep.h"
#include "kit/desktop/autostart_entry.h"
#include "kit/desktop/global_hotkeys.h"
#include "kit/desktop/single_instance.h"
#include "kit/desktop/sleep_inhibitor.h"
#include "kit/desktop/system_tray.h"
#include "services/notifications/desktop_notifier.h"
#include "services/observability/crash_reporter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QIcon>
#include <QUuid>
#include <QWidget>
#include <QWindow>

namespace tervanis {

// Its existence is the request to stay awake: setPreventSleep creates it, and resetting
// m_sleepLock destroys it with the lock inside.
struct DesktopPlatformService::SleepLock
{
    kit::SleepInhibitor::Lock lock;
};

namespace {

// Mute leaves the switch for the final return. Without a default case, compilers can warn when a
// new action has no case here.
PlatformAction actionFor(AppShortcutAction action)
{
    switch (action) {
    case AppShortcutAction::answer:
        return PlatformAction::answer;
    case AppShortcutAction::hangup:
        return PlatformAction::hangup;
    case AppShortcutAction::mute:
        break;
    }
    return PlatformAction::toggleMute;
}

QString hotkeyDescription(AppShortcutAction action)
{
    const AppLocalizations &t = AppLocalizations::current();
    switch (action) {
    case AppShortcutAction::answer:
        return t.hotkeyAnswer();
    case AppShortcutAction::hangup:
        return t.hotkeyHangup();
    case AppShortcutAction::mute:
        break;
    }
    return t.hotkeyMute();
}

// A status without a label of its own is shown as it came.
QString presenceLabel(const QString &status)
{
    if (status == QLatin1String("available")) {
        return QStringLiteral("Disponible");
    }
    if (status == QLatin1String("busy")) {
        return QStringLiteral("En llamada");
    }
    if (status == QLatin1String("paused")) {
        return QStringLiteral("En pausa");
    }
    if (status == QLatin1String("offline")) {
        return QStringLiteral("Desconectado");
    }
    return status;
}

} // namespace

DesktopPlatformService::DesktopPlatformService(QWidget *window, PlatformServiceOptions options, QObject *parent)
    : PlatformService(parent), m_window(window), m_options(std::move(options))
{
    // Lets the enum be carried as an argument through queued signal connections.
    qRegisterMetaType<tervanis::PlatformAction>();
    m_tray = m_options.tray;
    m_hotkeys = m_options.hotkeys ? m_options.hotkeys : kit::createGlobalHotkeys(this);
    // A facility handed over without an owner goes with the service, as the real ones made here do.
    for (QObject *facility : {static_cast<QObject *>(m_tray), static_cast<QObject *>(m_hotkeys)}) {
        if (facility && !facility->parent()) {
            facility->setParent(this);
        }
    }
    // The desktop's portal answers a binding later, possibly after asking the user.
    connect(m_hotkeys, &kit::GlobalHotkeys::answered, this, &DesktopPlatformService::onHotkeysAnswered);
    connect(m_hotkeys, &kit::GlobalHotkeys::activated, this, [this](const QString &id) {
        // Ids from before the last applyShortcuts are no longer in the table, so a late activation
        // of an old binding does nothing.
        const auto found = m_hotkeyIds.constFind(id);
        if (found == m_hotkeyIds.constEnd()) {
            return;
        }
        const auto action = actionFor(*found);
        // Checked now rather than at emission: with nobody connected at the key press, the action
        // is dropped, and a listener that connects a moment later does not get a stale one.
        if (receivers(SIGNAL(actions(tervanis::PlatformAction))) == 0) {
            return;
        }
        // The listeners run from the event loop, after the hotkey facility's own signal handling
        // has returned. With the service as context object, a pending call is discarded if the
        // service is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, action] { emit actions(action); }, Qt::QueuedConnection);
    });
    auto backend = m_options.sleepBackend ? std::move(m_options.sleepBackend)
                                          : std::make_unique<kit::DBusSleepInhibitBackend>(
                                              QStringLiteral("Tervanis"), QStringLiteral("Llamada en curso"));
    m_inhibitor = std::make_unique<kit::SleepInhibitor>(std::move(backend));
    if (!m_options.quit) {
        m_options.quit = [] { QCoreApplication::quit(); };
    }
}

DesktopPlatformService::~DesktopPlatformService()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    // The lock goes before the inhibitor that issued it. Member order gives the same result, but
    // the explicit reset holds even if the members are rearranged.
    m_sleepLock.reset();
}

// Needs a live window and throws without one. Connect to dialRequests before this runs: a link
// among the start arguments is handled here, and without a listener its number is dropped and the
// window merely comes to the front.
QCoro::Task<> DesktopPlatformService::init()
{
    if (!m_window) {
        throw std::runtime_error("no main window");
    }
    m_window->show();
    m_window->activateWindow();
    // Set before the first suspension point, so a close that arrives while the preferences load is
    // already intercepted.
    m_preventClose = true;
    m_window->installEventFilter(this);

    // Each profile has an entry of its own that starts that profile; the usual one keeps the name it always had.
    const QString profile = AppEnv::profile();
    const QString name = QStringLiteral("Tervanis Softphone");
    // With the profile "demo" the entry is named "Tervanis Softphone (demo)" and starts the
    // program with "--profile demo". The usual profile passes no arguments.
    m_autostart = profile.isEmpty()
        ? std::make_unique<kit::AutostartEntry>(name, QCoreApplication::applicationFilePath())
        : std::make_unique<kit::AutostartEntry>(name + QStringLiteral(" (") + profile + QLatin1Char(')'),
            QCoreApplication::applicationFilePath(), QStringList {QStringLiteral("--profile"), profile},
            AppEnv::profiled(QStringLiteral("tervanis-softphone")));

    WindowPrefsStore windowPrefs;
    const bool startMinimized = co_await windowPrefs.loadStartMinimized();
    // The window may have been deleted while the preference was loading, hence the second check.
    if (startMinimized && m_window) {
        m_window->showMinimized();
    }

    // Comes after minimising, so a start link such as "tel:100" restores the window even when the
    // user chose to start minimised.
    setupProtocolHandler();
    setupTray();
    // Binds the current map, which holds the defaults until applyShortcuts has been called with
    // another.
    applyShortcuts(m_shortcuts);
}

void DesktopPlatformService::setupProtocolHandler()
{
    for (const auto &argument : std::as_const(m_options.startArguments)) {
        // Arguments that are not call links can pass through here: "--profile" has no scheme, so
        // handleUri returns without effect.
        handleUri(argument);
    }
    if (m_options.singleInstance) {
        connect(m_options.singleInstance, &kit::SingleInstance::argumentsReceived, this,
            [this](const QStringList &arguments) {
                for (const auto &argument : arguments) {
                    handleUri(argument);
                }
            });
    }
}

void DesktopPlatformService::setupTray()
{
    if (!m_tray) {
        m_tray = new kit::SystemTray(this);
    }
    QIcon icon(QStringLiteral(":/assets/icons/tray.ico"));
    // An icon made from a file name can be non-null and still hold no image, for instance where Qt
    // lacks the ICO format plugin, so the sizes are checked as well.
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        icon = QIcon(QStringLiteral(":/assets/icons/tray.png"));
    }
    m_tray->setIcon(icon);
    m_tray->setToolTip(QStringLiteral("Tervanis · Disponible"));
    // The first field of an entry is the key that onTrayMenuItemClick compares; a new entry needs
    // a branch there too.
    m_tray->setMenu({
        {QStringLiteral("show"), QStringLiteral("Mostrar Tervanis"), {}},
        kit::TrayMenuEntry::separator(),
        {QStringLiteral("mute"), QStringLiteral("Silenciar micrófono"), {}},
        {QStringLiteral("hangup"), QStringLiteral("Colgar llamada"), {}},
        kit::TrayMenuEntry::separator(),
        {QStringLiteral("quit"), QStringLiteral("Salir"), {}},
    });
    connect(m_tray, &kit::Tray::menuTriggered, this, &DesktopPlatformService::onTrayMenuItemClick);
    connect(m_tray, &kit::Tray::activated, this, [this](kit::TrayActivation activation) {
        if (activation == kit::TrayActivation::leftClick) {
            bringToFront();
        }
    });
    m_tray->show();
}

void DesktopPlatformService::onTrayMenuItemClick(const QString &key)
{
    // Same rule as for the hotkeys: dropped when nobody listens at the click, otherwise emitted
    // from the event loop.
    const auto put = [this](PlatformAction action) {
        if (receivers(SIGNAL(actions(tervanis::PlatformAction))) > 0) {
            QMetaObject::invokeMethod(
                this, [this, action] { emit actions(action); }, Qt::QueuedConnection);
        }
    };
    if (key == QLatin1String("show")) {
        bringToFront();
    } else if (key == QLatin1String("mute")) {
        put(PlatformAction::toggleMute);
    } else if (key == QLatin1String("hangup")) {
        put(PlatformAction::hangup);
    } else if (key == QLatin1String("quit")) {
        quitApplication();
    }
}

// Text without a number changes nothing. With one, the window comes to the front whether or not
// anyone listens for the number, which is copied into the queued call and so outlives the
// argument.
void DesktopPlatformService::handleUri(const QString &uri)
{
    const auto number = numberFromUri(uri);
    if (!number) {
        return;
    }
    if (receivers(SIGNAL(dialRequests(QString))) > 0) {
        QMetaObject::invokeMethod(
            this, [this, number = *number] { emit dialRequests(number); }, Qt::QueuedConnection);
    }
    bringToFront();
}

namespace {

// On the native window, where the hint is only a state the window manager keeps: the widget's own setter recreates
// the window, which unmaps it, and the window manager then gives the keyboard to another window.
void setStaysOnTop(QWidget *window, bool on)
{
    // The native handle is null until the window has been created; the widget's own flag is then
    // the one to set.
    if (QWindow *handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
        return;
    }
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window->show(); // changing the widget's flags hides it
}

} // namespace

// Raises the window and holds it above the others for onTopMs, because a window manager may ignore
// a plain raise or activation. Several callers drop the returned task: a QCoro task starts running
// at once and continues without being awaited.
QCoro::Task<> DesktopPlatformService::bringToFront()
{
    // A guard of the coroutine's own: after the sleep the service may be gone, so m_window must
    // not be read there.
    QPointer<QWidget> window = m_window;
    if (!window) {
        co_return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
    setStaysOnTop(window, true);
    // Ends early when the service goes (at exit), so the sequence is not left waiting; the window is let go then.
    co_await kit::sleepFor(this, std::chrono::milliseconds(onTopMs));
    if (!window || !window->isVisible()) {
        co_return;
    }
    setStaysOnTop(window, false);
}

void DesktopPlatformService::setPresence(const QString &status)
{
    m_presence = status;
    if (m_tray) {
        m_tray->setToolTip(QStringLiteral("Tervanis · ") + presenceLabel(status));
    }
}

// Returns the refusals known at once; those the desktop sends later are added to m_refused by
// onHotkeysAnswered. Calling it again replaces the former bindings, refusals and pending state
// together.
QSet<AppShortcutAction> DesktopPlatformService::applyShortcuts(const ShortcutMap &map)
{
    m_shortcuts = map;
    QSet<AppShortcutAction> refused;
    // Old bindings are released first, so a combination that is in both maps does not collide with
    // itself.
    m_hotkeys->unregisterAll();
    m_hotkeyIds.clear();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const auto &binding = it.value();
        // A binding without a modifier would take a plain key away from every program, so it
        // counts as refused and never reaches the system.
        if (binding.modifiers().isEmpty() || binding.label().isEmpty()) {
            refused.insert(it.key());
            continue;
        }
        // A fresh id per registration keeps answers and activations of earlier rounds apart from
        // this one.
        const auto id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // What the desktop shows the user for it (in its shortcut settings or confirmation): the action's words.
        m_hotkeys->describe(id, hotkeyDescription(it.key()));
        const auto result = m_hotkeys->registerHotkey(id, binding.keyCode(), binding.hotKeyModifiers());
        if (result.ok()) {
            m_hotkeyIds.insert(id, it.key());
            continue;
        }
        CrashReporter::logInfo(QStringLiteral("Hotkeys"),
            QStringLiteral("el sistema rechazó %1 para %2: %3")
                .arg(binding.chips().join(QLatin1Char('+')), shortcutActionName(it.key()), result.message));
        refused.insert(it.key());
    }
    m_refused = refused;
    // Read after the loop, once the whole round has been registered; shortcutsAnswer waits as long
    // as this is true.
    m_answerPending = m_hotkeys->answerPending();
    return refused;
}

// Adds late refusals to those applyShortcuts found itself. Ids that are not from the current round
// are skipped, so an old answer cannot mark a new binding as refused.
void DesktopPlatformService::onHotkeysAnswered(const QStringList &refusedIds, const QString &message)
{
    for (const QString &id : refusedIds) {
        const auto found = m_hotkeyIds.constFind(id);
        if (found == m_hotkeyIds.constEnd()) {
            continue;
        }
        const AppShortcutAction action = *found;
        const ShortcutBinding binding = m_shortcuts.value(action);
        CrashReporter::logInfo(QStringLiteral("Hotkeys"),
            QStringLiteral("el sistema rechazó %1 para %2: %3")
                .arg(binding.chips().join(QLatin1Char('+')), shortcutActionName(action), message));
        m_refused.insert(action);
    }
    // Cleared before the signal, because the waiting loop in shortcutsAnswer tests the flag when
    // it wakes. Further answers with nothing pending emit no signal.
    if (m_answerPending && !m_hotkeys->answerPending()) {
        m_answerPending = false;
        emit shortcutsAnswered();
    }
}

// Waits in a loop because applyShortcuts may run again meanwhile and leave a new answer pending.
// One deadline covers all rounds: with a limit of 60 s, an answer after 20 s followed by a new
// pending round leaves 40 s. If the service is destroyed during the wait, the result is an empty
// set, not none.
QCoro::Task<std::optional<QSet<AppShortcutAction>>> DesktopPlatformService::shortcutsAnswer()
{
    const QPointer<DesktopPlatformService> self(this);
    const QDeadlineTimer deadline(m_options.shortcutsAnswerLimit);
    while (self && m_answerPending) {
        if (deadline.hasExpired()) {
            CrashReporter::logInfo(
                QStringLiteral("Hotkeys"), QStringLiteral("el escritorio no respondió a los atajos"));
            co_return std::nullopt;
        }
        co_await qCoro(this, &DesktopPlatformService::shortcutsAnswered,
            std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
    }
    co_return self ? m_refused : QSet<AppShortcutAction>();
}

bool DesktopPlatformService::globalShortcutsSupported() const
{
    return m_hotkeys && m_hotkeys->isSupported();
}

// The entry is created by init; before that, this does nothing and isLaunchAtStartupEnabled gives
// false.
void DesktopPlatformService::setLaunchAtStartup(bool on)
{
    if (m_autostart) {
        m_autostart->setEnabled(on);
    }
}

bool DesktopPlatformService::isLaunchAtStartupEnabled() const
{
    return m_autostart && m_autostart->isEnabled();
}

// A switch, not a counter: repeated true keeps the one lock, and a single false drops it.
void DesktopPlatformService::setPreventSleep(bool on)
{
    if (on) {
        if (!m_sleepLock) {
            m_sleepLock = std::make_unique<SleepLock>(SleepLock {m_inhibitor->acquire()});
        }
    } else {
        m_sleepLock.reset();
    }
}

bool DesktopPlatformService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        // Ignoring the event tells Qt that the close was refused, and returning true keeps the
        // window from handling it. The decision then follows asynchronously.
        event->ignore();
        onWindowClose();
        return true;
    }
    return PlatformService::eventFilter(watched, event);
}

// Hides to the tray or quits, by the stored preference. m_closing drops further close requests
// while that preference is being read, so one decision runs at a time.
QCoro::Task<> DesktopPlatformService::onWindowClose()
{
    if (m_closing) {
        co_return;
    }
    m_closing = true;
    bool toTray = co_await WindowPrefsStore().loadCloseToTray();
    m_closing = false;
    // Without a tray host a hidden window could never be reached again.
    if (!m_tray || !m_tray->isAvailable()) {
        toTray = false;
    }
    if (!toTray) {
        quitApplication();
        co_return;
    }
    if (m_window) {
        m_window->hide();
    }
    const WindowPrefsStore store;
    // The hint that the program lives on in the tray is given until it has been recorded as shown;
    // the recording follows the display.
    if (co_await store.loadTrayHintShown()) {
        co_return;
    }
    co_await DesktopNotifier::instance().showInfo();
    try {
        co_await store.saveTrayHintShown();
    } catch (const std::exception &) {
        // Not recorded: the hint shows again next time.
    }
}

void DesktopPlatformService::quitApplication()
{
    // Must come before the queued close, or eventFilter would intercept that one too and lead back
    // to onWindowClose.
    m_preventClose = false;
    // Queued: called from inside the window's own close event, a nested close() would be dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_window) {
                m_window->close();
            }
            m_options.quit();
        },
        Qt::QueuedConnection);
}

} // namespace tervanis
