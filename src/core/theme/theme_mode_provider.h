#pragma once

#include "core/theme/theme_prefs_store.h"
#include "kit/reactive/reactive.h"

#include <memory>

namespace tervanis {

extern const kit::Provider<std::shared_ptr<ThemePrefsStore>> themePrefsStoreProvider;
// The user's theme choice; start-up seeds it with the stored one, the settings view sets it after saving.
extern const kit::StateProvider<AppThemeMode> themeModeProvider;

} // namespace tervanis
