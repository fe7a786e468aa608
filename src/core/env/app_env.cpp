#include "app_env.h"

#include "build_config.h"

#include <QUrl>

#include <optional>

namespace tervanis {

namespace {

AppEnv::Settings buildSettings()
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

std::optional<AppEnv::Settings> &overridden()
{
    static std::optional<AppEnv::Settings> value;
    return value;
}

} // namespace

const AppEnv::Settings &AppEnv::settings()
{
    static const Settings built = buildSettings();
    const auto &o = overridden();
    return o ? *o : built;
}

void AppEnv::overrideSettings(const Settings &settings)
{
    overridden() = settings;
}

void AppEnv::resetSettings()
{
    overridden().reset();
}

QString AppEnv::webHostOf(const QString &webBaseUrl, const QString &defaultWebHost)
{
    const QUrl url(webBaseUrl, QUrl::StrictMode);
    const QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty()) {
        return defaultWebHost;
    }
    const int port = url.port(-1);
    return port >= 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

QString AppEnv::webHost()
{
    return webHostOf(settings().webBaseUrl, settings().defaultWebHost);
}

QString AppEnv::sipWssUrl(const QString &domain)
{
    return QStringLiteral("wss://") + domain + QStringLiteral(":8443/ws");
}

QString AppEnv::meetingUrl(const QString &code)
{
    return settings().webBaseUrl + QStringLiteral("/meeting/") + code;
}

} // namespace tervanis
