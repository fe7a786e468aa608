/*
 * Shared helpers that the entities use to read server JSON whose types can't be relied on. One
 * group turns values into text, another into numbers; the loose readers answer odd input with a
 * neutral value, while the strict ones throw JsonTypeError on a wrong type. The key-list variants
 * try alternative names in order and differ in whether an empty text ends the search. The rest
 * parses ISO times and formats them for display, in local time except where the text's own digits
 * are reused. Nothing here keeps state between calls.
 */
#include "domain/entities/json_read.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTime>
#include <QVariant>

#include <cmath>
#include <ctime>
#include <limits>

namespace tervanis::json {

// A missing key and an explicit null are treated alike throughout; an empty text, 0 and false
// count as present.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

namespace {

// Whole numbers that fit 64 bits are kept as integers by the parser, so toInteger gives them exactly.
constexpr double int64Bound = 9223372036854775808.0;

bool holdsInteger(double number)
{
    // The strict bounds make the later cast to qint64 defined. They also reject infinity, and NaN
    // fails because it never equals itself.
    return number == std::trunc(number) && number > -int64Bound && number < int64Bound;
}

QString numberText(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (holdsInteger(number)) {
        // toInteger returns the exact stored integer; the cast double is only the answer for a
        // value it can't give as an integer.
        return QString::number(value.toInteger(static_cast<qint64>(number)));
    }
    // Whole numbers beyond 64 bits print as reals do on the server, with a fraction.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e21) {
        // 1e20 prints as "100000000000000000000.0"; from 1e21 on, the shortest form below takes
        // over.
        return QString::number(number, 'f', 0) + QStringLiteral(".0");
    }
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Never fails: null and undefined give an empty text, and arrays and objects come back as compact
// JSON, so a caller expecting a plain text may receive braces.
QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString text(const QJsonObject &object, QLatin1StringView key)
{
    return text(object.value(key));
}

// Stops at the first key that is neither missing nor null, even if its text is empty;
// textFirstNonEmpty would go on to the next key.
QString textFirstPresent(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        const QJsonValue value = object.value(key);
        if (!isAbsent(value)) {
            return text(value);
        }
    }
    return {};
}

QString textFirstNonEmpty(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        // The returned text is the trimmed one, so blanks count as empty and never reach the
        // caller.
        const QString value = text(object.value(key)).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

QString textOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return isAbsent(value) ? fallback : text(value);
}

bool flag(const QJsonObject &object, QLatin1StringView key)
{
    return isTrue(object.value(key));
}

bool isInteger(const QJsonValue &value)
{
    // Relies on QJsonValue turning into a LongLong variant only when it holds an integer; a real
    // becomes a double variant.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

QString textShortest(const QJsonValue &value)
{
    if (value.isDouble()) {
        if (isInteger(value)) {
            return QString::number(value.toInteger());
        }
        // Unlike text(), large whole reals get no ".0": 1e20 comes out in exponent form here.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    // Every other kind reads as text() gives it; only numbers differ.
    return text(value);
}

QString textShortestOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return isAbsent(value) ? fallback : textShortest(value);
}

QString textShortestFirstPresent(
    const QJsonObject &object, std::initializer_list<QLatin1StringView> keys, const QString &fallback)
{
    const QJsonValue value = firstPresentValue(object, keys);
    return isAbsent(value) ? fallback : textShortest(value);
}

QString textShortestFirstNonEmpty(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        // Not trimmed, unlike textFirstNonEmpty: a text of one blank counts as a value and is
        // returned as it is.
        const QString value = textShortest(object.value(key));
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
    // Undefined stands for "no key matched", so callers test the result with isAbsent.
    return QJsonValue(QJsonValue::Undefined);
}

qint64 truncateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Casting a double outside the 64-bit range is undefined; huge numbers from the wire saturate instead.
    constexpr double limit = 9223372036854775807.0;
    if (value >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<qint64>::min();
    }
    // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. The range checks above must come first for
    // this cast to be defined.
    return static_cast<qint64>(std::trunc(value));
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
        // A sign counts only in first place and with something after it, so "-" alone is refused,
        // while "+12" and " -5 " are read.
        const bool sign = i == 0 && (c == u'-' || c == u'+') && trimmed.size() > 1;
        if (!sign && (c < u'0' || c > u'9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok, 10);
    // Digits alone don't guarantee success: a number too large for 64 bits fails here and gives no
    // value instead of a wrapped one.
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
        // Elements that aren't texts are converted, so 7 becomes "7"; nulls turn into empty texts
        // and drop out. Order and duplicates are kept.
        QString item = textShortest(element);
        if (!item.isEmpty()) {
            result.append(std::move(item));
        }
    }
    return result;
}

// Numbers sent as text are not parsed and give 0. Whole numbers avoid the detour through double to
// stay exact, and fractions are cut: 7.8 gives 7.
qint64 looseInt(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    if (holdsInteger(number)) {
        return value.toInteger(static_cast<qint64>(number));
    }
    return truncateToInt(number);
}

double looseNumber(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Strict about the type only: a missing or null key is still 0, and a fraction is cut as in
// looseInt.
qint64 strictInt(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        return 0;
    }
    if (!value.isDouble()) {
        // The key is copied with its length because a string view need not end in a null
        // character.
        throw JsonTypeError("expected a number under \"" + std::string(key.data(), key.size()) + "\"");
    }
    return looseInt(value);
}

// A missing or null key gives an empty object, so the caller can't tell it from one sent empty;
// any other type throws.
QJsonObject strictObject(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        return {};
    }
    if (!value.isObject()) {
        throw JsonTypeError("expected an object under \"" + std::string(key.data(), key.size()) + "\"");
    }
    return value.toObject();
}

std::optional<QDateTime> parseIsoDateTime(const QString &input)
{
    QString text = input.trimmed();
    if (text.size() < 10) {
        return std::nullopt;
    }
    if (text.size() == 10) {
        // Ten characters can only be a plain date, which is taken as midnight in local time.
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid()) {
            return std::nullopt;
        }
        return QDateTime(date, QTime(0, 0));
    }
    // From here the text has at least eleven characters, so index 10 exists. A blank separator and
    // a lower-case "z" are rewritten to the standard letters before Qt parses the text.
    if (text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    if (text.endsWith(QLatin1Char('z'))) {
        text[text.size() - 1] = QLatin1Char('Z');
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

// Takes the text as it stands, without the trimming and repairs of parseIsoDateTime, and returns
// the instant in UTC. A text without an offset is read as local time first.
std::optional<QDateTime> parseIsoInstantUtc(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

QString minutesSeconds(qint64 seconds)
{
    // Minutes are neither padded nor split into hours: 125 gives "2:05" and 3661 gives "61:01".
    const qint64 minutes = seconds / 60;
    // Seconds stay in 0..59 even for a negative count, as the server's own formatting does.
    const qint64 rest = ((seconds % 60) + 60) % 60;
    QString result = QString::number(minutes);
    result += QLatin1Char(':');
    result += QLatin1Char(static_cast<char>('0' + rest / 10));
    result += QLatin1Char(static_cast<char>('0' + rest % 10));
    return result;
}

// Rearranges the characters of the text without parsing or converting time zones, so the server's
// own clock time is shown. A text without "T" is returned unchanged.
QString shortWhenFromText(const QString &text)
{
    if (text.isEmpty()) {
        return text;
    }
    // Pieces as a split at "T" gives them: the time is the start of the second piece.
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t < 0) {
        return text;
    }
    const qsizetype nextT = text.indexOf(QLatin1Char('T'), t + 1);
    const QStringView second = QStringView(text).mid(t + 1, nextT < 0 ? -1 : nextT - t - 1);
    const QStringView time = second.left(5);
    const QStringView date = QStringView(text).left(t);
    const qsizetype firstDash = date.indexOf(QLatin1Char('-'));
    const qsizetype secondDash = firstDash < 0 ? -1 : date.indexOf(QLatin1Char('-'), firstDash + 1);
    // Exactly two dashes are required to tell year, month and day apart; otherwise only the time
    // is returned. With month 03, day 05 and time 14:07:00 the label is "05/03 14:07".
    if (secondDash >= 0 && date.indexOf(QLatin1Char('-'), secondDash + 1) < 0) {
        QString label;
        label.reserve(6 + time.size() + date.size());
        label += date.mid(secondDash + 1);
        label += QLatin1Char('/');
        label += date.mid(firstDash + 1, secondDash - firstDash - 1);
        label += QLatin1Char(' ');
        label += time;
        return label;
    }
    return time.toString();
}

namespace {

// The operating system's local calendar time of an instant. QDateTime::toLocalTime costs some microseconds per
// call, which adds up to a visible pause over a long thread; the C library answers the same question at once.
std::optional<std::tm> localCalendarTime(const QDateTime &instant)
{
    const std::time_t seconds = static_cast<std::time_t>(instant.toSecsSinceEpoch());
    std::tm local {};
#ifdef Q_OS_WIN
    // The Windows function takes the result first and returns an error code, whereas localtime_r
    // takes the instant first and returns null on failure. Both fill the caller's own structure
    // instead of a shared one.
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

// An empty or unreadable text gives an empty label, so callers need no check of their own.
QString localHourMinute(const QString &isoText)
{
    const std::optional<QDateTime> when = parseIsoInstantUtc(isoText);
    if (!when) {
        return {};
    }
    return localHourMinute(*when);
}

QString localHourMinute(const QDateTime &instant)
{
    const std::optional<std::tm> local = localCalendarTime(instant);
    if (!local) {
        // If the C library refuses the instant, Qt's slower conversion produces the same format.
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
    // tm_mon counts months from 0, hence the + 1; March is stored as 2 and shows as "03".
    return twoDigits(local->tm_mday) + u'/' + twoDigits(local->tm_mon + 1) + u' ' + twoDigits(local->tm_hour) + u':'
        + twoDigits(local->tm_min);
}

} // namespace tervanis::json
