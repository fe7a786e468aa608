#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/theme_prefs_store.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace tervanis {

// One of the theme's text styles; sizes and line heights in logical pixels.
struct AppTextStyle
{
    int pixelSize = 14;
    int weight = 400;
    int lineHeight = 20;
    QColor colour;
    bool tabularFigures = false;
    qreal letterSpacing = 0;

    QFont font() const;
};

// The interface font at a pixel size (rounded) and weight (400 regular, 600 semi-bold...).
QFont themeFont(qreal pixelSize, int weight = QFont::Normal);

// Everything the toolkit's own controls draw with, built from AppColors for one brightness.
struct AppThemeData
{
    AppBrightness brightness = AppBrightness::light;
    QPalette palette;
    QString styleSheet;
};

// The application's one style: a palette plus one generated style sheet. Views name a role through the
// "tvRole" property (and a few state properties) and never carry colour literals of their own.
class AppTheme
{
public:
    AppTheme() = delete;

    static constexpr auto fontFamily = "Poppins";

    // The theme of the current mode.
    static AppThemeData current();
    // The theme of a brightness, built without disturbing the mode that views see.
    static AppThemeData build(AppBrightness brightness);

    // Sets the colour mode and installs its palette, style sheet and font on the application; calling it again
    // with another brightness restyles every widget.
    static void apply(AppBrightness brightness);

    // Dark when the user chose dark, or chose to follow a dark desktop.
    static AppBrightness resolve(AppThemeMode mode, AppBrightness platform);

    static AppTextStyle displaySmall();
    static AppTextStyle titleLarge();
    static AppTextStyle bodyMedium();
    static AppTextStyle labelLarge();
    static AppTextStyle bodySmall();
    static AppTextStyle labelSmall();

    // Focus and hover overlay: brand at 12%.
    static QColor focusColour();
    // Hover tint of the window's close button.
    static QColor dangerHover() { return QColor::fromRgba(0x33E5484D); }
    // The "go" green of action buttons, the same in both modes.
    static QColor goGreen() { return QColor::fromRgba(0xFF10A76D); }

private:
    static AppThemeData construct(AppBrightness brightness);
};

// Re-polishes a widget after one of its style properties ("tvError", "tvSelected"...) changed.
void restyle(QWidget *widget);

// Gives an icon-only control its words: the tooltip, and the same text for screen readers.
void setControlText(QWidget *widget, const QString &text);

} // namespace tervanis
