#pragma once

#include "kit/desktop/tray.h"

#include <QIcon>
#include <QList>

namespace kit {

// Test double: remembers what was set and lets a test click the icon, a menu entry or the balloon.
class FakeTray : public Tray
{
    Q_OBJECT
public:
    struct Message
    {
        QString title;
        QString body;
    };

    using Tray::Tray;

    bool isAvailable() const override { return m_available; }
    void setIcon(const QIcon &icon) override { m_icon = icon; }
    void setToolTip(const QString &text) override { m_toolTip = text; }
    QString toolTip() const override { return m_toolTip; }
    void setMenu(const QList<TrayMenuEntry> &entries) override { m_entries = entries; }
    void show() override { m_visible = true; }
    void hide() override { m_visible = false; }
    bool isVisible() const override { return m_visible; }
    void showMessage(const QString &title, const QString &body, int) override { m_messages.append({title, body}); }

    void setAvailable(bool available) { m_available = available; }
    const QIcon &icon() const { return m_icon; }
    const QList<TrayMenuEntry> &menu() const { return m_entries; }
    const QList<Message> &messages() const { return m_messages; }

    // Acts like a click on the menu entry with this key; false when there is none.
    bool trigger(const QString &key);
    void activate(TrayActivation activation) { emit activated(activation); }
    void clickMessage() { emit messageClicked(); }

private:
    bool m_available = true;
    bool m_visible = false;
    QIcon m_icon;
    QString m_toolTip;
    QList<TrayMenuEntry> m_entries;
    QList<Message> m_messages;
};

} // namespace kit
