#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>

namespace tervanis {

// The stored language under "tervanis.locale": the language code "en" or "es".
class LocalePrefsStore
{
public:
    static constexpr auto key = "tervanis.locale";

    // "en" is English and "es" Spanish, exactly; anything else, also a missing or unreadable value, is Spanish.
    static QLocale parse(const QString &stored);
    // The locale's language code.
    static QString format(const QLocale &locale);

    // Never fails: a missing value or a storage error gives Spanish.
    QCoro::Task<QLocale> load() const;
    // Storage errors reach the caller; the settings view has applied the language already.
    QCoro::Task<> save(QLocale locale) const;
};

} // namespace tervanis
