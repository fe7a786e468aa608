#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tervanis::testsupport {

// A short private folder for Unix sockets, under /tmp whatever TMPDIR says: a socket's path must fit in the 108 bytes
// of its address, which a folder under a long TMPDIR (and under the private one a desktop test makes inside it) may
// not leave. Removed with the object.
class SocketDir
{
public:
    // False, with the reason, when no such folder can be made.
    bool make(QString *error);
    QString path() const { return m_dir ? m_dir->path() : QString(); }
    QString filePath(const QString &name) const { return m_dir ? m_dir->filePath(name) : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace tervanis::testsupport
