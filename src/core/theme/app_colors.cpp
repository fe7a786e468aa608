/*
 * Holds the process-wide colour mode and picks colours by it; the new mode is stored before
 * modeChanged is emitted, so views that repaint read the new colours.
 */
#include "core/theme/app_colors.h"

namespace tervanis {

AppBrightness AppColors::s_mode = AppBrightness::light;

void AppColors::setMode(AppBrightness mode)
{
    if (s_mode == mode) {
        return;
    }
    s_mode = mode;
    Q_EMIT notifier()->modeChanged(mode);
}

AppColorsNotifier *AppColors::notifier()
{
    static AppColorsNotifier instance;
    return &instance;
}

QColor AppColors::c(quint32 light, quint32 dark)
{
    return QColor::fromRgba(s_mode == AppBrightness::dark ? dark : light);
}

} // namespace tervanis
