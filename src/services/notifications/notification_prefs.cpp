/*
 * Keeps the notification switches as reactive state and stores them as one short text in the
 * secure store. A setter builds a changed copy of the current state, publishes it and starts a
 * save without waiting. Reading goes the other way, from text to map to struct, and what is
 * missing falls back to on. Storage failures never reach the caller in either direction.
 */
#include "services/notifications/notification_prefs.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

#include <QStringList>

namespace tervanis {

namespace {

QString piece(const char *name, bool on)
{
    return QString::fromLatin1(name) + (on ? QStringLiteral(":1") : QStringLiteral(":0"));
}

} // namespace

// The parameters hide the fields of the same name, hence this->. An empty optional means "leave as
// it is", which a plain bool could not express.
NotificationPrefs NotificationPrefs::copyWith(std::optional<bool> incomingCall, std::optional<bool> newMessage,
    std::optional<bool> sound, std::optional<bool> preview) const
{
    NotificationPrefs copy = *this;
    copy.incomingCall = incomingCall.value_or(this->incomingCall);
    copy.newMessage = newMessage.value_or(this->newMessage);
    copy.sound = sound.value_or(this->sound);
    copy.preview = preview.value_or(this->preview);
    return copy;
}

QMap<QString, bool> NotificationPrefs::toMap() const
{
    return {{QStringLiteral("incomingCall"), incomingCall}, {QStringLiteral("newMessage"), newMessage},
        {QStringLiteral("sound"), sound}, {QStringLiteral("preview"), preview}};
}

// The fallbacks repeat the field defaults of the struct; change both together.
NotificationPrefs NotificationPrefs::fromMap(const QMap<QString, bool> &map)
{
    NotificationPrefs prefs;
    prefs.incomingCall = map.value(QStringLiteral("incomingCall"), true);
    prefs.newMessage = map.value(QStringLiteral("newMessage"), true);
    prefs.sound = map.value(QStringLiteral("sound"), true);
    prefs.preview = map.value(QStringLiteral("preview"), true);
    return prefs;
}

QString NotificationPrefs::toText() const
{
    return QStringList {piece("incomingCall", incomingCall), piece("newMessage", newMessage), piece("sound", sound),
        piece("preview", preview)}
        .join(QLatin1Char(','));
}

// Empty text gives an empty map and so all defaults.
NotificationPrefs NotificationPrefs::fromText(const QString &text)
{
    QMap<QString, bool> read;
    if (!text.isEmpty()) {
        for (const auto &part : text.split(QLatin1Char(','))) {
            const auto first = part.indexOf(QLatin1Char(':'));
            if (first < 0) {
                continue;
            }
            const auto last = part.lastIndexOf(QLatin1Char(':'));
            // The name ends at the first colon and the value starts after the last, so "sound:x:1"
            // turns sound on. Any value but "1" reads as off, and a repeated name takes its last
            // value.
            read.insert(part.left(first), part.mid(last + 1) == QLatin1String("1"));
        }
    }
    return fromMap(read);
}

QCoro::Task<NotificationPrefs> NotificationPrefsStore::load() const
{
    try {
        const auto value = co_await appSecureStore().read(QString::fromLatin1(key));
        co_return NotificationPrefs::fromText(value.value_or(QString()));
    } catch (const std::exception &) {
        co_return NotificationPrefs {};
    }
}

QCoro::Task<> NotificationPrefsStore::save(NotificationPrefs prefs) const
{
    try {
        co_await appSecureStore().write(QString::fromLatin1(key), prefs.toText());
    } catch (const std::exception &) {
        // The switch stays changed for this run.
    }
}

NotificationPrefsController::NotificationPrefsController(NotificationPrefs initial) : m_initial(initial) { }

// Returns the seed without reading the store, because build() is synchronous and load() is not.
NotificationPrefs NotificationPrefsController::build(kit::Ref &)
{
    return m_initial;
}

void NotificationPrefsController::setIncomingCall(bool on)
{
    set(state().copyWith(on));
}

// Position picks the switch: the leading std::nullopt keeps incomingCall, and the setters below
// skip one more each.
void NotificationPrefsController::setNewMessage(bool on)
{
    set(state().copyWith(std::nullopt, on));
}

void NotificationPrefsController::setSound(bool on)
{
    set(state().copyWith(std::nullopt, std::nullopt, on));
}

void NotificationPrefsController::setPreview(bool on)
{
    set(state().copyWith(std::nullopt, std::nullopt, std::nullopt, on));
}

void NotificationPrefsController::set(const NotificationPrefs &prefs)
{
    setState(prefs);
    // The temporary store is gone before the write ends. That works because save() takes prefs by
    // value and uses no member data but the static key.
    NotificationPrefsStore().save(prefs); // not awaited: the switch moves at once
}

const kit::Provider<std::shared_ptr<NotificationPrefsStore>> notificationPrefsStoreProvider {
    "notificationPrefsStoreProvider", [](kit::Ref &) { return std::make_shared<NotificationPrefsStore>(); }};

const kit::NotifierProvider<NotificationPrefsController> notificationPrefsProvider {"notificationPrefsProvider"};

} // namespace tervanis
