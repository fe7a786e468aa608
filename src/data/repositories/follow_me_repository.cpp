/*
 * Fetches the follow-me set-up of an extension in two steps and switches it on or off. The first
 * request finds the set-up by extension and yields its id; the second uses that id to fetch the
 * destinations. The steps fail differently: errors of the first reach the caller, apart from not
 * found, while the second falls back to an empty list. setEnabled takes the same id, not the
 * extension's.
 */
#include "follow_me_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/follow_me.h"
#include "domain/entities/json_read.h"

#include <algorithm>

namespace tervanis {

ApiFollowMeRepository::ApiFollowMeRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<std::optional<FollowMeConfig>> ApiFollowMeRepository::forExtension(QString extensionId)
{
    QJsonValue body;
    try {
        body = co_await api::get(*m_client, QStringLiteral("/pbx/follow-me/extension/") + api::seg(extensionId));
    } catch (const AppFailure &failure) {
        if (failure.kind() == FailureKind::notFound) {
            co_return std::nullopt; // the extension has no follow-me
        }
        throw;
    }
    const QJsonObject record = body.isObject() ? body.toObject() : QJsonObject {};
    FollowMeConfig config;
    config.id = json::text(record, QLatin1StringView("id"));
    // Without an id neither the destinations nor setEnabled could address the set-up, so it counts
    // as none.
    if (config.id.isEmpty()) {
        co_return std::nullopt;
    }
    config.name = json::text(record, QLatin1StringView("name"));
    config.enabled = json::flag(record, QLatin1StringView("is_enabled"));
    config.strategy = json::text(record, QLatin1StringView("strategy"));
    config.ringTimeout = json::strictInt(record, QLatin1StringView("ring_timeout"));
    (void)json::strictInt(record, QLatin1StringView("initial_ring_time"));
    (void)json::strictInt(record, QLatin1StringView("total_timeout"));
    config.destinations = co_await destinations(config.id);
    co_return config;
}

QCoro::Task<QList<FollowMeDestination>> ApiFollowMeRepository::destinations(QString id)
{
    // The list is an extra: without it the set-up still shows, so no failure of this request surfaces.
    QList<FollowMeDestination> list;
    try {
        const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/pbx/follow-me/") + api::seg(id));
        const QJsonObject object = body.isObject() ? body.toObject() : QJsonObject {};
        const QJsonValue data = object.value(QLatin1StringView("data"));
        // The list may sit in data.destinations or in a top-level "destinations"; the nested one
        // is preferred. Undefined marks "not found yet" and leads to the second place.
        QJsonValue items = data.isObject() ? data.toObject().value(QLatin1StringView("destinations"))
                                           : QJsonValue(QJsonValue::Undefined);
        if (json::isAbsent(items)) {
            items = object.value(QLatin1StringView("destinations"));
        }
        // toArray gives an empty array for anything that is not a list, so such an answer yields
        // no destinations.
        for (const QJsonValue &element : items.toArray()) {
            if (!element.isObject()) {
                continue;
            }
            const QJsonObject entry = element.toObject();
            FollowMeDestination destination;
            destination.number = json::text(entry, QLatin1StringView("destination_number"));
            destination.type = json::text(entry, QLatin1StringView("destination_type"));
            destination.priority = json::strictInt(entry, QLatin1StringView("priority"));
            destination.ringTimeout = json::strictInt(entry, QLatin1StringView("ring_timeout"));
            list.append(destination);
        }
        // Lowest priority number first, with ties kept in the server's order: priorities 2, 1, 1
        // become the two 1s as received, then the 2.
        std::stable_sort(list.begin(), list.end(),
            [](const FollowMeDestination &a, const FollowMeDestination &b) { return a.priority < b.priority; });
    } catch (...) {
        // Drops entries read before the failure, so the caller sees the whole list or none of it,
        // never a part.
        list.clear();
    }
    co_return list;
}

QCoro::Task<> ApiFollowMeRepository::setEnabled(QString id, bool enabled)
{
    // The action is in the path alone, so an undefined value is passed in place of a JSON body.
    co_await api::post(*m_client,
        QStringLiteral("/pbx/follow-me/") + api::seg(id)
            + (enabled ? QStringLiteral("/enable") : QStringLiteral("/disable")),
        QJsonValue(QJsonValue::Undefined));
}

} // namespace tervanis
