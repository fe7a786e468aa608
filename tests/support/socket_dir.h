#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tervanis::testsupport {

// A private folder for Unix sockets whose paths fit in the 108 bytes of a socket's address: inside the given folder
// when that is short enough, else under /tmp, so that a long TMPDIR (and the private one a desktop test makes inside
// it) still leaves room. Removed with the object.
class SocketDir
{
public:
    // False, with the reason, when no such folder can be made. Names of sockets in it are at most 15 bytes long.
    bool make(const QString &near, QString *error);
    QString path() const { return m_dir ? m_dir->path() : QString(); }
    QString filePath(const QString &name) const { return m_dir ? m_dir->filePath(name) : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace tervanis::testsupport
