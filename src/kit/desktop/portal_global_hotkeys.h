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
    // Whether the session bus has a portal with the GlobalShortcuts interface (waits up to 3 s for the bus).
    static bool available(const QDBusConnection &bus);

    explicit PortalGlobalHotkeys(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGlobalHotkeys() override;

    HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) override;
    void unregisterHotkey(const QString &id) override;
    void unregisterAll() override;
    bool answerPending() const override { return m_answerPending; }

    // The portal's trigger text for a combination ("CTRL+ALT+a"), empty for a key with no name.
    static QString triggerText(quint32 hidUsage, HotkeyModifiers modifiers);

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
    // The portal's answer to the set being bound: the ids it did not bind, and why.
    void settle(const QStringList &refused, const QString &message);
    void closeSession();
    // Sends a portal request and returns the object path its Response will come on.
    QString request(const QString &method, const QVariantList &arguments, const QString &token);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    QList<Wanted> m_wanted;
    bool m_bindQueued = false;
    bool m_answerPending = false;
    int m_generation = 0;
    QString m_session;
    QString m_createRequest;
    QString m_bindRequest;
};

// What createGlobalHotkeys() hands out: asks the session bus whether it has the portal without waiting for the
// answer, keeps the registrations made meanwhile, and makes them on the facility chosen once it answers (the portal,
// else X11 key grabs, else none); their outcome then comes with answered().
class SessionGlobalHotkeys : public GlobalHotkeys
{
    Q_OBJECT
public:
    // When the bus is asked: at once, or on probe() (a program asks once its first window is up, painted or started
    // minimised, so that binding the keys, with its round trips to the display server, never delays that window).
    enum class Probe { now, onRequest };

    explicit SessionGlobalHotkeys(const QDBusConnection &bus, QObject *parent = nullptr, Probe when = Probe::now);

    // Asks the bus which facility it offers, when it has not been asked yet.
    void probe();

    HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) override;
    void unregisterHotkey(const QString &id) override;
    void unregisterAll() override;
    bool isSupported() const override { return !m_chosen || m_chosen->isSupported(); }
    bool answerPending() const override;

    // The facility in use; none until the bus has answered.
    GlobalHotkeys *chosen() const { return m_chosen; }

private:
    struct Kept
    {
        QString id;
        quint32 hidUsage = 0;
        HotkeyModifiers modifiers;
    };

    void choose(bool portal);

    QDBusConnection m_bus;
    bool m_probed = false;
    GlobalHotkeys *m_chosen = nullptr;
    QList<Kept> m_kept;
    // Refused when the kept registrations were made on a facility that answers later: told with its answer.
    QStringList m_refusedOnChoice;
};

} // namespace kit
