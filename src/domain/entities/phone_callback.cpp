/*
 * Reads a scheduled call-back from JSON, tells whether it is still open and formats its time for
 * display. The schedule stays as received text in the struct and is parsed again on each whenLabel
 * call.
 */
#include "domain/entities/phone_callback.h"

#include "domain/entities/json_read.h"

namespace tervanis {

// The parameter shares its name with the json namespace, but lookup before "::" considers only
// namespaces, types and templates whose specializations are types, so json::text still finds the
// function.
PhoneCallback PhoneCallback::fromJson(const QJsonObject &json)
{
    using json::textFirstPresent;
    PhoneCallback callback;
    callback.id = json::text(json, QLatin1StringView("id"));
    callback.number = textFirstPresent(json, {QLatin1StringView("callback_number"), QLatin1StringView("number")});
    callback.name = textFirstPresent(json, {QLatin1StringView("name"), QLatin1StringView("caller_id_name")});
    callback.status = json::textOr(json, QLatin1StringView("status"), QStringLiteral("pending"));
    callback.scheduledAt = json::text(json, QLatin1StringView("scheduled_at"));
    callback.attemptCount = json::strictInt(json, QLatin1StringView("attempt_count"));
    callback.maxAttempts = json::strictInt(json, QLatin1StringView("max_attempts"));
    return callback;
}

bool PhoneCallback::isPending() const
{
    // Exact matches only: any other status, including one in capitals, counts as no longer
    // pending.
    return status == QLatin1String("pending") || status == QLatin1String("scheduled")
        || status == QLatin1String("calling");
}

QString PhoneCallback::whenLabel() const
{
    if (scheduledAt.isEmpty()) {
        return QStringLiteral("Sin programar");
    }
    // The platform stores the time it was given in UTC; with a zone it is the agent's local time that matters.
    const auto parsed = json::parseIsoDateTime(scheduledAt);
    // An instant of 15:00 UTC shows as 12:00 on a machine at UTC-3. Text that does not parse takes
    // the path below.
    if (parsed && parsed->timeSpec() != Qt::LocalTime) {
        return parsed->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
    }
    return json::shortWhenFromText(scheduledAt);
}

} // namespace tervanis
