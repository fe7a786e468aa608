#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace tervanis {

// Icons are glyphs of the bundled Material Icons font, drawn as text so they take the colour of their label.
namespace AppIcons {

inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t lockOutline = 0xe899;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t minimize = 0xe15b;
inline constexpr char16_t cropSquare = 0xe3c6;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t timer = 0xe425;
inline constexpr char16_t sentimentSatisfied = 0xe0ed;
inline constexpr char16_t inbox = 0xe156;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t email = 0xe0be;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t chevronRight = 0xe5cc;

QString glyph(char16_t icon);
// The icon font at a size in logical pixels.
QFont font(int pixelSize);
// The glyph drawn in one colour, for buttons that take an icon.
QIcon icon(char16_t glyph, const QColor &colour, int pixelSize);

} // namespace AppIcons

} // namespace tervanis
