/*
 * Turns the JSON of a contact's deals, tickets and activities into plain values and decides which
 * deals and tickets count as open. Defaults replace keys that are missing or null, while a text
 * that is present but empty stays empty.
 */
#include "domain/entities/crm_entities.h"

#include "domain/entities/json_read.h"

namespace tervanis {

using json::textOr;

Deal Deal::fromJson(const QJsonObject &json)
{
    Deal deal;
    deal.id = textOr(json, QLatin1StringView("id"), {});
    deal.title = textOr(json, QLatin1StringView("title"), {});
    deal.value = json::looseNumber(json.value(QLatin1StringView("value")));
    // Currency is stricter than the other texts: an empty one also becomes MXN, so a deal read
    // here always has a currency.
    const QString currency = textOr(json, QLatin1StringView("currency"), {});
    deal.currency = currency.isEmpty() ? QStringLiteral("MXN") : currency;
    deal.status = textOr(json, QLatin1StringView("status"), QStringLiteral("open"));
    return deal;
}

bool Deal::isOpen() const
{
    return status == QLatin1String("open");
}

Ticket Ticket::fromJson(const QJsonObject &json)
{
    Ticket ticket;
    ticket.id = textOr(json, QLatin1StringView("id"), {});
    ticket.ticketNumber = json::looseInt(json.value(QLatin1StringView("ticket_number")));
    ticket.subject = textOr(json, QLatin1StringView("subject"), {});
    ticket.status = textOr(json, QLatin1StringView("status"), QStringLiteral("open"));
    ticket.priority = textOr(json, QLatin1StringView("priority"), QStringLiteral("medium"));
    return ticket;
}

// Open is whatever is not finished, so an unknown status such as "pending" counts as open; a deal
// is open only on exactly "open".
bool Ticket::isOpen() const
{
    return status != QLatin1String("resolved") && status != QLatin1String("closed");
}

Activity Activity::fromJson(const QJsonObject &json)
{
    Activity activity;
    activity.id = textOr(json, QLatin1StringView("id"), {});
    activity.type = textOr(json, QLatin1StringView("type"), QStringLiteral("note"));
    activity.subject = textOr(json, QLatin1StringView("subject"), {});
    activity.body = textOr(json, QLatin1StringView("body"), {});
    activity.isCompleted = json::flag(json, QLatin1StringView("is_completed"));
    return activity;
}

} // namespace tervanis
