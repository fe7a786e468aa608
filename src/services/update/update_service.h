#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tervanis {

// One release offered by the update manifest.
struct AppRelease
{
    QString version;
    QString url; // the release's page, opened in the browser when the update cannot be installed
    QString notes;
    bool mandatory = false;

    static AppRelease fromJson(const QJsonObject &json);
    // Where the user downloads this release by hand: its own web address, else the maker's download page.
    QString pageAddress() const;
    bool operator==(const AppRelease &) const = default;

    static const QString downloadPage;
};

// The result of one check: the running version and the newer release, if any.
struct UpdateStatus
{
    QString currentVersion;
    std::optional<AppRelease> release;
    bool operator==(const UpdateStatus &) const = default;
};

// The installer could not be verified or started.
class UpdateInstallError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class UpdateService
{
public:
    struct Options
    {
        QString host; // base address of "/desktop/…"; empty: the build's update host
        QString runningVersion; // empty: the build's version
    };

    explicit UpdateService(Options options = {});

    // Never fails: any error gives the running version and no release.
    QCoro::Task<UpdateStatus> check() const;
    // onProgress gets the received fraction per chunk, or -1 while the size is unknown. Throws on network and
    // file errors. The result is the file's full path in the private temporary folder.
    QCoro::Task<QString> downloadWindowsInstaller(AppRelease release, std::function<void(double)> onProgress) const;
    QString windowsInstallerUrl(const QString &version) const;
    // Whether this platform can verify and start the Windows installer; when not, the banner offers the
    // release's page instead.
    static bool canRunInstaller();
    // Verifies the publisher's signature, then starts the installer detached; throws UpdateInstallError.
    void runWindowsInstaller(const QString &path) const;

    QString host() const { return m_host; }
    QString runningVersion() const { return m_runningVersion; }

    static bool isNewer(const QString &candidate, const QString &current);
    // Letters, digits, ".", "+" and "-", starting with a letter or digit, no "..": the version goes into a file
    // name and a URL path.
    static bool isPlainVersion(const QString &version);

    static constexpr auto fallbackVersion = "1.0.50";
    static const QStringList installerArguments;

private:
    QString m_host;
    QString m_runningVersion;
};

extern const kit::Provider<std::shared_ptr<UpdateService>> updateServiceProvider;
// Time between the end of one check and the next (an hour); tests override it.
extern const kit::Provider<std::chrono::milliseconds> updateCheckIntervalProvider;
// Checks on first watch, then again an interval after each result, for as long as the container lives.
extern const kit::StreamProvider<UpdateStatus> updateStatusProvider;
// Whether the banner downloads and starts the installer itself; where it cannot, it opens the release's page.
extern const kit::Provider<bool> updateInstallsInPlaceProvider;

} // namespace tervanis
