/*
 * Binds global shortcuts through the desktop portal over D-Bus, and decides at run time whether
 * the portal, X11 grabs or neither serves the session. In the portal class a change to the wanted
 * set queues one bind(), which creates a session; its Response triggers BindShortcuts, and the
 * Response to that ends in settle() and answered(). The stored request paths tie an answer to its
 * step, and an answer on another path is ignored. The session class keeps registrations until
 * choose() has picked a facility, replays them there, and from then on forwards calls and signals.
 */
#include "kit/desktop/portal_global_hotkeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include "kit/desktop/x11_global_hotkeys.h"

#include <xkbcommon/xkbcommon.h>

namespace kit {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

// Field order is the wire format: the id, then the property map, inside one structure. The reading
// operator below must mirror it.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace kit

// Must stand at global scope and before the first use of the metatype, which is why the namespace
// is closed and reopened around it.
Q_DECLARE_METATYPE(kit::PortalShortcut)

namespace kit {
namespace {
// A template because Wanted is a private nested type that a free function cannot name; deduction
// gets round that.
template<typename List>
QStringList wantedIds(const List &wanted)
{
    QStringList ids;
    for (const auto &entry : wanted) {
        ids.append(entry.id);
    }
    return ids;
}
} // namespace
} // namespace kit

namespace kit {

bool PortalGlobalHotkeys::available(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcutsInterface << QStringLiteral("version");
    // Blocks the calling thread for up to 3 s. An error reply, including a timeout or an unknown
    // interface, counts as no portal.
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

PortalGlobalHotkeys::PortalGlobalHotkeys(const QDBusConnection &bus, QObject *parent)
    : GlobalHotkeys(parent), m_bus(bus)
{
    // Without these registrations QtDBus cannot marshal the shortcut list that onResponse() puts
    // into the BindShortcuts call.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Every request answers on an object of its own; one subscription takes them all and sorts them by path.
    m_bus.connect(kPortalService, QString(), kRequestInterface, QStringLiteral("Response"), this,
        SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    // The slot's parameter types must match the signal's D-Bus signature, or the string-based
    // connection is not made.
    m_bus.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalGlobalHotkeys::~PortalGlobalHotkeys()
{
    closeSession();
}

// Builds the text from the modifiers in a fixed order and the xkb name of the keysym. For example
// 0x7003a with shift and meta gives XK_F1 and so "SHIFT+LOGO+F1". An empty result makes
// registerHotkey() refuse the key.
QString PortalGlobalHotkeys::triggerText(quint32 hidUsage, HotkeyModifiers modifiers)
{
    const quint32 keysym = keysymForHidUsage(hidUsage);
    char name[64] = {};
    if (keysym == 0 || xkb_keysym_get_name(keysym, name, sizeof name) <= 0) {
        return {};
    }
    QStringList parts;
    if (modifiers.testFlag(HotkeyModifier::control)) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers.testFlag(HotkeyModifier::alt)) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers.testFlag(HotkeyModifier::shift)) {
        parts << QStringLiteral("SHIFT");
    }
    if (modifiers.testFlag(HotkeyModifier::meta)) {
        parts << QStringLiteral("LOGO");
    }
    parts << QString::fromLatin1(name);
    return parts.join(QLatin1Char('+'));
}

// Checks only what can be known locally, the key name and the id. An ok result means that the
// hotkey is queued; the portal's verdict comes later through answered().
HotkeyResult PortalGlobalHotkeys::registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers)
{
    const QString trigger = triggerText(hidUsage, modifiers);
    if (trigger.isEmpty()) {
        return {HotkeyResult::Refusal::unknownKey, QStringLiteral("la tecla no tiene nombre para el portal")};
    }
    for (const Wanted &wanted : std::as_const(m_wanted)) {
        if (wanted.id == id) {
            return {HotkeyResult::Refusal::duplicateId, QStringLiteral("id ya registrado")};
        }
    }
    m_wanted.append({id, trigger});
    // Set at once rather than in bind(), so a caller that asks answerPending() right after this
    // call, as choose() does, sees that the result is provisional.
    m_answerPending = true;
    scheduleBind();
    return {};
}

void PortalGlobalHotkeys::unregisterHotkey(const QString &id)
{
    const auto removed = m_wanted.removeIf([&id](const Wanted &wanted) { return wanted.id == id; });
    // An unknown id leaves the set as it was, so the current session and its bindings are not torn
    // down for nothing.
    if (removed > 0) {
        scheduleBind();
    }
}

void PortalGlobalHotkeys::unregisterAll()
{
    m_wanted.clear();
    scheduleBind();
}

// Collapses the changes of one event loop turn into one bind(): three registrations in a row queue
// a single timer, and bind() then sees all three in m_wanted.
void PortalGlobalHotkeys::scheduleBind()
{
    if (m_bindQueued) {
        return;
    }
    m_bindQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before bind(), because settle() stays silent while it is set and the answer for
        // an empty set is given from inside bind().
        m_bindQueued = false;
        bind();
    });
}

void PortalGlobalHotkeys::bind()
{
    // A session binds once: a new set of shortcuts goes into a new session.
    closeSession();
    // Forgets the bind request of the former set, so that its late Response matches nothing in
    // onResponse().
    m_bindRequest.clear();
    if (m_wanted.isEmpty()) {
        m_createRequest.clear();
        // With nothing wanted there is no request to wait for, so the empty set is reported as
        // settled here.
        settle({}, {});
        return;
    }
    m_answerPending = true;
    // Gives each set its own tokens and therefore its own request paths: the first set ends in 1,
    // the next in 2, and an answer to the first cannot pass for one to the second.
    ++m_generation;
    const QString suffix = QString::number(m_generation);
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), QStringLiteral("tervanis_create") + suffix);
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("tervanis_session") + suffix);
    m_createRequest = request(QStringLiteral("CreateSession"), {options}, QStringLiteral("tervanis_create") + suffix);
}

// Runs the two steps of a bind. The Response to CreateSession yields the session and sends
// BindShortcuts; the Response to that is compared with the wanted ids. Each stored path is cleared
// when its answer arrives, so an answer is handled once. A non-zero code means that the step did
// not succeed, and every wanted id is then reported as refused.
void PortalGlobalHotkeys::onResponse(uint code, const QVariantMap &results, const QDBusMessage &message)
{
    const QString path = message.path();
    if (!m_createRequest.isEmpty() && path == m_createRequest) {
        m_createRequest.clear();
        // Sent as a string by most portals; some send an object path.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        const QString session
            = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
            ? handle.value<QDBusObjectPath>().path()
            : handle.toString();
        if (code != 0 || session.isEmpty()) {
            settle(wantedIds(m_wanted), QStringLiteral("el portal no abrió la sesión de atajos (%1)").arg(code));
            return;
        }
        // Kept from here on because onActivated() accepts only presses from this session and
        // closeSession() needs its path.
        m_session = session;
        QList<PortalShortcut> shortcuts;
        for (const Wanted &wanted : std::as_const(m_wanted)) {
            QVariantMap properties;
            // Read now, not at registration, so a text given by describe() before this point is
            // the one sent.
            properties.insert(QStringLiteral("description"), description(wanted.id));
            properties.insert(QStringLiteral("preferred_trigger"), wanted.trigger);
            shortcuts.append({wanted.id, properties});
        }
        const QString token = QStringLiteral("tervanis_bind") + QString::number(m_generation);
        QVariantMap options;
        options.insert(QStringLiteral("handle_token"), token);
        m_bindRequest = request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(), options},
            token);
        return;
    }
    if (!m_bindRequest.isEmpty() && path == m_bindRequest) {
        m_bindRequest.clear();
        if (code != 0) {
            settle(wantedIds(m_wanted), QStringLiteral("el portal no asignó los atajos (%1)").arg(code));
            return;
        }
        // The answer lists the shortcuts bound; one missing from it was not.
        QStringList refused;
        // A successful answer without the list refuses nothing. With it, wanted ids a and b
        // against a list holding only a leave b as refused.
        if (results.contains(QStringLiteral("shortcuts"))) {
            QSet<QString> bound;
            // QtDBus delivers the nested array still marshalled, so it is unpacked here with the
            // operator>> defined above.
            const QDBusArgument list = results.value(QStringLiteral("shortcuts")).value<QDBusArgument>();
            QList<PortalShortcut> shortcuts;
            list >> shortcuts;
            for (const PortalShortcut &shortcut : std::as_const(shortcuts)) {
                bound.insert(shortcut.id);
            }
            for (const QString &id : wantedIds(m_wanted)) {
                if (!bound.contains(id)) {
                    refused.append(id);
                }
            }
        }
        settle(refused, refused.isEmpty() ? QString() : QStringLiteral("el portal no asignó todos los atajos"));
    }
}

void PortalGlobalHotkeys::settle(const QStringList &refused, const QString &message)
{
    // A newer set already waits for its own answer: this one is not the outcome of what is registered now.
    if (m_bindQueued) {
        return;
    }
    // Cleared before the signal, so a listener that calls answerPending() sees the settled state.
    m_answerPending = false;
    Q_EMIT answered(refused, message);
}

void PortalGlobalHotkeys::onActivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    // The signal is broadcast on the portal's common path, so the session tells our presses from
    // others; with no open session, presses are dropped.
    if (!m_session.isEmpty() && session.path() == m_session) {
        Q_EMIT activated(id);
    }
}

// Sends Close without waiting for a reply, so neither the destructor nor bind() blocks. Clearing
// m_session makes a second call do nothing and drops later presses from the old session.
void PortalGlobalHotkeys::closeSession()
{
    if (m_session.isEmpty()) {
        return;
    }
    m_bus.asyncCall(
        QDBusMessage::createMethodCall(kPortalService, m_session, kSessionInterface, QStringLiteral("Close")));
    m_session.clear();
}

QString PortalGlobalHotkeys::requestPath(const QString &token) const
{
    // The portal's rule: the caller's unique name without the colon, dots as underscores, then the token.
    QString sender = m_bus.baseService();
    // For example ":1.42" becomes "1_42", and token t gives
    // /org/freedesktop/portal/desktop/request/1_42/t.
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Works out the Response path before sending, because the Response may arrive before the method's
// own reply is processed. The caller stores the returned path; the lambda runs later from the
// event loop, so it finds that path already in place.
QString PortalGlobalHotkeys::request(const QString &method, const QVariantList &arguments, const QString &token)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
    call.setArguments(arguments);
    const QString expected = requestPath(token);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected, method] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // The stored paths are compared first because a newer bind() may have replaced them
            // while this call was under way.
            if (m_createRequest == expected) {
                m_createRequest.clear();
            }
            if (m_bindRequest == expected) {
                m_bindRequest.clear();
            }
            settle(wantedIds(m_wanted), method + QStringLiteral(": ") + reply.errorMessage());
            return;
        }
        // A portal older than the handle_token rule answers on another path: follow the one it gave.
        const QString given = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (!given.isEmpty() && given != expected) {
            if (m_createRequest == expected) {
                m_createRequest = given;
            }
            if (m_bindRequest == expected) {
                m_bindRequest = given;
            }
        }
    });
    return expected;
}

SessionGlobalHotkeys::SessionGlobalHotkeys(const QDBusConnection &bus, QObject *parent, Probe when)
    : GlobalHotkeys(parent), m_bus(bus)
{
    if (when == Probe::now) {
        probe();
    }
}

// Runs its body once. Without a bus connection it chooses at once, inside this call; otherwise the
// choice is made when the reply or the 3 s timeout arrives.
void SessionGlobalHotkeys::probe()
{
    if (m_probed) {
        return;
    }
    m_probed = true;
    if (!m_bus.isConnected()) {
        choose(false);
        return;
    }
    // Asked without waiting: the bus may take seconds to answer (a portal being started), and the first window
    // does not wait for it.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcutsInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        choose(watcher->reply().type() == QDBusMessage::ReplyMessage);
    });
}

HotkeyResult SessionGlobalHotkeys::registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers)
{
    if (m_chosen) {
        // Descriptions are stored per object, so the text must be copied to the chosen facility
        // before the registration that uses it.
        m_chosen->describe(id, description(id));
        return m_chosen->registerHotkey(id, hidUsage, modifiers);
    }
    for (const Kept &kept : std::as_const(m_kept)) {
        if (kept.id == id) {
            return {HotkeyResult::Refusal::duplicateId, QStringLiteral("id ya registrado")};
        }
    }
    m_kept.append({id, hidUsage, modifiers});
    // Provisional: an unknown key or a taken combination shows only when choose() replays the
    // entry.
    return {};
}

void SessionGlobalHotkeys::unregisterHotkey(const QString &id)
{
    if (m_chosen) {
        m_chosen->unregisterHotkey(id);
        return;
    }
    m_kept.removeIf([&id](const Kept &kept) { return kept.id == id; });
}

void SessionGlobalHotkeys::unregisterAll()
{
    if (m_chosen) {
        m_chosen->unregisterAll();
        return;
    }
    m_kept.clear();
}

bool SessionGlobalHotkeys::answerPending() const
{
    return m_chosen ? m_chosen->answerPending() : !m_kept.isEmpty();
}

// Creates the facility as a child of this object, wires its signals, then replays the kept
// registrations in the order they were made.
void SessionGlobalHotkeys::choose(bool portal)
{
    if (portal) {
        m_chosen = new PortalGlobalHotkeys(m_bus, this);
    } else if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
        && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
        && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection()) {
        // The offscreen platform also hands out the X11 interface, but with a null connection.
        m_chosen
            = new X11GlobalHotkeys(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(), this);
    } else {
        m_chosen = new UnsupportedGlobalHotkeys(this);
    }
    connect(m_chosen, &GlobalHotkeys::activated, this, &GlobalHotkeys::activated);
    // Adds the ids refused during the replay to the facility's own answer. If b had no key name
    // and the portal then refuses c, listeners get b and c in one signal. The stored ids are
    // cleared, so they are told once.
    connect(m_chosen, &GlobalHotkeys::answered, this, [this](const QStringList &refused, const QString &message) {
        QStringList all = m_refusedOnChoice + refused;
        all.removeDuplicates();
        m_refusedOnChoice.clear();
        Q_EMIT answered(all, message);
    });
    // Taken out of m_kept first; from now on calls go to m_chosen and the list is no longer used.
    const QList<Kept> kept = std::exchange(m_kept, {});
    if (kept.isEmpty()) {
        return;
    }
    QStringList refused;
    QString reason;
    for (const Kept &entry : kept) {
        m_chosen->describe(entry.id, description(entry.id));
        const HotkeyResult result = m_chosen->registerHotkey(entry.id, entry.hidUsage, entry.modifiers);
        if (!result.ok()) {
            refused.append(entry.id);
            reason = result.message;
        }
    }
    // A facility still waiting will answer later, and the refusals join that answer. Otherwise the
    // outcome is complete and is announced now, with the message of the last refusal.
    if (m_chosen->answerPending()) {
        m_refusedOnChoice = refused;
    } else {
        Q_EMIT answered(refused, reason);
    }
}

} // namespace kit
