/*
 * Reads sent SMS messages and reusable templates from JSON. Both fromJson methods fill missing
 * values with defaults, and the readers in the unnamed namespace accept a number or its text form.
 * Counts and costs that can't be read become 0, while a date that can't be read stays absent.
 */
#include "domain/entities/sms.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// A number with a fraction is no count: only integers and texts of whole numbers are read.
qint64 smsReadInt(const QJsonValue &value)
{
    if (isInteger(value)) {
        return value.toInteger();
    }
    return parseWholeNumber(textShortest(value)).value_or(0);
}

double readDouble(const QJsonValue &value)
{
    // Fractions are kept here, unlike in the count reader: 0.05 and the text "0.05" are both
    // accepted.
    if (value.isDouble()) {
        return value.toDouble();
    }
    return parseReal(textShortest(value)).value_or(0.0);
}

std::optional<QDateTime> readDate(const QJsonValue &value)
{
    if (isAbsent(value)) {
        return std::nullopt;
    }
    return parseIsoInstantUtc(textShortest(value));
}

} // namespace

SmsMessage SmsMessage::fromJson(const QJsonObject &map)
{
    std::optional<QDateTime> sentAt = readDate(map.value("sent_at"_L1));
    // The creation time stands in both when "sent_at" is absent and when its text does not parse;
    // sentAt stays empty if neither gives an instant.
    if (!sentAt) {
        sentAt = readDate(map.value("created_at"_L1));
    }
    return SmsMessage {
        .id = textShortestOr(map, "id"_L1),
        .phoneNumber = textShortestOr(map, "phone_number"_L1),
        .message = textShortestOr(map, "message"_L1),
        .status = textShortestOr(map, "status"_L1, u"pending"_s),
        .segmentCount = smsReadInt(map.value("segment_count"_L1)),
        .cost = readDouble(map.value("cost"_L1)),
        .sentAt = sentAt,
    };
}

SmsTemplate SmsTemplate::fromJson(const QJsonObject &map)
{
    const QJsonValue active = map.value("is_active"_L1);
    return SmsTemplate {
        .name = textShortestOr(map, "name"_L1),
        .content = textShortestOr(map, "content"_L1),
        .category = textShortestOr(map, "category"_L1),
        .isActive = isAbsent(active) || isTrue(active),
    };
}

} // namespace tervanis
