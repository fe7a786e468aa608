#pragma once

#include <QColor>

namespace tervanis::ChatIcons {

// The internal chat's own green, the same in both modes: room circles, room icons and sender names.
inline QColor roomGreen()
{
    return QColor::fromRgba(0xFF10B981);
}

} // namespace tervanis::ChatIcons
