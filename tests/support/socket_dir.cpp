#include "support/socket_dir.h"

namespace tervanis::testsupport {

bool SocketDir::make(const QString &near, QString *error)
{
    // sun_path holds 107 bytes and the closing zero: the folder's own name, a slash and a socket's name must fit.
    constexpr qsizetype longestPath = 107 - qsizetype(sizeof("/tvs-XXXXXX/")) - 15;
    const QString parent = !near.isEmpty() && near.toLocal8Bit().size() <= longestPath ? near : QStringLiteral("/tmp");
    m_dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/tvs-XXXXXX"));
    if (!m_dir->isValid()) {
        if (error) {
            *error = QStringLiteral("cannot make a folder for sockets in %1: %2").arg(parent, m_dir->errorString());
        }
        m_dir.reset();
        return false;
    }
    return true;
}

} // namespace tervanis::testsupport
