#pragma once

#include <QColor>
#include <QString>

namespace tervanis {

// Colours of presence, agent status and call states; the same in both colour modes.
struct CallStateColors
{
    QColor available = QColor::fromRgba(0xFF10A76D);
    QColor busy = QColor::fromRgba(0xFFE5484F);
    QColor paused = QColor::fromRgba(0xFFE8A33D);
    QColor offline = QColor::fromRgba(0xFF8A93A1);
    QColor recording = QColor::fromRgba(0xFFE5484F);

    // The colour of a presence or agent-status code ("available", "on_break", "dnd"...); exact comparison, any
    // unknown code is offline. "wrap_up" and "dnd" follow the colour mode.
    QColor forPresence(const QString &status) const;

    // Each colour interpolated linearly between this set (t = 0) and other (t = 1).
    CallStateColors lerp(const CallStateColors &other, double t) const;

    bool operator==(const CallStateColors &) const = default;
};

// The status colours of the application's theme.
const CallStateColors &callColors();

} // namespace tervanis
