/*
 * Both values start empty, so readers must handle a missing extension until sign-in writes one.
 */
#include "current_extension_providers.h"

namespace tervanis {

const kit::StateProvider<std::optional<QString>> currentExtensionProvider {"currentExtensionProvider", std::nullopt};
const kit::StateProvider<std::optional<QString>> currentExtensionIdProvider {
    "currentExtensionIdProvider", std::nullopt};

} // namespace tervanis
