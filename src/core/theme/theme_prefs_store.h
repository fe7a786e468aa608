#pragma once

#include <QString>

namespace tervanis {

enum class AppThemeMode { system, light, dark };

// The stored theme choice under "tervanis.theme.mode": "system", "light" or "dark".
// The secure-store calls (load/save) join this class once the store is available; here is the value rule.
class ThemePrefsStore
{
public:
    static constexpr auto key = "tervanis.theme.mode";

    // "light" and "dark" exactly; anything else, also a missing or unreadable value, is system.
    static AppThemeMode parse(const QString &stored);
    static QString format(AppThemeMode mode);
};

} // namespace tervanis
