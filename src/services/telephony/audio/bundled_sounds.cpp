/*
 * Lists the shipped sounds and turns a shipped or custom sound into a path on disk. A shipped
 * sound is looked up first in the path cache, then in the installed folder, and only then
 * extracted from the Qt resources. The cache is one hash for the whole process with no lock around
 * it, so lookups and resets must not overlap on different threads.
 */
#include "services/telephony/audio/bundled_sounds.h"

#include "services/platform/private_temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace tervanis {

namespace {

QHash<QString, QString> &cachedAssetPaths()
{
    static QHash<QString, QString> paths;
    return paths;
}

bool isFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The packaged asset copied out for players that need a file. The folder is the user's own (0700), and the copy
// is created afresh and exclusively, so nothing planted under that name is ever written through.
std::optional<QString> copyOut(const QString &asset)
{
    QFile packaged(QStringLiteral(":/assets/") + asset);
    if (!packaged.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = packaged.readAll();
    const QString folder = privateTempDir();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    // Only the last path part is kept: "sounds/call.mp3" becomes "tervanis_call.mp3". Two assets
    // with the same file name in different folders would therefore share one copy.
    const QString path = QDir(folder).filePath(QStringLiteral("tervanis_") + asset.section(QLatin1Char('/'), -1));
    // NewOnly fails on an existing file, so a copy left by an earlier run has to go first.
    QFile::remove(path);
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return std::nullopt;
    }
    copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write or failed flush, as on a full disk, removes the partial file, so no truncated
    // sound is handed out.
    if (copy.write(bytes) != bytes.size() || !copy.flush()) {
        copy.close();
        QFile::remove(path);
        return std::nullopt;
    }
    copy.close();
    return path;
}

} // namespace

const QList<BundledSound> &bundledRingtones()
{
    static const QList<BundledSound> sounds {
        {QStringLiteral("sounds/ringtone.wav"), QStringLiteral("Clásico")},
        {QStringLiteral("sounds/Ringtone.mp3"), QStringLiteral("Timbre")},
        {QStringLiteral("sounds/call.mp3"), QStringLiteral("Llamada larga")},
    };
    return sounds;
}

const QList<BundledSound> &bundledNotificationSounds()
{
    static const QList<BundledSound> sounds {
        {QStringLiteral("sounds/notification.mp3"), QStringLiteral("Notificación")},
        {QStringLiteral("sounds/mention.mp3"), QStringLiteral("Mención")},
    };
    return sounds;
}

std::optional<QString> bundledSoundLabel(const QString &path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    for (const auto *list : {&bundledRingtones(), &bundledNotificationSounds()}) {
        for (const BundledSound &sound : *list) {
            if (sound.path == path) {
                return sound.label;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> usableRingtoneFile(const std::optional<QString> &path)
{
    // Trimming serves only the blank test; the path is checked and returned exactly as given.
    if (!path || path->trimmed().isEmpty() || !isFile(*path)) {
        return std::nullopt;
    }
    return path;
}

QCoro::Task<std::optional<QString>> ringtoneAssetPath(QString asset)
{
    auto &cache = cachedAssetPaths();
    // A cached path is checked again because the file may have been deleted since; a stale entry
    // falls through and is overwritten below.
    if (const auto found = cache.constFind(asset); found != cache.constEnd() && isFile(*found)) {
        co_return *found;
    }
    const QString installed
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/") + asset);
    if (isFile(installed)) {
        cache.insert(asset, installed);
        co_return installed;
    }
    const std::optional<QString> copy = copyOut(asset);
    // A failed copy is not cached, so the next call tries again.
    if (copy) {
        cache.insert(asset, *copy);
    }
    co_return copy;
}

// Forgets only the paths. Files already copied out stay on disk until the next extraction replaces
// them.
void resetRingtoneAssetCache()
{
    cachedAssetPaths().clear();
}

} // namespace tervanis
