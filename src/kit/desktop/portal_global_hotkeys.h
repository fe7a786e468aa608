#pragma once

#include "kit/desktop/global_hotkeys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QVariantMap>

class QDBusMessage;

namespace kit {

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the way a Wayland session
// offers them. The portal binds a whole set at once in a session of its own: registrations made in one turn of the
// event loop are bound together, each with its combination as the preferred trigger; the desktop may let the user
// confirm or change them. A press of a bound shortcut arrives as activated(id).
class PortalGlobalHotkeys : public GlobalHotkeys
{
    Q_OBJECT
public:
    // Whether the session bus has a portal with the GlobalShortcuts interface.
    static bool available(const QDBusConnection &bus);

    explicit PortalGlobalHotkeys(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGlobalHotkeys() override;

    HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) override;
    void unregisterHotkey(const QString &id) override;
    void unregisterAll() override;

    // The portal's trigger text for a combination ("CTRL+ALT+a"), empty for a key with no name.
    static QString triggerText(quint32 hidUsage, HotkeyModifiers modifiers);

signals:
    // The portal answered the last binding: ids it bound, or the refusal (the user cancelled, the portal failed).
    void bindingAnswered(bool bound, const QString &message);

private slots:
    void onResponse(uint code, const QVariantMap &results, const QDBusMessage &message);
    void onActivated(
        const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    struct Wanted
    {
        QString id;
        QString trigger;
    };

    void scheduleBind();
    void bind();
    void closeSession();
    // Sends a portal request and returns the object path its Response will come on.
    QString request(const QString &method, const QVariantList &arguments, const QString &token);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    QList<Wanted> m_wanted;
    bool m_bindQueued = false;
    int m_generation = 0;
    QString m_session;
    QString m_createRequest;
    QString m_bindRequest;
};

} // namespace kit
