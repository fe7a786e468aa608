/*
 * Cleans typed input into a dial string and judges whether a string can be dialled. The check
 * accepts no blanks or brackets in a number, so normalising comes first.
 */
#include "dial_target.h"

namespace tervanis {

QString normalizeDialTarget(const QString &target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.contains(QLatin1Char('@')) || trimmed.startsWith(QLatin1String("sip:"))) {
        return trimmed;
    }
    QString result;
    result.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // "(555) 010-20.30" comes out as "5550102030"; letters and a "+" pass through for the
        // check to judge.
        if (c.isSpace() || c == QChar(0x00A0) || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('.')
            || c == QLatin1Char('-')) {
            continue;
        }
        result.append(c);
    }
    return result;
}

bool isDialableTarget(const QString &target)
{
    if (target.isEmpty()) {
        return false;
    }
    if (target.contains(QLatin1Char('@'))) {
        return true;
    }
    const qsizetype start = target.startsWith(QLatin1Char('+')) ? 1 : 0;
    // A lone "+" has nothing left to dial and is refused.
    if (start == target.size()) {
        return false;
    }
    for (qsizetype i = start; i < target.size(); ++i) {
        const QChar c = target.at(i);
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('*') && c != QLatin1Char('#')) {
            return false;
        }
    }
    return true;
}

} // namespace tervanis
