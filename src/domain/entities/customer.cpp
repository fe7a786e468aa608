/*
 * Maps customer records and their past interactions to value types, accepting several spellings
 * for the same field. Where spellings compete, the first key that is present wins, even if its
 * text is empty.
 */
#include "domain/entities/customer.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

CustomerCard CustomerCard::fromJson(const QJsonObject &map)
{
    QString name;
    // The name is assembled from first and last name only when neither full key is present; an
    // empty "name" is kept and blocks that fallback.
    const QJsonValue named = firstPresentValue(map, {"name"_L1, "full_name"_L1});
    if (isAbsent(named)) {
        name = textShortestOr(map, "first_name"_L1) + u' ' + textShortestOr(map, "last_name"_L1);
    } else {
        name = textShortest(named);
    }
    // The final trim removes the joining blank when one half of an assembled name is missing.
    // Either VIP key alone is enough to set the flag.
    return CustomerCard {
        .found = true,
        .name = name.trimmed(),
        .email = textShortestOr(map, "email"_L1),
        .phone = textShortestFirstPresent(map, {"phone"_L1, "phone_number"_L1, "mobile"_L1}),
        .company = textShortestFirstPresent(map, {"company"_L1, "company_name"_L1, "organization"_L1}),
        .title = textShortestFirstPresent(map, {"title"_L1, "position"_L1, "job_title"_L1}),
        .vip = isTrue(map.value("is_vip"_L1)) || isTrue(map.value("vip"_L1)),
    };
}

CustomerInteraction CustomerInteraction::fromJson(const QJsonObject &map)
{
    return CustomerInteraction {
        .channel = textShortestOr(map, "channel"_L1),
        .type = textShortestFirstPresent(map, {"type"_L1, "interaction_type"_L1}),
        .summary = textShortestFirstPresent(map, {"summary"_L1, "subject"_L1, "description"_L1}),
        .createdAt = textShortestFirstPresent(map, {"created_at"_L1, "occurred_at"_L1}),
    };
}

} // namespace tervanis
