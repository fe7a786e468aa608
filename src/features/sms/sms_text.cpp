/*
 * Counts, cuts, cleans and formats the texts of SMS sends with functions that keep no state
 * between calls; counting and cutting walk the same grapheme boundaries, so a cut text agrees with
 * the count.
 */
#include "features/sms/sms_text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace tervanis {

int smsCharacterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

int smsSegmentCount(int characters)
{
    // Rounds up: 160 characters give 319 / 160 = 1, 161 give 320 / 160 = 2, and 0 gives 0, which
    // the bound below lifts to 1.
    const int segments = (characters + smsSegmentSize - 1) / smsSegmentSize;
    return qBound(1, segments, 99);
}

QString smsLeftCharacters(const QString &text, int max)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < max) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before max characters were found, so there is nothing to cut.
        if (next == -1) {
            return text;
        }
        end = next;
        ++count;
    }
    return text.left(end);
}

QString smsPhoneDigits(const QString &text)
{
    static const QRegularExpression other(QStringLiteral("[^0-9+]"));
    // remove edits in place, hence the copy.
    return QString(text).remove(other);
}

QString smsNumbersInput(const QString &text)
{
    static const QRegularExpression other(QStringLiteral("[^0-9+,;\\s]"));
    return QString(text).remove(other);
}

QStringList parseSmsNumbers(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList numbers;
    for (const QString &piece : text.split(separators)) {
        const QString number = piece.trimmed();
        // A separator at either end leaves an empty piece, dropped here. Duplicates are compared
        // as text, so "+12" and "12" both stay.
        if (!number.isEmpty() && !numbers.contains(number)) {
            numbers.append(number);
        }
    }
    return numbers;
}

QString fmtSmsTime(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid()) {
        return {};
    }
    const QDateTime local = time->toLocalTime();
    // Both dates are compared in local time, so "today" follows the user's midnight.
    if (local.date() == now.toLocalTime().date()) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    return local.toString(QStringLiteral("dd/MM HH:mm"));
}

QString fmtSmsFull(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid()) {
        return {};
    }
    const QDateTime local = time->toLocalTime();
    return local.toString(QStringLiteral("dd/MM/")) + QString::number(local.date().year())
        + QStringLiteral(" · ") + local.toString(QStringLiteral("HH:mm"));
}

QString fmtSmsCost(double cost)
{
    // 0.05 becomes "$0.0500".
    return QStringLiteral("$") + QString::number(cost, 'f', 4);
}

} // namespace tervanis
