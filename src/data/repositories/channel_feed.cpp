/*
 * Turns channel answers into message lists and keeps such a list fresh. The envelope readers pull
 * the raw records out of differently shaped answers, newestFirst uses the times in those raw
 * records to put the converted messages in order, and poll repeats a caller's fetch for as long as
 * its stream is read.
 */
#include "channel_feed.h"

#include "core/network/app_failure.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

#include <algorithm>

namespace tervanis::channelfeed {

using L = QLatin1StringView;

QJsonObject requireObject(const QJsonValue &body)
{
    if (!body.isObject()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("Respuesta inesperada del canal"));
    }
    return body.toObject();
}

QList<QJsonObject> byMessagesThenData(const QJsonObject &body)
{
    for (const L key : {L("messages"), L("data")}) {
        const QJsonValue value = body.value(key);
        // The first key that is present decides: an empty "messages" list gives an empty result
        // without looking at "data".
        if (!json::isAbsent(value)) {
            return api::asList(value);
        }
    }
    return {};
}

QList<QJsonObject> byDataMessages(const QJsonValue &body)
{
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(L("data"));
    if (data.isObject() && data.toObject().value(L("messages")).isArray()) {
        return api::asList(data.toObject().value(L("messages")));
    }
    if (data.isArray()) {
        return api::asList(data);
    }
    return api::asList(object.value(L("messages")));
}

namespace {
std::optional<QDateTime> timeOf(const QJsonObject &record, std::initializer_list<QLatin1StringView> keys)
{
    for (const L key : keys) {
        const QString text = json::text(record.value(key));
        if (text.isEmpty()) {
            continue;
        }
        // Text that does not parse does not end the search; the next key gets its turn.
        if (const auto parsed = json::parseIsoDateTime(text)) {
            return parsed;
        }
    }
    return std::nullopt;
}
} // namespace

bool isAscending(const QList<QJsonObject> &records, std::initializer_list<QLatin1StringView> timeKeys)
{
    if (records.size() < 2) {
        return false;
    }
    // Only the two ends are compared, so records out of order in between go unnoticed. Equal or
    // unreadable times count as not ascending.
    const auto first = timeOf(records.first(), timeKeys);
    const auto last = timeOf(records.last(), timeKeys);
    return first && last && *first < *last;
}

QList<ChannelMsg> newestFirst(
    QList<ChannelMsg> messages, const QList<QJsonObject> &records, std::initializer_list<QLatin1StringView> timeKeys)
{
    // Records timed 10:00 then 10:05 cause a reversal; 10:05 then 10:00 leave the messages alone.
    if (messages.size() >= 2 && isAscending(records, timeKeys)) {
        std::reverse(messages.begin(), messages.end());
    }
    return messages;
}

QCoro::AsyncGenerator<QList<ChannelMsg>> poll(
    kit::Ref &ref, std::function<QCoro::Task<QList<ChannelMsg>>()> fetch, std::chrono::milliseconds period)
{
    QList<ChannelMsg> first = co_await fetch();
    co_yield first;
    for (;;) {
        co_await ref.sleep(period);
        std::optional<QList<ChannelMsg>> next;
        try {
            next = co_await fetch();
        } catch (const kit::ProviderCancelled &) {
            throw;
        } catch (const std::exception &) {
            // A passing failure keeps the last thread on screen; the next tick tries again.
        }
        // Empty only after a failed fetch; a fetched list without messages is still delivered.
        if (next) {
            co_yield *next;
        }
    }
}

} // namespace tervanis::channelfeed
