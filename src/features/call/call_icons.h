/*
 * Names the icon glyphs as single UTF-16 units: each value lies in the private use area from
 * 0xE000 to 0xF8FF, so a char16_t holds it without a surrogate pair, and inline constexpr lets
 * many sources include the header and share one definition.
 */
#pragma once

namespace tervanis::CallIcons {

// Material Icons code points of the call screens.
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t micOff = 0xe02b;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t dialpad = 0xe0bc;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t swapCalls = 0xe0d7;
inline constexpr char16_t groups = 0xf233;
inline constexpr char16_t phoneForwarded = 0xe61c;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t sparkles = 0xe65f;
inline constexpr char16_t recordDot = 0xe061;
inline constexpr char16_t callEnd = 0xe0b1;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t checklist = 0xf0c5;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t leaderboard = 0xf20c;
inline constexpr char16_t chevronRight = 0xe5cc;

} // namespace tervanis::CallIcons
