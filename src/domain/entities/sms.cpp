#include "domain/entities/sms.h"

#include "domain/entities/json_read_b.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace jsonb;

namespace {

// A number with a fraction is no count: only integers and texts of whole numbers are read.
qint64 readInt(const QJsonValue &value)
{
    if (isInteger(value)) {
        return value.toInteger();
    }
    return parseWholeNumber(text(value)).value_or(0);
}

double readDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    return parseReal(text(value)).value_or(0.0);
}

std::optional<QDateTime> readDate(const QJsonValue &value)
{
    if (isAbsent(value)) {
        return std::nullopt;
    }
    return parseIsoDateTime(text(value));
}

} // namespace

SmsMessage SmsMessage::fromJson(const QJsonObject &map)
{
    std::optional<QDateTime> sentAt = readDate(map.value("sent_at"_L1));
    if (!sentAt) {
        sentAt = readDate(map.value("created_at"_L1));
    }
    return SmsMessage {
        .id = str(map, "id"_L1),
        .phoneNumber = str(map, "phone_number"_L1),
        .message = str(map, "message"_L1),
        .status = str(map, "status"_L1, u"pending"_s),
        .segmentCount = readInt(map.value("segment_count"_L1)),
        .cost = readDouble(map.value("cost"_L1)),
        .sentAt = sentAt,
    };
}

SmsTemplate SmsTemplate::fromJson(const QJsonObject &map)
{
    const QJsonValue active = map.value("is_active"_L1);
    return SmsTemplate {
        .name = str(map, "name"_L1),
        .content = str(map, "content"_L1),
        .category = str(map, "category"_L1),
        .isActive = isAbsent(active) || isTrue(active),
    };
}

} // namespace tervanis
