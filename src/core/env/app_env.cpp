#include "app_env.h"

#include <QUrl>

#include <optional>

namespace tervanis {

// Defined in build_config.cpp, from the settings given at configure time.
AppEnv::Settings buildTimeSettings();

namespace {

std::optional<AppEnv::Settings> &overridden()
{
    static std::optional<AppEnv::Settings> value;
    return value;
}

} // namespace

const AppEnv::Settings &AppEnv::settings()
{
    static const Settings built = buildTimeSettings();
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
