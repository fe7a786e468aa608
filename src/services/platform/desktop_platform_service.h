/*
 * Declares the desktop implementation of PlatformService, which joins one main window to the tray,
 * hotkeys, autostart and sleep lock. Facilities passed in the options are used as given; missing
 * ones are created, the hotkeys in the constructor and the tray in init. Shortcut state is kept
 * per round of applyShortcuts, so answers that arrive later can be matched to it.
 */
#pragma once

#include "services/platform/platform_service.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace kit {
class AutostartEntry;
class SleepInhibitor;
} // namespace kit

namespace tervanis {

class DesktopPlatformService : public PlatformService
{
    Q_OBJECT
public:
    // Milliseconds for which bringToFront keeps the window above the others.
    static constexpr int onTopMs = 400;

    DesktopPlatformService(QWidget *window, PlatformServiceOptions options, QObject *parent = nullptr);
    // Defined in the source file, where SleepLock is complete, as the unique_ptr to it requires.
    ~DesktopPlatformService() override;

    QCoro::Task<> init() override;
    QCoro::Task<> bringToFront() override;
    void setPresence(const QString &status) override;
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &map) override;
    QCoro::Task<std::optional<QSet<AppShortcutAction>>> shortcutsAnswer() override;
    bool globalShortcutsSupported() const override;
    void setLaunchAtStartup(bool on) override;
    bool isLaunchAtStartupEnabled() const override;
    void setPreventSleep(bool on) override;

    // A link from the operating system (start arguments or a later process).
    void handleUri(const QString &uri);
    void onTrayMenuItemClick(const QString &key);

    QString presence() const { return m_presence; }
    const ShortcutMap &currentShortcuts() const { return m_shortcuts; }
    kit::Tray *tray() const { return m_tray; }

signals:
    // The desktop answered the registrations of the last applyShortcuts (see shortcutsAnswer).
    void shortcutsAnswered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onHotkeysAnswered(const QStringList &refusedIds, const QString &message);

    QCoro::Task<> onWindowClose();
    void setupTray();
    void setupProtocolHandler();
    void quitApplication();

    // Not owned; reads as null once the window is deleted.
    QPointer<QWidget> m_window;
    PlatformServiceOptions m_options;
    // Null until init unless the options bring a tray. Tray and hotkeys are freed through their
    // QObject parent, which is this service unless they came with another.
    kit::Tray *m_tray = nullptr;
    kit::GlobalHotkeys *m_hotkeys = nullptr;
    std::unique_ptr<kit::AutostartEntry> m_autostart;
    std::unique_ptr<kit::SleepInhibitor> m_inhibitor;
    struct SleepLock;
    // Declared after m_inhibitor, so it is destroyed before it.
    std::unique_ptr<SleepLock> m_sleepLock;
    bool m_preventClose = false;
    bool m_closing = false;
    QString m_presence = QStringLiteral("available");
    ShortcutMap m_shortcuts = defaultShortcuts();
    // Registration id to action, for the bindings accepted at registration in the current round.
    QHash<QString, AppShortcutAction> m_hotkeyIds;
    QSet<AppShortcutAction> m_refused; // of the last applyShortcuts, as far as answered
    bool m_answerPending = false;
};

} // namespace tervanis
