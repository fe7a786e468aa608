#pragma once

#include <QString>
#include <QStringList>

namespace tervanis {

// Families of the fonts bundled with the application; an entry is empty when its font could not be loaded.
struct AppFontFamilies
{
    QString text; // Inter: every text of the interface
    QString icons; // Material Icons: icons by code point
    QString emoji; // Noto Color Emoji: emoji in messages and the emoji picker
    QStringList bundled; // the bundled files that were registered: those the system's fonts lack
};

// Registers the bundled fonts the system's fonts lack with the font database (once; later calls return the same families), makes the
// theme's "Poppins" resolve to the text font, and lets the text font fall back to the emoji font.
// Call after the application object exists and before the first window is shown.
AppFontFamilies registerAppFonts();

} // namespace tervanis
