/*
 * Picks one of a few fixed ARGB colours by hashing a key.
 */
#include "core/theme/avatar_palette.h"

namespace tervanis {

const QList<quint32> &AvatarPalette::colors()
{
    static const QList<quint32> palette
        = {0xFF0A6B72, 0xFF10A76D, 0xFF0F8F6B, 0xFF7C4DBF, 0xFFE8A33D, 0xFF2E5BD8, 0xFF005FFF, 0xFF00419D};
    return palette;
}

quint32 AvatarPalette::colorFor(const QString &key)
{
    quint32 h = 0;
    for (const QChar c : key) {
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    }
    // The 8 must equal the palette's length; "A" hashes to 65, and 65 % 8 = 1 picks the second
    // colour.
    return colors().at(h % 8);
}

} // namespace tervanis
