/*
 * Turns media references into full URLs with their headers, and saves attachment bytes to disk.
 * saveBytesWithDialog() asks for a path through askSavePath(), which uses the dialog set in
 * s_dialog or else the native one. A path from the dialog is written with replacement; with none,
 * or after a dialog error, the bytes go to downloadsDir() under a free name. The native dialog's
 * suggestion and the free name both come from plainFileName(). The writing helpers report failure
 * by throwing, and saveBytesWithDialog() logs it and returns an empty optional.
 */
#include "shared/media/media_download.h"

#include "core/env/app_env.h"
#include "services/observability/crash_reporter.h"
#include "shared/dialog_result.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace tervanis {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");
const QString kDefaultName = QStringLiteral("adjunto");
// Room for " (n)" and a temporary suffix under the usual 255-byte limit of a file name.
constexpr qsizetype kMaxNameBytes = 200;
constexpr qsizetype kMaxExtensionChars = 16;
constexpr int kMaxSaveAttempts = 1000;

SaveFileDialog s_dialog;

bool isForbiddenInName(QChar ch)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    return forbidden.contains(ch) || ch.category() == QChar::Other_Control;
}

// Stem and extension: the extension starts at the last dot unless that dot is the first character.
std::pair<QString, QString> splitName(const QString &name)
{
    // The extension keeps its dot, so stem + extension gives the name back: "a.tar.gz" splits into
    // "a.tar" and ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 1) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

QString cutToLimit(const QString &name)
{
    if (name.toUtf8().size() <= kMaxNameBytes) {
        return name;
    }
    auto [stem, extension] = splitName(name);
    // A long tail after the last dot is not treated as an extension; the whole name is then cut
    // from the end.
    if (extension.size() > kMaxExtensionChars) {
        stem = name;
        extension.clear();
    }
    // Each UTF-16 unit takes at least one byte in UTF-8, so nothing that could fit is lost here
    // and the loop stays short. 300 letters "a" with ".pdf" are cut to 200 letters, and the loop
    // chops 4 more to reach 200 bytes in all.
    stem.truncate(kMaxNameBytes);
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kMaxNameBytes) {
        // A surrogate pair goes as a whole; half of one is not a valid character.
        stem.chop(stem.size() >= 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return stem.trimmed() + extension;
}

bool isTaken(const QString &path)
{
    // A dangling link counts as taken: creating the file through it would write elsewhere.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The strings are taken by value because a coroutine keeps its own copies across the suspension,
// while a reference could dangle by then.
QCoro::Task<std::optional<QString>> showNativeSaveDialog(QString title, QString suggestedName)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        throw std::runtime_error("no hay interfaz gráfica para el diálogo");
    }
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    try {
        dialog->setDirectory(downloadsDir());
    } catch (const std::exception &) {
        // The dialog opens in its own default folder.
    }
    dialog->selectFile(plainFileName(suggestedName));
    dialog->open();
    DialogResult finished(dialog.data());
    const int result = co_await finished;
    // The dialog can be destroyed while this waits, for example with its parent window; the
    // QPointer is then null.
    if (!dialog) {
        co_return std::nullopt;
    }
    // Read before the dialog goes: a dialog deleted on close would lose the chosen path.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    const QString path = chosen.constFirst();
    co_return path;
}

void writeReplacing(const QString &path, const QByteArray &bytes)
{
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    QSaveFile file(path);
    // Evaluated in order, stopping at the first failure. Without a successful commit() the target
    // keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

// Creates a new file under a free name in folder; a name taken in the meantime (by another save or another
// program) moves on to the next free one instead of overwriting it.
QString writeNew(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    for (int attempt = 0; attempt < kMaxSaveAttempts; ++attempt) {
        const QString path = uniquePathIn(folder, fileName);
        QFile file(path);
        // NewOnly makes the open fail if the file exists by now, which closes the gap between the
        // check in uniquePathIn() and the creation.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (isTaken(path)) {
                continue;
            }
            // A failure with the name still free has another cause, such as a read-only folder,
            // and trying again would not help.
            throw std::runtime_error(file.errorString().toStdString());
        }
        // Buffered bytes may not fail until flush(). The error text is taken before close(), which
        // can reset it, and the partial file is removed.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString error = file.errorString();
            file.close();
            QFile::remove(path);
            throw std::runtime_error(error.toStdString());
        }
        file.close();
        return path;
    }
    throw std::runtime_error("no hay nombre libre en " + folder.toStdString());
}

QString describe(std::exception_ptr error)
{
    return describeException(std::move(error));
}

} // namespace

ResolvedMedia resolveMedia(const QString &reference, const std::optional<QString> &token)
{
    if (reference.startsWith(QLatin1String("http"))) {
        return {reference, {}};
    }
    QString origin = AppEnv::apiBaseUrl();
    // With a base ending in /api/v1, a reference that starts with /api/v1 does not get it twice.
    const qsizetype prefix = origin.indexOf(kApiPrefix);
    if (prefix >= 0) {
        origin.remove(prefix, kApiPrefix.size());
    }
    ResolvedMedia resolved {origin + reference, {}};
    if (!token || token->isEmpty()) {
        return resolved;
    }
    // A crafted path ("@other.host/x", ".other.host/x", ":81/x") can move the URL to another origin; the
    // token only ever goes to the API's own.
    const QUrl api(origin);
    const QUrl target(resolved.url);
    // port(-1) gives -1 for a URL without a port, so an explicit default port does not match an
    // absent one and the token is left out.
    const bool sameOrigin = api.isValid() && target.isValid() && !api.host().isEmpty()
        && target.scheme() == api.scheme() && target.host() == api.host() && target.port(-1) == api.port(-1)
        && target.userInfo().isEmpty();
    if (sameOrigin) {
        resolved.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    }
    return resolved;
}

QString plainFileName(const QString &fileName)
{
    // Replacing comes before trimming and trimming before the dot check, so a dot behind leading
    // spaces is caught too: " ../a:b.txt" becomes "___a_b.txt".
    QString name = fileName;
    for (QChar &ch : name) {
        if (isForbiddenInName(ch)) {
            ch = QLatin1Char('_');
        }
    }
    name = name.trimmed();
    // "." and ".." would name a folder, a leading dot a hidden file.
    for (QChar &ch : name) {
        if (ch != QLatin1Char('.')) {
            break;
        }
        ch = QLatin1Char('_');
    }
    name = cutToLimit(name);
    return name.isEmpty() ? kDefaultName : name;
}

QString uniquePathIn(const QString &folder, const QString &fileName)
{
    const QString name = plainFileName(fileName);
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    const auto [stem, extension] = splitName(name);
    // The count starts at 2: with "foto.png" taken, "foto (2).png" is tried next.
    for (int n = 2; isTaken(candidate); ++n) {
        candidate = dir.filePath(stem + QStringLiteral(" (%1)").arg(n) + extension);
    }
    return candidate;
}

QString downloadsDir()
{
    const QString configured = qEnvironmentVariable("XDG_DOWNLOAD_DIR").trimmed();
    if (!configured.isEmpty() && QFileInfo(configured).isDir()) {
        return configured;
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) {
        return desktop;
    }
    // Neither folder above was usable, so look under the home folder; if no known subfolder is
    // there, the base itself is returned.
    QString base = qEnvironmentVariable("HOME");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("USERPROFILE");
    }
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    if (base.isEmpty()) {
        throw std::runtime_error("no hay carpeta de descargas");
    }
    for (const QString &sub : {QStringLiteral("Descargas"), QStringLiteral("Downloads")}) {
        const QString candidate = QDir(base).filePath(sub);
        if (QFileInfo(candidate).isDir()) {
            return candidate;
        }
    }
    return base;
}

void setSaveFileDialog(SaveFileDialog dialog)
{
    // An empty function brings the native dialog back.
    s_dialog = std::move(dialog);
}

QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName)
{
    // A copy in the coroutine's frame stays alive until the dialog ends, even if
    // setSaveFileDialog() replaces s_dialog meanwhile.
    const SaveFileDialog show = s_dialog ? s_dialog : SaveFileDialog(&showNativeSaveDialog);
    QCoro::Task<std::optional<QString>> pending = show(title, suggestedName);
    co_return co_await std::move(pending);
}

QCoro::Task<std::optional<QString>> saveBytesWithDialog(QByteArray bytes, QString dialogTitle, QString fileName)
{
    const QString tag = QStringLiteral("media");
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> pending = askSavePath(dialogTitle, fileName);
        chosen = co_await std::move(pending);
    } catch (...) {
        CrashReporter::logError(tag,
            QStringLiteral("el diálogo de guardado falló, se usa Descargas: ") + describe(std::current_exception()));
        chosen.reset();
    }
    // An empty path counts as no choice.
    if (chosen && chosen->isEmpty()) {
        chosen.reset();
    }
    try {
        QString path;
        if (chosen) {
            path = *chosen;
            writeReplacing(path, bytes);
        } else {
            path = writeNew(downloadsDir(), fileName, bytes);
        }
        CrashReporter::logInfo(tag, QStringLiteral("adjunto guardado en ") + path);
        co_return path;
    } catch (...) {
        CrashReporter::logError(
            tag, QStringLiteral("no se pudo escribir el adjunto: ") + describe(std::current_exception()));
        co_return std::nullopt;
    }
}

} // namespace tervanis
