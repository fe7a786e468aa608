#pragma once

#include <QLocale>
#include <QString>

namespace tervanis {

// The stored language under "tervanis.locale": the language code "en" or "es".
// The secure-store calls (load/save) join this class once the store is available; here is the value rule.
class LocalePrefsStore
{
public:
    static constexpr auto key = "tervanis.locale";

    // "en" is English and "es" Spanish, exactly; anything else, also a missing or unreadable value, is Spanish.
    static QLocale parse(const QString &stored);
    // The locale's language code.
    static QString format(const QLocale &locale);
};

} // namespace tervanis
