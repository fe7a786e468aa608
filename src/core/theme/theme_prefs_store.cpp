/*
 * Turns the theme choice into a word for the secure store and back, with load and save as
 * coroutines around that storage.
 */
#include "core/theme/theme_prefs_store.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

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

QCoro::Task<AppThemeMode> ThemePrefsStore::load() const
{
    try {
        // A missing value becomes an empty string, which parse maps to system like any other
        // unknown word.
        const auto value = co_await appSecureStore().read(QString::fromLatin1(key));
        co_return parse(value.value_or(QString()));
    } catch (const std::exception &) {
        co_return AppThemeMode::system;
    }
}

QCoro::Task<> ThemePrefsStore::save(AppThemeMode mode) const
{
    // Key and value are locals of the coroutine, so they stay alive while the write is suspended.
    const QString storeKey = QString::fromLatin1(key);
    const QString value = format(mode);
    co_await appSecureStore().write(storeKey, value);
}

} // namespace tervanis
