#include "build_config.h"

#include "core/env/app_env.h"

namespace tervanis {

// The only unit that reads the generated settings: changing one at configure time rebuilds this file alone.
AppEnv::Settings buildTimeSettings()
{
    AppEnv::Settings s;
    s.apiBaseUrl = QStringLiteral(TERVANIS_BUILD_API_BASE_URL);
    s.webBaseUrl = QStringLiteral(TERVANIS_BUILD_WEB_BASE_URL);
    s.defaultWebHost = QStringLiteral(TERVANIS_BUILD_DEFAULT_WEB_HOST);
    s.errorReportUrl = QStringLiteral(TERVANIS_BUILD_ERROR_REPORT_URL);
    s.release = QStringLiteral(TERVANIS_BUILD_RELEASE);
    s.version = QStringLiteral(TERVANIS_BUILD_VERSION);
    s.extraCaFile = QStringLiteral(TERVANIS_BUILD_EXTRA_CA_FILE);
    s.sipStunServer = QStringLiteral(TERVANIS_BUILD_SIP_STUN_SERVER);
    return s;
}

} // namespace tervanis
