/*
 * Keeps the one active string set and replaces it when the language changes. setLocale() looks up
 * the new set, compares codes, swaps and then notifies.
 */
#include "core/i18n/app_localizations.h"

#include <stdexcept>

namespace tervanis {

namespace {

AppLocalizations &active()
{
    static AppLocalizations set = lookupAppLocalizations(QLocale(QLocale::Spanish));
    return set;
}

QString languageCode(const QLocale &locale)
{
    return QLocale::languageToCode(locale.language());
}

} // namespace

const AppLocalizations &AppLocalizations::current()
{
    return active();
}

void AppLocalizations::setLocale(const QLocale &locale)
{
    // Looked up first: an unsupported locale throws here, while the active set is still untouched.
    AppLocalizations next = lookupAppLocalizations(locale);
    if (next.m_localeName == active().m_localeName) {
        return;
    }
    // Replaced before the signal, so a slot that calls current() gets the new texts.
    active() = std::move(next);
    Q_EMIT notifier()->localeChanged(active().m_localeName);
}

LocaleNotifier *AppLocalizations::notifier()
{
    static LocaleNotifier instance;
    return &instance;
}

bool AppLocalizations::isSupported(const QLocale &locale)
{
    const QString code = languageCode(locale);
    return code == u"en" || code == u"es";
}

AppLocalizations lookupAppLocalizations(const QLocale &locale)
{
    if (!AppLocalizations::isSupported(locale)) {
        throw std::invalid_argument(
            "lookupAppLocalizations() called for unsupported locale \"" + locale.name().toStdString() + "\"");
    }
    return AppLocalizations(languageCode(locale));
}

} // namespace tervanis
