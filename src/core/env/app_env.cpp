/*
 * Holds the settings and the profile name in function-local statics and builds addresses and names
 * from them. Every settings reader goes through settings(), so an override reaches webHost() and
 * meetingUrl() on their next call.
 */
#include "app_env.h"

#include <QRegularExpression>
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

QString &profileName()
{
    static QString name;
    return name;
}

} // namespace

const AppEnv::Settings &AppEnv::settings()
{
    static const Settings built = buildTimeSettings();
    const auto &o = overridden();
    // The result refers to the override itself while one is set; resetSettings() ends that object,
    // so do not keep the reference across it.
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
    // port(-1) gives -1 when the URL names no port. Host "h" with port 8080 gives "h:8080",
    // without one just "h".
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

QString AppEnv::profile()
{
    return profileName();
}

void AppEnv::setProfile(const QString &name)
{
    profileName() = name;
}

bool AppEnv::isProfileName(const QString &name)
{
    // Anchored to the whole text: "$" alone also matches before a final newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,32}")));
    return pattern.match(name).hasMatch();
}

QString AppEnv::profiled(const QString &base)
{
    const QString &name = profileName();
    // With profile "demo", base "data" becomes "data-demo"; with no profile it stays "data".
    return name.isEmpty() ? base : base + QLatin1Char('-') + name;
}

} // namespace tervanis
