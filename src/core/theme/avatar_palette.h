#pragma once

#include <QList>
#include <QString>

namespace tervanis {

// The fixed colours of initials avatars, chosen by a stable hash of a name.
class AvatarPalette
{
public:
    AvatarPalette() = delete;

    static const QList<quint32> &colors();
    // The same key gives the same colour on every run and machine: a 31-bit polynomial hash of the UTF-16
    // code units, modulo the eight colours.
    static quint32 colorFor(const QString &key);
};

} // namespace tervanis
