#include "core/theme/theme_prefs_store.h"

namespace tervanis {

AppThemeMode ThemePrefsStore::parse(const QString &stored)
{
    if (stored == u"light") {
        return AppThemeMode::light;
    }
    if (stored == u"dark") {
        return AppThemeMode::dark;
    }
    return AppThemeMode::system;
}

QString ThemePrefsStore::format(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::system:
        return QStringLiteral("system");
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

} // namespace tervanis
