#pragma once

#include <QString>

namespace tervanis {

// An entry of the internal directory, built from one PBX extension.
struct Contact
{
    QString id;
    QString name;
    QString subtitle;
    QString extension;
    QString number;
    QString branch;
    quint32 color = 0;
    QString presence; // "available", "busy" or "offline"

    QString initials() const;
};

} // namespace tervanis
