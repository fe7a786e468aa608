/*
 * Declares the Qt-based tray, which forwards the Tray interface to an icon object and a menu it
 * keeps for its whole life.
 */
#pragma once

#include "kit/desktop/tray.h"

#include <QList>

class QMenu;
class QSystemTrayIcon;

namespace kit {

// Tray over QSystemTrayIcon (StatusNotifierItem or XEmbed, whichever host runs).
class SystemTray : public Tray
{
    Q_OBJECT
public:
    explicit SystemTray(QObject *parent = nullptr);
    ~SystemTray() override;

    bool isAvailable() const override;
    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &text) override;
    QString toolTip() const override;
    void setMenu(const QList<TrayMenuEntry> &entries) override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    void showMessage(const QString &title, const QString &body, int timeoutMs) override;

    QSystemTrayIcon *icon() const { return m_icon; }

private:
    // Child of this object, deleted by QObject.
    QSystemTrayIcon *m_icon;
    // Has no parent; the destructor deletes it.
    QMenu *m_menu;
    QList<TrayMenuEntry> m_entries;
};

} // namespace kit
