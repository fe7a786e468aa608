/*
 * Derives the short text for a speed-dial entry from its label: "Ana María Ruiz" gives "AM",
 * "Soporte" gives "SO" and a blank label gives "#".
 */
#include "domain/entities/speed_dial.h"

#include <QRegularExpression>

namespace tervanis {

QString SpeedDial::initials() const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = label.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("#");
    }
    if (words.size() == 1) {
        return words.first().left(2).toUpper();
    }
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

} // namespace tervanis
