#include "core/i18n/locale_prefs_store.h"

namespace tervanis {

QLocale LocalePrefsStore::parse(const QString &stored)
{
    return stored == u"en" ? QLocale(QLocale::English) : QLocale(QLocale::Spanish);
}

QString LocalePrefsStore::format(const QLocale &locale)
{
    return QLocale::languageToCode(locale.language());
}

} // namespace tervanis
