#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QIcon;

namespace kit {

// One item of the tray's context menu. An entry with neither key nor label is a separator.
struct TrayMenuEntry
{
    QString key;
    QString label;
    std::function<void()> onTriggered; // optional; menuTriggered(key) is emitted either way

    static TrayMenuEntry separator() { return {}; }
    bool isSeparator() const { return key.isEmpty() && label.isEmpty(); }
};

enum class TrayActivation { leftClick, rightClick, doubleClick, middleClick };

// The notification-area icon: icon, tooltip, keyed context menu, clicks and a plain balloon message.
class Tray : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a tray host is running; without one the icon is never seen.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual QString toolTip() const = 0;
    virtual void setMenu(const QList<TrayMenuEntry> &entries) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual void showMessage(const QString &title, const QString &body, int timeoutMs) = 0;

signals:
    void activated(kit::TrayActivation activation);
    void menuTriggered(const QString &key);
    void messageClicked();
};

} // namespace kit
