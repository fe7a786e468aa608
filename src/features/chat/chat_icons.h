#pragma once

#include <QColor>

namespace tervanis::ChatIcons {

// Material Icons code points of the conversations section.
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t supportAgent = 0xf0e2;
inline constexpr char16_t globe = 0xe80b;
inline constexpr char16_t newChat = 0xe3c9;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t download = 0xe2c4;
inline constexpr char16_t attach = 0xe226;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t checked = 0xe834;
inline constexpr char16_t unchecked = 0xe835;

// The internal chat's own green, the same in both modes: room circles, room icons and sender names.
inline QColor roomGreen()
{
    return QColor::fromRgba(0xFF10B981);
}

} // namespace tervanis::ChatIcons
