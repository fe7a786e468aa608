#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <stdexcept>

// Small tolerant readers shared by the entity modules. Every entity states which of them it uses; none of them
// throws except where a record's rules say a read fails (JsonReadError). Number readers that differ from module to
// module stay private to their module's .cpp.
namespace tervanis::json {

// A read that the record's rules refuse (a value of the wrong JSON type where a number or object is required).
class JsonReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A record refused for its content (for instance a stored session without a refresh token), or a value of the wrong
// kind where a record's rules require one kind, which fails the read of the whole list.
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

// True only for the JSON value true under the key.
bool flag(const QJsonObject &object, QLatin1StringView key);

// The text form of a value with reals in their shortest form: texts unchanged, numbers the decoder kept as integers
// in decimal, every other number shortest (1e19 gives "1e+19"), booleans as true/false, lists and objects as compact
// JSON, absent or null as "". The records that read numbers this way use the textShortest family throughout.
QString textShortest(const QJsonValue &value);
// The shortest text form under a key, or the fallback when the key is absent or null (an empty text is a value).
QString textShortestOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback = {});
// The first of the keys that is present and not null gives its shortest text form; none gives the fallback.
QString textShortestFirstPresent(
    const QJsonObject &object, std::initializer_list<QLatin1StringView> keys, const QString &fallback = {});
// The first of the keys whose shortest text form, untrimmed, is non-empty; none gives "".
QString textShortestFirstNonEmpty(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);

// The value of the first key that is present and not null (undefined when none is).
QJsonValue firstPresentValue(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);

// Whether a number was decoded as an integer. Qt's decoder keeps every whole-valued number as an integer, so
// 2.0 on the wire is the integer 2; only reals with a fraction (or beyond 64 bits) count as reals.
bool isInteger(const QJsonValue &value);

// True only for the JSON value true.
inline bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// A JSON number truncated toward zero and clamped to 64 bits; absent or null gives 0; any other type throws
// JsonTypeError.
qint64 strictInt(const QJsonObject &object, QLatin1StringView key);
// A JSON number truncated toward zero (clamped); anything else gives 0.
qint64 looseInt(const QJsonValue &value);
// A JSON number as a real; anything else gives 0.
double looseNumber(const QJsonValue &value);
// A real truncated toward zero and clamped to 64 bits; NaN gives 0.
qint64 truncateToInt(double value);

// A whole decimal number (optional sign, blanks around allowed); nothing for anything else or out of range.
std::optional<qint64> parseWholeNumber(const QString &text);

// A finite real number (blanks around allowed); nothing for anything else.
std::optional<double> parseReal(const QString &text);

// The elements of a list in their shortest text form, empty texts dropped; anything else gives an empty list.
QStringList nonEmptyTexts(const QJsonValue &value);

// The object under a key: absent or null give an empty object; another type throws JsonTypeError.
QJsonObject strictObject(const QJsonObject &object, QLatin1StringView key);

// ISO-8601 date-time: a blank may stand for "T", a date alone is its midnight, no zone means local time.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// ISO-8601 date and time, untrimmed (a blank may stand for "T"; a date alone is its local midnight; without a zone
// the time is local) as an absolute instant in UTC; nothing for an empty or unparsable text.
std::optional<QDateTime> parseIsoInstantUtc(const QString &text);

// Minutes unpadded, ":" and two-digit seconds (65 -> 1:05).
QString minutesSeconds(qint64 seconds);

// The short label of a server time text: "dd/MM HH:mm" cut from the text as received, without conversion.
QString shortWhenFromText(const QString &text);

// The local two-digit hour and minute ("09:05") of an ISO-8601 text read as parseIsoInstantUtc does; "" when empty
// or unparsable.
QString localHourMinute(const QString &isoText);
QString localHourMinute(const QDateTime &instant);
// The local "dd/MM HH:mm" of an instant.
QString localDayMonthHourMinute(const QDateTime &instant);

} // namespace tervanis::json
