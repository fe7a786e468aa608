/*
 * Defines the shared providers for the theme choice: a factory makes the store, and the mode
 * starts as system.
 */
#include "core/theme/theme_mode_provider.h"

namespace tervanis {

const kit::Provider<std::shared_ptr<ThemePrefsStore>> themePrefsStoreProvider {
    "themePrefsStoreProvider", [](kit::Ref &) { return std::make_shared<ThemePrefsStore>(); }};

const kit::StateProvider<AppThemeMode> themeModeProvider {"themeModeProvider", AppThemeMode::system};

} // namespace tervanis
