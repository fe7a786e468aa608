#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tervanis {

enum class AppThemeMode { system, light, dark };

// The stored theme choice under "tervanis.theme.mode": "system", "light" or "dark".
class ThemePrefsStore
{
public:
    static constexpr auto key = "tervanis.theme.mode";

    // "light" and "dark" exactly; anything else, also a missing or unreadable value, is system.
    static AppThemeMode parse(const QString &stored);
    static QString format(AppThemeMode mode);

    // Never fails: a missing value or a storage error gives system.
    QCoro::Task<AppThemeMode> load() const;
    // Storage errors reach the caller (the settings view tells the user).
    QCoro::Task<> save(AppThemeMode mode) const;
};

} // namespace tervanis
