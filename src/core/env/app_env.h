#pragma once

#include <QString>

namespace tervanis {

// The addresses the application derives from its build-time settings. Nothing is read from a file or the
// environment at run time; tests point the settings at the local stand-in through overrideSettings().
class AppEnv
{
public:
    struct Settings
    {
        QString apiBaseUrl;      // REST base, ending in "/api/v1"
        QString webBaseUrl;      // web front end, https, no trailing slash
        QString defaultWebHost;  // used when webBaseUrl yields no host
        QString errorReportUrl;  // error-reporting endpoint; empty disables sending
        QString release;         // "tervanis-softphone@<version>"
        QString version;
        QString extraCaFile;     // PEM file trusted besides the system store (stand-in builds only)
        QString sipStunServer;   // STUN server for call media ("stun://host:port"); empty: host candidates only
    };

    static const Settings &settings();
    static void overrideSettings(const Settings &settings);
    static void resetSettings();

    static QString apiBaseUrl() { return settings().apiBaseUrl; }
    static QString webHost();
    static QString sipWssUrl(const QString &domain);
    static QString meetingUrl(const QString &code);

    static QString webHostOf(const QString &webBaseUrl, const QString &defaultWebHost);
};

} // namespace tervanis
