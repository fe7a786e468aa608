#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <stdexcept>

// Small tolerant readers shared by the entity modules. Every entity states which of them it uses; none of them
// throws except where a record's rules say a read fails (JsonReadError).
namespace tervanis::json {

// A read that the record's rules refuse (a value of the wrong JSON type where a number or object is required).
class JsonReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A record refused for its content (for instance a stored session without a refresh token).
class JsonFormatError : public JsonReadError
{
public:
    using JsonReadError::JsonReadError;
};

// A value of the wrong JSON type.
class JsonTypeError : public JsonReadError
{
public:
    using JsonReadError::JsonReadError;
};

bool isAbsent(const QJsonValue &value); // undefined or null

// The text form of a value: strings as they are, numbers in decimal, booleans as true/false, absent or null as "".
QString text(const QJsonValue &value);
QString text(const QJsonObject &object, QLatin1StringView key);
// The text of the first key whose value is neither absent nor null ("" when none is present).
QString textFirstPresent(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);
// The trimmed text of the first key whose trimmed text is non-empty ("" when none).
QString textFirstNonEmpty(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);
// The text of the value, or the fallback when the key is absent or null.
QString textOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback);

// True only for the JSON value true.
bool flag(const QJsonObject &object, QLatin1StringView key);

// A JSON number truncated toward zero and clamped to 64 bits; absent or null gives 0; any other type throws
// JsonTypeError.
qint64 strictInt(const QJsonObject &object, QLatin1StringView key);
// A JSON number truncated toward zero (clamped); anything else gives 0.
qint64 looseInt(const QJsonValue &value);
// A JSON number as a real; anything else gives 0.
double looseNumber(const QJsonValue &value);
// A finite real truncated toward zero and clamped to 64 bits.
qint64 truncateToInt(double value);

// The object under a key: absent or null give an empty object; another type throws JsonTypeError.
QJsonObject strictObject(const QJsonObject &object, QLatin1StringView key);

// ISO-8601 date-time: a blank may stand for "T", a date alone is its midnight, no zone means local time.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// Minutes unpadded, ":" and two-digit seconds (65 -> 1:05).
QString minutesSeconds(qint64 seconds);

// The short label of a server time text: "dd/MM HH:mm" cut from the text as received, without conversion.
QString shortWhenFromText(const QString &text);

} // namespace tervanis::json
