#pragma once

#include <QString>

namespace tervanis {

struct SpeedDial
{
    qint64 id = 0;
    QString label;
    QString number;
    QString extensionId; // empty for an outside number

    bool isExtension() const { return !extensionId.isEmpty(); }
    QString initials() const;

    bool operator==(const SpeedDial &) const = default;
};

} // namespace tervanis
