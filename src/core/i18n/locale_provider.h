#pragma once

#include "core/i18n/locale_prefs_store.h"
#include "kit/reactive/reactive.h"

#include <memory>

namespace tervanis {

extern const kit::Provider<std::shared_ptr<LocalePrefsStore>> localePrefsStoreProvider;
// The interface language, Spanish by default; start-up seeds it with the stored one, the settings view sets it
// after saving. Code outside the views takes its texts with lookupAppLocalizations of this value.
extern const kit::StateProvider<QLocale> localeProvider;

} // namespace tervanis
