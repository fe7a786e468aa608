#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tervanis {

// A media reference made fetchable: the URL and the headers the backend needs for it.
struct ResolvedMedia
{
    QString url;
    QMap<QString, QString> headers;
};

// An absolute http(s) reference is fetched as it is, without headers. A backend path is put on the API's
// origin; the bearer token goes along only when the result is really on that origin (scheme, host and port).
ResolvedMedia resolveMedia(const QString &reference, const std::optional<QString> &token);

// Writes bytes to the file the user picks in a save dialog; when the dialog fails or is cancelled, to a free
// name in the Downloads folder. Returns the written path, or nothing when no file could be written; never throws.
QCoro::Task<std::optional<QString>> saveBytesWithDialog(QByteArray bytes, QString dialogTitle, QString fileName);

// The folder for downloads: XDG_DOWNLOAD_DIR, the desktop's Downloads folder, "Descargas" or "Downloads" under
// the home folder, else the home folder itself. Throws std::runtime_error when no folder can be determined.
QString downloadsDir();

// A path in folder, free at the time of the call, for a file name from outside: the name is reduced to a plain
// name first (plainFileName), then " (2)", " (3)"... are added before the extension while the name is taken.
QString uniquePathIn(const QString &folder, const QString &fileName);

// A name that can only denote a file directly inside a folder: separators, characters a file name cannot
// hold and control characters become "_", leading dots become "_", blanks are trimmed, overlong names are cut
// (keeping the extension); an empty result becomes "adjunto".
QString plainFileName(const QString &fileName);

// The save dialog: shows title and the suggested name and returns the chosen path, nothing when cancelled;
// throws when it cannot be shown. Tests replace it; an empty function restores the real dialog.
using SaveFileDialog = std::function<QCoro::Task<std::optional<QString>>(QString title, QString suggestedName)>;
void setSaveFileDialog(SaveFileDialog dialog);
// Runs that dialog (or the test's replacement): the chosen path, nothing when cancelled; throws when it fails.
QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName);

} // namespace tervanis
