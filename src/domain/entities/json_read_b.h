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

// Tolerant readers shared by the conversation, channel, e-mail, SMS, supervisor, outbound, gamification and video
// records. Number readers that differ from module to module stay private to their module's .cpp.
namespace tervanis::jsonb {

// A value of the wrong kind where a record's rules require one kind; it fails the read of the whole list.
class JsonFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Undefined (absent key) or null.
inline bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Whether a number was decoded as an integer. Qt's decoder keeps every whole-valued number as an integer, so
// 2.0 on the wire is the integer 2; only reals with a fraction (or beyond 64 bits) count as reals.
bool isInteger(const QJsonValue &value);

// The text form of a value: texts unchanged, integers in decimal, reals in their shortest form, booleans as
// true/false, lists and objects as compact JSON, absent or null as "".
QString text(const QJsonValue &value);

// The text form under a key, or the fallback when the key is absent or null (an empty text is a value).
QString str(const QJsonObject &object, QLatin1StringView key, const QString &fallback = {});

// The first of the keys that is present and not null gives its text form; none gives the fallback.
QString firstPresent(
    const QJsonObject &object, std::initializer_list<QLatin1StringView> keys, const QString &fallback = {});

// The first of the keys whose value is present, not null and has a non-empty text form; none gives "".
QString firstNonEmpty(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);

// The value of the first key that is present and not null (undefined when none is).
QJsonValue firstPresentValue(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);

// True only for the JSON value true.
inline bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// A real truncated toward zero and held to the 64-bit range; NaN gives 0.
qint64 truncateToInt64(double value);

// A whole decimal number (optional sign, blanks around allowed); nothing for anything else or out of range.
std::optional<qint64> parseWholeNumber(const QString &text);

// A finite real number (blanks around allowed); nothing for anything else.
std::optional<double> parseReal(const QString &text);

// The elements of a list turned into text, empty texts dropped; anything else gives an empty list.
QStringList nonEmptyTexts(const QJsonValue &value);

// ISO-8601 date and time (a blank may stand for "T"; a date alone is its local midnight; without a zone the time
// is local) as an absolute instant in UTC; nothing for an empty or unparsable text.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// The local two-digit hour and minute ("09:05") of an ISO-8601 text; "" when empty or unparsable.
QString localHourMinute(const QString &isoText);
QString localHourMinute(const QDateTime &instant);
// The local "dd/MM HH:mm" of an instant.
QString localDayMonthHourMinute(const QDateTime &instant);

} // namespace tervanis::jsonb
