/*
 * Writes informational lines and error blocks to one log file and hands errors on to an optional
 * forwarder. Errors come from direct calls, from guarded bodies and detached tasks, and from the
 * Qt message and terminate hooks; all meet in record(), which appends to the file before it
 * forwards. append() opens the file anew for each entry and first gives rotation its chance. The
 * hooks of the lower layers are set during static initialisation, while the Qt and terminate hooks
 * wait for install().
 */
#include "crash_reporter.h"

#include "core/env/app_env.h"
#include "data/local/app_database.h"
#include "kit/async/fire_and_forget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <cstdlib>

namespace tervanis {

namespace {

QString s_cachedFile;
// Counts appends of this run only, so a run with fewer than 200 entries never checks the size.
int s_appendCount = 0;
CrashReporter::Forwarder s_forwarder;
QtMessageHandler s_previousHandler = nullptr;
std::terminate_handler s_previousTerminate = nullptr;

const QString kFolderName = QStringLiteral("/tervanis_softphone");

// The layers below are served from the moment the product is loaded, so no start-up path (nor a test) runs before
// the hooks are set: what escapes a detached task is recorded under the source "zone", and the local database lives
// in the support folder and logs here.
[[maybe_unused]] const bool crashReporterServesLowerLayers = [] {
    kit::setDetachedTaskErrorHandler(
        [](std::exception_ptr error) { CrashReporter::logException(QStringLiteral("zone"), error); });
    // logError needs the lambda because a function pointer does not carry the default value of its
    // stack parameter.
    AppDatabase::setHost({.supportFolder = &CrashReporter::supportDir,
        .logInfo = &CrashReporter::logInfo,
        .logError = [](const QString &source, const QString &error) { CrashReporter::logError(source, error); }});
    return true;
}();

QString timestamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Permissions are set on an existing folder too, which narrows one created earlier with wider
// access. Only a folder that cannot be created counts as failure.
bool ensurePrivateDir(const QString &path)
{
    QDir dir(path);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        return false;
    }
    // The log holds call and account details: keep it to the user.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt aborts once the handler returns from a fatal message, so this is the last chance to
    // record it. Other message types are only passed on.
    if (type == QtFatalMsg) {
        CrashReporter::logError(QStringLiteral("platform"), message);
    }
    if (s_previousHandler) {
        s_previousHandler(type, context, message);
    }
}

[[noreturn]] void terminateHandler()
{
    // Empty when std::terminate was called without an exception in flight, hence the fixed text
    // below.
    const std::exception_ptr current = std::current_exception();
    CrashReporter::logError(QStringLiteral("platform"),
                            current ? describeException(current) : QStringLiteral("std::terminate"));
    if (s_previousTerminate) {
        s_previousTerminate();
    }
    // Reached when there was no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

} // namespace

QString describeException(std::exception_ptr error)
{
    if (!error) {
        return QStringLiteral("unknown error");
    }
    // An exception_ptr cannot be inspected directly, so rethrowing it is the way to reach what().
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void CrashReporter::runGuarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        logException(QStringLiteral("zone"), std::current_exception());
    }
}

// The previous handlers are kept so that both hooks can chain to them after logging.
void CrashReporter::install()
{
    s_previousHandler = qInstallMessageHandler(messageHandler);
    s_previousTerminate = std::set_terminate(terminateHandler);
}

void CrashReporter::logInfo(const QString &tag, const QString &message)
{
    append(QLatin1Char('[') + timestamp() + QStringLiteral("] (") + tag + QStringLiteral(") ") + message
           + QLatin1Char('\n'));
}

void CrashReporter::logError(const QString &source, const QString &error, const QString &stack)
{
    record(error, stack, source);
}

void CrashReporter::logException(const QString &source, std::exception_ptr error)
{
    record(describeException(error), {}, source);
}

void CrashReporter::record(const QString &error, const QString &stack, const QString &source)
{
    QString block = QLatin1Char('[') + timestamp() + QStringLiteral("] (") + source + QStringLiteral(") ") + error;
    if (!stack.isEmpty()) {
        block += QLatin1Char('\n') + stack;
    }
    block += QLatin1Char('\n') + QString(60, QLatin1Char('-')) + QLatin1Char('\n');
    append(block);
    // The forwarder must not log errors through this class, as that would lead straight back here.
    if (s_forwarder) {
        try {
            s_forwarder(error, stack, source);
        } catch (...) {
            // Reporting is best effort.
        }
    }
}

void CrashReporter::setForwarder(Forwarder forwarder)
{
    s_forwarder = std::move(forwarder);
}

void CrashReporter::append(const QString &text)
{
    // Runs before the path is resolved, so the entry that triggers a rotation already goes into
    // the new file.
    rotateIfNeeded();
    const QString path = logFile();
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    file.write(text.toUtf8());
    file.flush();
}

void CrashReporter::rotateIfNeeded()
{
    // The size is looked at on every 200th append only, so the log can grow past 5 MiB (5242880
    // bytes) by up to 199 entries before it is moved.
    if (++s_appendCount < kRotateCheckEvery) {
        return;
    }
    s_appendCount = 0;
    const QString path = logFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.size() <= kRotateAboveBytes) {
        return;
    }
    const QString rotated = path + QStringLiteral(".1");
    // QFile::rename() does not overwrite, so the older copy has to go first. One rotated copy is
    // kept at most.
    if (QFile::exists(rotated)) {
        QFile::remove(rotated);
    }
    QFile::rename(path, rotated);
    // Makes the next append resolve the folder again, creating it if it has disappeared.
    s_cachedFile.clear();
}

QString CrashReporter::logFile()
{
    if (!s_cachedFile.isEmpty()) {
        return s_cachedFile;
    }
    const QString dir = supportDir();
    if (dir.isEmpty()) {
        return {};
    }
    // Only a usable path is cached; after a failure the next append tries the folders again.
    s_cachedFile = dir + QStringLiteral("/crash.log");
    return s_cachedFile;
}

QString CrashReporter::supportDir()
{
    // APPDATA and USERPROFILE first (set on Windows, and by tests); then the per-user data folder; the shared
    // temporary folder only when nothing else can be created.
    QStringList roots;
    for (const char *name : {"APPDATA", "USERPROFILE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            roots << value;
            // Only the first variable that is set becomes a candidate. If its folder cannot be
            // created, USERPROFILE is not tried after APPDATA; the per-user data folder comes
            // next.
            break;
        }
    }
    roots << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    roots << QDir::tempPath();
    for (const QString &root : std::as_const(roots)) {
        if (root.isEmpty()) {
            continue;
        }
        const QString dir = QDir::fromNativeSeparators(root) + AppEnv::profiled(kFolderName);
        // Asking for the path therefore creates the folder, for readers of the log as well.
        if (ensurePrivateDir(dir)) {
            return dir;
        }
    }
    return {};
}

// Resolves the folder on each call instead of using the cached path, so it follows a changed
// environment.
QString CrashReporter::pathToLog()
{
    const QString dir = supportDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/crash.log");
}

QString CrashReporter::readRecent(qint64 maxChars)
{
    QFile file(pathToLog());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Sizes here are bytes, despite the name maxChars. With 10000 bytes and the default 6000,
    // reading starts at byte 4000; text with accents gives fewer than 6000 characters.
    const qint64 length = file.size();
    if (maxChars >= length) {
        return QString::fromUtf8(file.readAll());
    }
    if (!file.seek(length - maxChars)) {
        return {};
    }
    // A character cut at the start decodes to a replacement character.
    return QString::fromUtf8(file.read(maxChars));
}

bool CrashReporter::clear()
{
    const QString path = pathToLog();
    if (path.isEmpty()) {
        return true;
    }
    bool cleared = true;
    QFile file(path);
    if (file.exists()) {
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.close();
        }
        // The outcome is judged by the size afterwards, so a log that could not be opened still
        // counts as cleared if it was already empty.
        cleared = QFileInfo(path).size() == 0;
    }
    // The rotated copy holds older lines of the same kind (dialled numbers, SIP events).
    const QString rotated = path + QStringLiteral(".1");
    // exists() follows links and is false for a dangling one, so the link itself is tested
    // separately.
    if (QFileInfo::exists(rotated) || QFileInfo(rotated).isSymLink()) {
        QFile::remove(rotated);
        cleared = cleared && !QFileInfo::exists(rotated) && !QFileInfo(rotated).isSymLink();
    }
    return cleared;
}

void CrashReporter::resetForTests()
{
    s_cachedFile.clear();
    s_appendCount = 0;
}

} // namespace tervanis
