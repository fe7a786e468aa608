// The program's platform settings taken from the environment at start, for tests that run the real program
// against a stand-in of their own on a free port. Built as a library with the file name of the program's own
// settings library; such a test puts its folder first on the program's library path, which gives the program
// what scripts/run.sh gives it at configure time for the demo's stand-in.
#include "core/env/app_env.h"

#include <QByteArray>
#include <QString>

namespace tervanis {

namespace {
QString setting(const char *name)
{
    return QString::fromUtf8(qgetenv(name));
}
} // namespace

AppEnv::Settings buildTimeSettings()
{
    AppEnv::Settings s;
    s.apiBaseUrl = setting("TERVANIS_TEST_API_BASE_URL");
    s.webBaseUrl = setting("TERVANIS_TEST_WEB_BASE_URL");
    s.defaultWebHost = setting("TERVANIS_TEST_DEFAULT_WEB_HOST");
    s.errorReportUrl = setting("TERVANIS_TEST_ERROR_REPORT_URL");
    s.release = QStringLiteral("tervanis-softphone@test");
    s.version = QStringLiteral("0.0.0-test");
    s.extraCaFile = setting("TERVANIS_TEST_EXTRA_CA_FILE");
    s.sipStunServer.clear();
    return s;
}

} // namespace tervanis
