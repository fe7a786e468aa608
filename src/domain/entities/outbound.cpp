/*
 * Builds the outbound campaign records from JSON objects and picks the text that stands for a
 * contact or a disposition. Each fromJson passes its fields through the small readers in the
 * unnamed namespace, which accept several spellings of a value and turn an unusable count, flag or
 * field set into 0, false or an empty object. The results are plain values with no link back to
 * the JSON. The designated initializers must follow the order in which the header declares the
 * members, or the code does not compile.
 */
#include "domain/entities/outbound.h"

#include "domain/entities/json_read.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

QString readStr(const QJsonObject &object, QLatin1StringView key)
{
    return textShortest(object.value(key));
}

// Accepts numbers and texts of whole numbers: 3 and "3" both give 3. A number with a fraction goes
// through truncateToInt instead of being refused, and a text that does not parse counts as 0.
qint64 readInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        return isInteger(value) ? value.toInteger() : truncateToInt(value.toDouble());
    }
    return parseWholeNumber(textShortest(value)).value_or(0);
}

// True for the boolean, the integer 1 and the exact texts "true" and "1". Everything else is
// false, including 2, "TRUE" and a missing key.
bool readBool(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (isInteger(value)) {
        return value.toInteger() == 1;
    }
    return value.isString() && (value.toString() == "true"_L1 || value.toString() == "1"_L1);
}

// Custom fields may come as an object or as a text that itself holds JSON, so the text
// "{\"plan\":\"A\"}" yields an object with the key plan. Arrays, broken JSON and blank texts yield
// an empty object, which callers can't tell from one that was sent empty.
QJsonObject readFields(const QJsonValue &value)
{
    if (value.isObject()) {
        return value.toObject();
    }
    if (value.isString() && !value.toString().trimmed().isEmpty()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(value.toString().toUtf8());
        if (decoded.isObject()) {
            return decoded.object();
        }
    }
    return {};
}

} // namespace

OutboundCampaign OutboundCampaign::fromJson(const QJsonObject &object)
{
    return OutboundCampaign {
        .id = readStr(object, "id"_L1),
        .name = readStr(object, "name"_L1),
        .status = readStr(object, "status"_L1),
    };
}

OutboundSession OutboundSession::fromJson(const QJsonObject &object)
{
    return OutboundSession {
        .agentStatus = readStr(object, "agent_status"_L1),
        .currentContactId = readStr(object, "current_contact_id"_L1),
        .currentAttemptId = readStr(object, "current_attempt_id"_L1),
    };
}

CampaignContact CampaignContact::fromJson(const QJsonObject &object)
{
    return CampaignContact {
        .id = readStr(object, "id"_L1),
        .phoneNumber = readStr(object, "phone_number"_L1),
        .firstName = readStr(object, "first_name"_L1),
        .lastName = readStr(object, "last_name"_L1),
        .name = readStr(object, "name"_L1),
        .email = readStr(object, "email"_L1),
        .company = readStr(object, "company"_L1),
        .customFields = readFields(object.value("custom_fields"_L1)),
        .attempts = readInt(object.value("attempts"_L1)),
        .dispositionCode = readStr(object, "disposition_code"_L1),
    };
}

QString CampaignContact::displayName() const
{
    // Trimming after the join removes the space left by a missing half: an empty first name with
    // "Ruiz" gives "Ruiz", and two empty halves give an empty text that falls through to the
    // single name field.
    const QString fullName = (firstName + u' ' + lastName).trimmed();
    if (!fullName.isEmpty()) {
        return fullName;
    }
    const QString trimmedName = name.trimmed();
    // The phone number is the last resort and is returned as stored, so the result can still be
    // empty when the record has no number.
    return trimmedName.isEmpty() ? phoneNumber : trimmedName;
}

CampaignScript CampaignScript::fromJson(const QJsonObject &object)
{
    return CampaignScript {
        .name = readStr(object, "name"_L1),
        .content = readStr(object, "content"_L1),
        .isDefault = readBool(object.value("is_default"_L1)),
        .displayOrder = readInt(object.value("display_order"_L1)),
    };
}

namespace outbound {

Disposition Disposition::fromJson(const QJsonObject &object)
{
    return Disposition {
        .code = readStr(object, "code"_L1),
        .name = readStr(object, "name"_L1),
        .category = readStr(object, "category"_L1),
        .isSuccess = readBool(object.value("is_success"_L1)),
        .addToDnc = readBool(object.value("add_to_dnc"_L1)),
        .color = readStr(object, "color"_L1),
        .displayOrder = readInt(object.value("display_order"_L1)),
    };
}

QString Disposition::label() const
{
    // A name made only of blanks counts as missing and the code takes its place; a real name is
    // returned without its outer blanks.
    const QString trimmedName = name.trimmed();
    return trimmedName.isEmpty() ? code : trimmedName;
}

} // namespace outbound

} // namespace tervanis
