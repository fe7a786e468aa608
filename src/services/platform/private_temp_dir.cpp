/*
 * Creates or reuses one fixed-name folder under a per-user base location, then returns its
 * absolute path only if a last look at the disk confirms its kind, owner and permissions.
 */
#include "services/platform/private_temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace tervanis {

QString privateTempDir()
{
    const auto runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const auto base = runtime.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : runtime;
    if (base.isEmpty()) {
        return {};
    }
    const auto path = QDir(base).filePath(QStringLiteral("tervanis-tmp"));
    // mkpath also succeeds on a folder that already exists, so repeated calls lead to the same
    // path.
    if (!QDir().mkpath(path)) {
        return {};
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Somebody else's folder (or a link to one) under our name is never used.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()
        || info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)) {
        return {};
    }
    return info.absoluteFilePath();
}

} // namespace tervanis
