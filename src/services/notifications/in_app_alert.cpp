/*
 * Defines the shared reactive state that carries the latest in-app alert.
 */
#include "services/notifications/in_app_alert.h"

namespace tervanis {

const kit::StateProvider<std::optional<InAppAlert>> messageAlertProvider {"messageAlertProvider", std::nullopt};

} // namespace tervanis
