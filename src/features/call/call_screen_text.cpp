/*
 * Turns call data into short display texts, with no state of its own: initials for a name, the
 * running time, and a notice in the current language.
 */
#include "features/call/call_screen_text.h"

#include "core/i18n/app_localizations.h"

#include <QRegularExpression>

namespace tervanis {

QString callInitials(const QString &name)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(whitespace);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        // A blank name still splits into one empty word, which adds nothing; "ana maría lópez"
        // gives "AM".
        if (!words.at(i).isEmpty()) {
            initials += words.at(i).left(1);
        }
    }
    return initials.toUpper();
}

QString elapsedCallText(const std::optional<QDateTime> &startedAt, const QDateTime &now)
{
    if (!startedAt) {
        return QStringLiteral("00:00");
    }
    // Whole seconds, rounded down and never below zero: 3725 s reads "62:05".
    const qint64 seconds = qMax<qint64>(0, startedAt->msecsTo(now) / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString callDialogLineLostText()
{
    return AppLocalizations::current().isSpanish()
        ? QStringLiteral("Este panel era de otra llamada: se cerró sin hacer nada")
        : QStringLiteral("This panel belonged to another call: it closed without doing anything");
}

} // namespace tervanis
