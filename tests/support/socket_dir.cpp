#include "support/socket_dir.h"

namespace tervanis::testsupport {

bool SocketDir::make(QString *error)
{
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tvs-XXXXXX"));
    if (!m_dir->isValid()) {
        if (error) {
            *error = QStringLiteral("cannot make a folder for sockets under /tmp: ") + m_dir->errorString();
        }
        m_dir.reset();
        return false;
    }
    return true;
}

} // namespace tervanis::testsupport
