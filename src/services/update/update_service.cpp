/*
 * Asks the update host over HTTPS for a JSON manifest, compares its version with the running one
 * and reports a release only when it is newer. The constructor settles the host and the running
 * version once, and both the check and the installer download build on them; each request gets its
 * own HTTP client. The status stream repeats check, publish and sleep, with the service and
 * interval read once at its start. Release versions pass through isPlainVersion() before they
 * reach a file name or a download address. Running the installer is refused here, so the in-place
 * provider answers false.
 */
#include "services/update/update_service.h"

#include "core/env/app_env.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"
#include "services/platform/private_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace tervanis {

namespace {

using namespace Qt::Literals::StringLiterals;

// A request that hangs would otherwise stop the hourly checks (or the banner's download) for the whole run.
constexpr std::chrono::seconds connectTimeout {30};
constexpr std::chrono::seconds silenceTimeout {60};

// Each check and each download calls this anew, so no connection state is shared between them.
// Certificates from the extra CA file are added through the options.
std::unique_ptr<kit::HttpClient> ownClient()
{
    kit::HttpClientOptions options;
    options.connectTimeout = connectTimeout;
    options.receiveTimeout = silenceTimeout;
    options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(AppEnv::settings().extraCaFile);
    return std::make_unique<kit::HttpClient>(options);
}

QString defaultHost()
{
    // The platform's own host serves the releases unless the build names another one.
    const QUrl api(AppEnv::apiBaseUrl());
    if (!api.isValid() || api.host().isEmpty()) {
        return {};
    }
    // Scheme and port stay. An API base ending in "/v1" therefore still gives the root of its
    // host, to which the "/desktop/…" paths are appended.
    return api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// Turns "1.4.2+7" into 1, 4, 2: everything from the first "+" is build information and does not
// take part in the comparison. An empty version gives the single number 0.
QList<int> versionNumbers(const QString &version)
{
    QList<int> numbers;
    for (const auto &piece : version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'))) {
        bool ok = false;
        const auto number = piece.trimmed().toInt(&ok);
        // A piece that is not a whole number, or that overflows int, counts as 0 and keeps its
        // place, so the later pieces still line up when compared.
        numbers << (ok ? number : 0);
    }
    return numbers;
}

} // namespace

// Switches of an Inno Setup installer: no windows or message boxes, no reboot, and programs that
// hold the files are closed and started again.
const QStringList UpdateService::installerArguments {
    u"/VERYSILENT"_s, u"/SUPPRESSMSGBOXES"_s, u"/NORESTART"_s, u"/CLOSEAPPLICATIONS"_s, u"/RESTARTAPPLICATIONS"_s};

const QString AppRelease::downloadPage = u"https://www.brevalt.com/tervanis/descargas"_s;

QString AppRelease::pageAddress() const
{
    // Strict parsing rejects a malformed address, where the default mode would try to repair it.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    // Only http and https addresses with a host pass. A "file:" address or plain text from the
    // manifest gives the download page.
    const bool web = address.isValid() && !address.host().isEmpty()
        && (address.scheme() == u"https" || address.scheme() == u"http");
    return web ? address.toString() : downloadPage;
}

AppRelease AppRelease::fromJson(const QJsonObject &json)
{
    AppRelease release;
    release.version = json::text(json, "version"_L1);
    release.url = json::textFirstPresent(json, {"url"_L1, "download_url"_L1});
    release.notes = json::text(json, "notes"_L1);
    // Only a real JSON true counts; the string "true" or the number 1 leaves the release optional.
    release.mandatory = json.value("mandatory"_L1).isBool() && json.value("mandatory"_L1).toBool();
    return release;
}

UpdateService::UpdateService(Options options)
{
    m_host = options.host.isEmpty() ? defaultHost() : options.host;
    // The paths added later begin with "/", so a trailing one here would double it.
    while (m_host.endsWith(QLatin1Char('/'))) {
        m_host.chop(1);
    }
    // Only a null version takes the build's. A blank one, from either source, ends as
    // fallbackVersion, so there is something to compare with.
    m_runningVersion = options.runningVersion.isNull() ? AppEnv::settings().version : options.runningVersion;
    if (m_runningVersion.trimmed().isEmpty()) {
        m_runningVersion = QString::fromLatin1(fallbackVersion);
    }
}

bool UpdateService::isNewer(const QString &candidate, const QString &current)
{
    // Pieces are compared as numbers from the left and the first difference decides: 1.0.10 is
    // newer than 1.0.9, which a text comparison would deny. Missing pieces count as 0, so 1.2
    // equals 1.2.0, and equal versions are not newer.
    const auto a = versionNumbers(candidate);
    const auto b = versionNumbers(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const auto x = a.value(i, 0);
        const auto y = b.value(i, 0);
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

bool UpdateService::isPlainVersion(const QString &version)
{
    // The character class admits no slash, so a version cannot add a folder to the path. It does
    // admit dots in a row, hence the separate test for "..".
    static const QRegularExpression plain(u"^[0-9A-Za-z][0-9A-Za-z.+-]*$"_s);
    return plain.match(version).hasMatch() && !version.contains(u".."_s);
}

QCoro::Task<UpdateStatus> UpdateService::check() const
{
    UpdateStatus status {m_runningVersion, std::nullopt};
    if (!m_host.startsWith(u"https://"_s)) {
        co_return status;
    }
    try {
        const auto client = ownClient();
        const auto response = co_await client->get(m_host + u"/desktop/latest.json"_s);
        // An array, a string or another non-object body ends the check without a release. An
        // undefined body goes on, and toObject() makes it an empty object.
        if (!response.json.isUndefined() && !response.json.isObject()) {
            co_return status;
        }
        const auto release = AppRelease::fromJson(response.json.toObject());
        // With 1.0.50 running, 1.0.51 is offered while 1.0.50 and 1.0.49 are not. The
        // plain-version test keeps out a release that downloadWindowsInstaller() would refuse.
        if (!release.version.isEmpty() && isPlainVersion(release.version)
            && isNewer(release.version, m_runningVersion)) {
            status.release = release;
        }
    } catch (const std::exception &) {
        // No release until the next check.
    }
    co_return status;
}

QString UpdateService::windowsInstallerUrl(const QString &version) const
{
    return m_host + u"/desktop/windows/tervanis-softphone-setup-"_s + version + u".exe"_s;
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle once it suspends.
QCoro::Task<QString> UpdateService::downloadWindowsInstaller(
    AppRelease release, std::function<void(double)> onProgress) const
{
    if (!isPlainVersion(release.version)) {
        throw UpdateInstallError("versión no válida");
    }
    if (!m_host.startsWith(u"https://"_s)) {
        throw UpdateInstallError("servidor de actualizaciones no configurado");
    }
    const auto folder = privateTempDir();
    if (folder.isEmpty()) {
        throw UpdateInstallError("sin carpeta temporal privada");
    }
    const auto target = QDir(folder).filePath(u"tervanis-setup-"_s + release.version + u".exe"_s);
    if (QFile::exists(target)) {
        QFile::remove(target);
    }
    kit::HttpRequest request("GET", windowsInstallerUrl(release.version));
    request.responseType = kit::HttpResponseType::bytes;
    request.onReceiveProgress = [onProgress](qint64 done, qint64 total) {
        if (onProgress) {
            // 25 of 100 bytes gives 0.25; a total of 0 or less means the size is unknown and gives
            // -1.
            onProgress(total > 0 ? double(done) / double(total) : -1.0);
        }
    };
    // A local of the coroutine, so the client lives until the awaited download has ended.
    const auto client = ownClient();
    co_await client->download(request, target);
    co_return target;
}

bool UpdateService::canRunInstaller()
{
    return false; // a Windows installer: neither its signature nor the program can be checked or run here
}

void UpdateService::runWindowsInstaller(const QString &path) const
{
    Q_UNUSED(path);
    // Never start what could not be verified.
    throw UpdateInstallError("este sistema no puede verificar ni ejecutar el instalador de Windows");
}

const kit::Provider<std::shared_ptr<UpdateService>> updateServiceProvider {
    "updateServiceProvider", [](kit::Ref &) { return std::make_shared<UpdateService>(); }};

const kit::Provider<std::chrono::milliseconds> updateCheckIntervalProvider {
    "updateCheckIntervalProvider", [](kit::Ref &) -> std::chrono::milliseconds { return std::chrono::hours(1); }};

const kit::Provider<bool> updateInstallsInPlaceProvider {
    "updateInstallsInPlaceProvider", [](kit::Ref &) { return UpdateService::canRunInstaller(); }};

const kit::StreamProvider<UpdateStatus> updateStatusProvider {
    "updateStatusProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<UpdateStatus> {
        const auto service = ref.read(updateServiceProvider);
        const auto interval = ref.read(updateCheckIntervalProvider);
        for (;;) {
            // A failed check comes back as a status without a release, so it does not end the
            // loop.
            auto status = co_await service->check();
            co_yield status;
            // Sleeping after the result, not on a fixed clock, means a slow check cannot overlap
            // the next one.
            co_await ref.sleep(interval);
        }
    }};

} // namespace tervanis
