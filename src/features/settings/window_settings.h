#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace tervanis {

class AboutRow;
class ToggleRow;

// Whether the desktop starts the application at log-in, as the platform service answers; kept until invalidated.
extern const kit::FutureProvider<bool> launchAtStartupProvider;

// Start with the system, minimise to the tray on close, start minimised.
class WindowSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit WindowSettings(QWidget *parent = nullptr);

    ToggleRow *launchAtStartupRow() const { return m_launch; }
    ToggleRow *closeToTrayRow() const { return m_closeToTray; }
    ToggleRow *startMinimizedRow() const { return m_startMinimized; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    static QCoro::Task<> setLaunch(kit::ProviderContainer *container, bool on);
    static QCoro::Task<> setCloseToTray(kit::ProviderContainer *container, bool on);
    static QCoro::Task<> setStartMinimized(kit::ProviderContainer *container, bool on);

    ToggleRow *m_launch;
    ToggleRow *m_closeToTray;
    ToggleRow *m_startMinimized;
};

// Where the local files live, clearing the in-memory data and deleting the diagnostic log.
class PrivacySettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit PrivacySettings(QWidget *parent = nullptr);

    // The support folder: the log's path without its file name.
    static QString localDataFolder();

    void clearDataCache();
    void deleteDiagnosticLog();

protected:
    void refresh(kit::WidgetRef &) override { }
};

} // namespace tervanis
