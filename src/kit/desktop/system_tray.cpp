/*
 * Implements the Tray interface with a QSystemTrayIcon and a QMenu. Clicks on the icon are
 * translated into TrayActivation values, and menu choices are reported by the key of their entry.
 * Setting a menu refills the same QMenu, so the icon stays attached to it for its whole life.
 */
#include "kit/desktop/system_tray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kit {

SystemTray::SystemTray(QObject *parent) : Tray(parent), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu)
{
    // The icon does not take ownership of the menu, which is why the destructor deletes it.
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit activated(TrayActivation::leftClick);
            break;
        case QSystemTrayIcon::Context:
            emit activated(TrayActivation::rightClick);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit activated(TrayActivation::doubleClick);
            break;
        case QSystemTrayIcon::MiddleClick:
            emit activated(TrayActivation::middleClick);
            break;
        // A click Qt cannot classify is dropped, as TrayActivation has no value for it.
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &Tray::messageClicked);
}

SystemTray::~SystemTray()
{
    delete m_menu; // a QMenu cannot be a child of a non-widget QObject
}

bool SystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::setIcon(const QIcon &icon)
{
    m_icon->setIcon(icon);
}

void SystemTray::setToolTip(const QString &text)
{
    m_icon->setToolTip(text);
}

QString SystemTray::toolTip() const
{
    return m_icon->toolTip();
}

void SystemTray::setMenu(const QList<TrayMenuEntry> &entries)
{
    m_entries = entries;
    // The actions belong to the menu, so clearing it deletes them together with their connections,
    // and old entries can no longer fire.
    m_menu->clear();
    for (const TrayMenuEntry &entry : entries) {
        if (entry.isSeparator()) {
            m_menu->addSeparator();
            continue;
        }
        // Labels are shown as they are: an "&" is not a mnemonic marker.
        QAction *action = m_menu->addAction(QString(entry.label).replace(QLatin1Char('&'), QLatin1String("&&")));
        // Key and callback are copied into the connection, so they do not depend on the caller's
        // list. The entry's callback runs before menuTriggered is emitted.
        connect(action, &QAction::triggered, this, [this, key = entry.key, callback = entry.onTriggered] {
            if (callback) {
                callback();
            }
            emit menuTriggered(key);
        });
    }
}

void SystemTray::show()
{
    m_icon->show();
}

void SystemTray::hide()
{
    m_icon->hide();
}

bool SystemTray::isVisible() const
{
    return m_icon->isVisible();
}

void SystemTray::showMessage(const QString &title, const QString &body, int timeoutMs)
{
    // A negative timeout selects ten seconds; zero and above are passed on unchanged.
    m_icon->showMessage(title, body, QSystemTrayIcon::Information, timeoutMs < 0 ? 10000 : timeoutMs);
}

} // namespace kit
