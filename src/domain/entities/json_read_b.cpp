/*
 * Turns loosely typed JSON values into texts, whole numbers, reals, lists and local clock labels,
 * and reports unusable input through the return value: an empty text, the caller's fallback, an
 * undefined value or nullopt. Lookups by key end in text(), the one place where a value's type
 * decides its wording. Date texts pass through parseIsoDateTime, which yields a UTC instant, and
 * the label functions convert that instant to local time. No state is kept between calls.
 */
#include "domain/entities/json_read_b.h"

#include <QJsonDocument>
#include <QLocale>
#include <QVariant>

#include <cmath>
#include <ctime>
#include <limits>

namespace tervanis::jsonb {

bool isInteger(const QJsonValue &value)
{
    // toVariant() exposes how the number is stored: LongLong for an integer, Double for a real, so
    // 2.5 gives false.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers are printed apart because a double holds whole numbers exactly only up to 2^53;
        // 9007199254740993 would otherwise lose its last digit.
        if (isInteger(value)) {
            return QString::number(value.toInteger());
        }
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString str(const QJsonObject &object, QLatin1StringView key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return isAbsent(value) ? fallback : text(value);
}

// Stops at the first key that is present, even if its text is empty: {"a": "", "b": "x"} read with
// a, b gives "", where firstNonEmpty gives "x".
QString firstPresent(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys, const QString &fallback)
{
    const QJsonValue value = firstPresentValue(object, keys);
    return isAbsent(value) ? fallback : text(value);
}

QString firstNonEmpty(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        const QString value = text(object.value(key));
        // Nothing is trimmed, so a single blank counts as non-empty; an empty list also wins, as
        // its text is "[]".
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

QJsonValue firstPresentValue(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        const QJsonValue value = object.value(key);
        if (!isAbsent(value)) {
            return value;
        }
    }
    // Undefined is spelled out because a default-built QJsonValue is null; isAbsent accepts both.
    return QJsonValue(QJsonValue::Undefined);
}

qint64 truncateToInt64(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates instead of overflowing.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    // The comparison is strict because -2^63 itself fits in qint64. Casting a double outside the
    // range is undefined behaviour, so both bounds must be checked before the cast.
    if (value < -limit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

std::optional<qint64> parseWholeNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Only an optional sign and decimal digits: toLongLong alone would also take locale-free forms we refuse.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A sign counts only in first place and with something after it, so "+5" gives 5 while "-"
        // and "1-2" are refused.
        const bool sign = i == 0 && (c == u'-' || c == u'+') && trimmed.size() > 1;
        if (!sign && (c < u'0' || c > u'9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok, 10);
    // Digits alone do not prove the value fits: 9223372036854775808 passes the loop and fails
    // here.
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

std::optional<double> parseReal(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

QStringList nonEmptyTexts(const QJsonValue &value)
{
    QStringList result;
    if (!value.isArray()) {
        return result;
    }
    const QJsonArray list = value.toArray();
    for (const QJsonValue &element : list) {
        QString item = text(element);
        // Null elements vanish here, while 0 and false stay as "0" and "false".
        if (!item.isEmpty()) {
            result.append(std::move(item));
        }
    }
    return result;
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // An offset in the text is applied here: 10:00 with -03:00 becomes 13:00 UTC.
    return parsed.toUTC();
}

namespace {

// The operating system's local calendar time of an instant. QDateTime::toLocalTime costs some microseconds per
// call, which adds up to a visible pause over a long thread; the C library answers the same question at once.
std::optional<std::tm> localCalendarTime(const QDateTime &instant)
{
    const std::time_t seconds = static_cast<std::time_t>(instant.toSecsSinceEpoch());
    std::tm local {};
#ifdef Q_OS_WIN
    // The two platform calls take their arguments in opposite order and signal failure
    // differently: a non-zero code here, a null pointer from localtime_r. Both fill the caller's
    // own struct instead of a shared static one.
    if (localtime_s(&local, &seconds) != 0) {
        return std::nullopt;
    }
#else
    if (localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
#endif
    return local;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString localHourMinute(const QString &isoText)
{
    const std::optional<QDateTime> when = parseIsoDateTime(isoText);
    if (!when) {
        return {};
    }
    return localHourMinute(*when);
}

QString localHourMinute(const QDateTime &instant)
{
    const std::optional<std::tm> local = localCalendarTime(instant);
    if (!local) {
        // Slower Qt conversion, used only when the C library cannot represent the instant.
        return instant.toLocalTime().toString(QStringLiteral("HH:mm"));
    }
    return twoDigits(local->tm_hour) + u':' + twoDigits(local->tm_min);
}

QString localDayMonthHourMinute(const QDateTime &instant)
{
    const std::optional<std::tm> local = localCalendarTime(instant);
    if (!local) {
        return instant.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
    }
    // tm_mon counts from 0, so January needs the + 1 to print as "01".
    return twoDigits(local->tm_mday) + u'/' + twoDigits(local->tm_mon + 1) + u' ' + twoDigits(local->tm_hour) + u':'
        + twoDigits(local->tm_min);
}

} // namespace tervanis::jsonb
