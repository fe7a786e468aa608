#pragma once

#include <QColor>
#include <QObject>

namespace tervanis {

enum class AppBrightness { light, dark };

// Tells views that the colour mode changed, so those that paint themselves repaint with the new colours.
class AppColorsNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void modeChanged(tervanis::AppBrightness mode);
};

// The fixed palette of the application: every colour a light/dark pair, picked by the one process-wide mode.
class AppColors
{
public:
    AppColors() = delete;

    static AppBrightness mode() { return s_mode; }
    // Sets the mode and emits modeChanged when it differs. The theme (AppTheme::apply) calls this.
    static void setMode(AppBrightness mode);
    static AppColorsNotifier *notifier();
    static bool isDark() { return s_mode == AppBrightness::dark; }

    // The colour of the pair for the current mode; values are 32-bit ARGB.
    static QColor c(quint32 light, quint32 dark);

    static QColor bg() { return c(0xFFF5F5F7, 0xFF0E1116); }
    static QColor surface() { return c(0xFFFFFFFF, 0xFF1A1F26); }
    static QColor surfaceSunken() { return c(0xFFECEDF0, 0xFF12161C); }
    static QColor border() { return c(0xFFDFE1E6, 0xFF2A313B); }
    static QColor borderStrong() { return c(0xFFC3C7CF, 0xFF3A424E); }
    static QColor text() { return c(0xFF10151C, 0xFFE6EAF0); }
    static QColor textMuted() { return c(0xFF5B6472, 0xFFA2ADBB); }
    static QColor textFaint() { return c(0xFF8A93A1, 0xFF6B7683); }
    static QColor brand() { return c(0xFF005FFF, 0xFF4D8DFF); }
    static QColor brandDeep() { return c(0xFF00419D, 0xFFB9D2FF); }
    static QColor brandSoft() { return c(0xFFE8F0FF, 0xFF17233B); }
    static QColor brandInk() { return c(0xFF06132E, 0xFF06132E); }
    static QColor danger() { return c(0xFFE5484F, 0xFFFF6169); }
    static QColor brevGreen() { return c(0xFF0F3C2E, 0xFF6FBF97); }
    static QColor brevLime() { return c(0xFF7CC74D, 0xFF7CC74D); }

    // Text and icons on brand and brandDeep fills.
    static QColor onPrimary() { return c(0xFFFFFFFF, 0xFF06122B); }
    static QColor onSecondary() { return c(0xFFFFFFFF, 0xFF06122B); }

private:
    friend class AppTheme;
    static AppBrightness s_mode;
};

} // namespace tervanis
