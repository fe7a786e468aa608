#include "telephony_engine_provider.h"

#include "services/telephony/telephony_engine.h"

namespace tervanis {

const kit::Provider<std::shared_ptr<TelephonyEngine>> telephonyEngineProvider {
    "telephonyEngineProvider", kit::MustOverride {QStringLiteral("motor de telefonía no disponible")}};

} // namespace tervanis
