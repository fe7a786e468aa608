/*
 * Reads and changes the call settings of one PBX extension. Loading is a single GET mapped to the
 * settings struct. Updating is a read, merge and write: it fetches the record, keeps the writable
 * keys, lays the requested changes over them and PUTs the result. The settings returned afterwards
 * are worked out locally from what was fetched and sent, not from the answer to the PUT.
 */
#include "extension_settings_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

namespace tervanis {

namespace {

// The only keys the PBX accepts back on an extension record, in the order it documents them.
const char *const kWritableKeys[] = {"caller_id_name", "caller_id_number", "display_name", "do_not_disturb",
    "call_waiting_enabled", "call_forwarding_enabled", "forward_to", "forward_type", "forward_ring_timeout",
    "is_active", "max_concurrent_calls", "recording_enabled", "voicemail_enabled", "user_id"};

QString pathFor(const QString &extensionId)
{
    return QStringLiteral("/pbx/extensions/") + api::seg(extensionId);
}

// An answer that is not an object counts as an empty record.
QJsonObject record(const QJsonValue &body)
{
    return body.isObject() ? body.toObject() : QJsonObject {};
}

ExtensionCallSettings settingsFrom(const QJsonObject &record)
{
    ExtensionCallSettings settings;
    settings.doNotDisturb = json::flag(record, QLatin1StringView("do_not_disturb"));
    settings.callWaiting = json::flag(record, QLatin1StringView("call_waiting_enabled"));
    settings.callForwarding = json::flag(record, QLatin1StringView("call_forwarding_enabled"));
    settings.forwardTo = json::text(record, QLatin1StringView("forward_to"));
    return settings;
}

} // namespace

ApiExtensionSettingsRepository::ApiExtensionSettingsRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<ExtensionCallSettings> ApiExtensionSettingsRepository::load(QString extensionId)
{
    co_return settingsFrom(record(co_await api::get(*m_client, pathFor(extensionId))));
}

QCoro::Task<ExtensionCallSettings> ApiExtensionSettingsRepository::update(
    QString extensionId, ExtensionCallSettingsChange change)
{
    QJsonObject fetched = record(co_await api::get(*m_client, pathFor(extensionId)));
    QJsonObject body;
    for (const char *key : kWritableKeys) {
        const QString name = QString::fromLatin1(key);
        // Copies just the keys the server sent, so none is invented with a null value; keys
        // outside the list, such as an id, stay out of the PUT.
        if (fetched.contains(name)) {
            body.insert(name, fetched.value(name));
        }
    }
    // Tests whether a change was given, not its value: a dnd of false is written over a fetched
    // true. In the same way an empty forwardTo is still sent. This must follow the copy above, or
    // the fetched values would win.
    if (change.dnd) {
        body.insert(QStringLiteral("do_not_disturb"), *change.dnd);
    }
    if (change.callWaiting) {
        body.insert(QStringLiteral("call_waiting_enabled"), *change.callWaiting);
    }
    if (change.forwarding) {
        body.insert(QStringLiteral("call_forwarding_enabled"), *change.forwarding);
    }
    if (change.forwardTo) {
        body.insert(QStringLiteral("forward_to"), *change.forwardTo);
    }
    co_await api::put(*m_client, pathFor(extensionId), body);
    // Reached only when the PUT did not throw, so the result never shows changes from a failed
    // request.
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        fetched.insert(it.key(), it.value());
    }
    co_return settingsFrom(fetched);
}

} // namespace tervanis
