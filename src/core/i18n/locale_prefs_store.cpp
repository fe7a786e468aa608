/*
 * Turns the interface language into a language code in the app's secure store and back. load()
 * passes what it read through parse(), and save() writes what format() returns, both under the
 * same key.
 */
#include "core/i18n/locale_prefs_store.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

namespace tervanis {

QLocale LocalePrefsStore::parse(const QString &stored)
{
    return stored == u"en" ? QLocale(QLocale::English) : QLocale(QLocale::Spanish);
}

QString LocalePrefsStore::format(const QLocale &locale)
{
    // Not limited to the two codes parse() knows: a French locale is saved as "fr" and loads as
    // Spanish.
    return QLocale::languageToCode(locale.language());
}

QCoro::Task<QLocale> LocalePrefsStore::load() const
{
    try {
        const auto value = co_await appSecureStore().read(QString::fromLatin1(key));
        co_return parse(value.value_or(QString()));
    } catch (const std::exception &) {
        co_return QLocale(QLocale::Spanish);
    }
}

QCoro::Task<> LocalePrefsStore::save(QLocale locale) const
{
    const QString storeKey = QString::fromLatin1(key);
    const QString value = format(locale);
    co_await appSecureStore().write(storeKey, value);
}

} // namespace tervanis
