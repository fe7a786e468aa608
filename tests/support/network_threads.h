#pragma once

#include <QDir>
#include <QFile>

namespace tervanis::testsupport {

// Threads of this process that belong to a QNetworkAccessManager (each kit::HttpClient has one). Qt lets
// such a thread finish on its own after the manager is gone, and the thread's OpenSSL state (error queue,
// random generators) is freed only as the thread ends. A process that exits first leaves that state to
// OpenSSL's exit-time clean-up, which frees no other thread's state, so tests wait here for the count to
// reach zero before their process ends. Reads the kernel's thread names, cut to 15 characters.
inline int liveNetworkManagerThreads()
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccessM")) {
            ++count;
        }
    }
    return count;
}

} // namespace tervanis::testsupport
