/*
 * Chooses the file name for a text export and writes the text there.
 */
#include "features/chat/text_export.h"

#include "shared/media/media_download.h"

#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace tervanis {

QString textExportPath(const QString &chosen)
{
    if (chosen.toLower().endsWith(QLatin1String(".txt"))) {
        return chosen;
    }
    const QString path = chosen + QStringLiteral(".txt");
    const QFileInfo appended(path);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (appended.exists() || appended.isSymLink()) {
        return uniquePathIn(appended.absolutePath(), appended.fileName());
    }
    return path;
}

void writeUtf8Replacing(const QString &path, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

} // namespace tervanis
