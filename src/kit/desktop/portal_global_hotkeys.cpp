#include "kit/desktop/portal_global_hotkeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QTimer>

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

Q_DECLARE_METATYPE(kit::PortalShortcut)

namespace kit {

bool PortalGlobalHotkeys::available(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcutsInterface << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

PortalGlobalHotkeys::PortalGlobalHotkeys(const QDBusConnection &bus, QObject *parent)
    : GlobalHotkeys(parent), m_bus(bus)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Every request answers on an object of its own; one subscription takes them all and sorts them by path.
    m_bus.connect(kPortalService, QString(), kRequestInterface, QStringLiteral("Response"), this,
        SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    m_bus.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalGlobalHotkeys::~PortalGlobalHotkeys()
{
    closeSession();
}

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
    scheduleBind();
    return {};
}

void PortalGlobalHotkeys::unregisterHotkey(const QString &id)
{
    const auto removed = m_wanted.removeIf([&id](const Wanted &wanted) { return wanted.id == id; });
    if (removed > 0) {
        scheduleBind();
    }
}

void PortalGlobalHotkeys::unregisterAll()
{
    m_wanted.clear();
    scheduleBind();
}

void PortalGlobalHotkeys::scheduleBind()
{
    if (m_bindQueued) {
        return;
    }
    m_bindQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bindQueued = false;
        bind();
    });
}

void PortalGlobalHotkeys::bind()
{
    // A session binds once: a new set of shortcuts goes into a new session.
    closeSession();
    m_bindRequest.clear();
    if (m_wanted.isEmpty()) {
        m_createRequest.clear();
        return;
    }
    ++m_generation;
    const QString suffix = QString::number(m_generation);
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), QStringLiteral("tervanis_create") + suffix);
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("tervanis_session") + suffix);
    m_createRequest = request(QStringLiteral("CreateSession"), {options}, QStringLiteral("tervanis_create") + suffix);
}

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
            Q_EMIT bindingAnswered(false, QStringLiteral("el portal no abrió la sesión de atajos (%1)").arg(code));
            return;
        }
        m_session = session;
        QList<PortalShortcut> shortcuts;
        for (const Wanted &wanted : std::as_const(m_wanted)) {
            QVariantMap properties;
            properties.insert(QStringLiteral("description"), wanted.id);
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
        Q_EMIT bindingAnswered(
            code == 0, code == 0 ? QString() : QStringLiteral("el portal no asignó los atajos (%1)").arg(code));
    }
}

void PortalGlobalHotkeys::onActivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (!m_session.isEmpty() && session.path() == m_session) {
        Q_EMIT activated(id);
    }
}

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
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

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
            if (m_createRequest == expected) {
                m_createRequest.clear();
            }
            if (m_bindRequest == expected) {
                m_bindRequest.clear();
            }
            Q_EMIT bindingAnswered(false, method + QStringLiteral(": ") + reply.errorMessage());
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

} // namespace kit
