#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tervanis {

struct WindowPrefs
{
    bool closeToTray = true;
    bool startMinimized = false;
    bool operator==(const WindowPrefs &) const = default;
};

// The main window's stored behaviour: close to tray, start minimised and whether the tray hint was shown.
// Reads never fail (an unreadable store gives the defaults); writes pass storage errors to the caller.
class WindowPrefsStore
{
public:
    static constexpr auto closeToTrayKey = "tervanis.window.closeToTray";
    static constexpr auto startMinimizedKey = "tervanis.window.startMinimized";
    static constexpr auto trayHintShownKey = "tervanis.window.trayHintShown";

    QCoro::Task<bool> loadCloseToTray() const;
    QCoro::Task<bool> loadStartMinimized() const;
    QCoro::Task<bool> loadTrayHintShown() const;
    QCoro::Task<WindowPrefs> load() const;

    QCoro::Task<> saveCloseToTray(bool on) const;
    QCoro::Task<> saveStartMinimized(bool on) const;
    QCoro::Task<> saveTrayHintShown() const;
};

extern const kit::Provider<std::shared_ptr<WindowPrefsStore>> windowPrefsStoreProvider;
// The pair read by load(); the settings invalidate it after saving a switch.
extern const kit::FutureProvider<WindowPrefs> windowPrefsProvider;

} // namespace tervanis
