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

    // The profile this process runs under, from its command line ("--profile <name>"); empty for the usual one. A
    // profile is a second program beside the first (the demo's supervisor beside its agent): its own window and
    // single-instance lock, its own entries in the credential store and its own data folder.
    static QString profile();
    // Set once at start, before anything is stored or read.
    static void setProfile(const QString &name);
    // Whether name can be a profile: 1 to 32 letters, digits, '-' and '_'.
    static bool isProfileName(const QString &name);
    // base for the usual profile, base + "-" + profile otherwise: the name of what a profile keeps apart.
    static QString profiled(const QString &base);
};

} // namespace tervanis
