/*
 * Defines the shared preferences store, built by a factory, and the current language, which starts
 * without reading storage.
 */
#include "core/i18n/locale_provider.h"

namespace tervanis {

const kit::Provider<std::shared_ptr<LocalePrefsStore>> localePrefsStoreProvider {
    "localePrefsStoreProvider", [](kit::Ref &) { return std::make_shared<LocalePrefsStore>(); }};

const kit::StateProvider<QLocale> localeProvider {"localeProvider", QLocale(QLocale::Spanish)};

} // namespace tervanis
