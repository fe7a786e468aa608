#pragma once

#include "support/process_lifetime.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tervanis::test {

// A first port of count consecutive ports free for both UDP and TCP on 127.0.0.1, reserved for this process.
quint16 findFreePorts(int count);
// Reserves the ports first..first+count-1 for as long as this process runs: false when this or another test process
// holds one of them already.
bool reservePorts(quint16 first, int count);
// True once something accepts TCP connections on 127.0.0.1:port (waits up to timeoutMs).
bool waitForTcpPort(quint16 port, int timeoutMs);
// True once something has bound UDP 127.0.0.1:port (waits up to timeoutMs).
bool waitForUdpPortTaken(quint16 port, int timeoutMs);

// A helper program started for a test: ended with the test process however that ends, stopped (SIGTERM, then
// SIGKILL) when this object goes away, its output kept in a log file.
class PeerProcess
{
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;
    ~PeerProcess();

    // Before start(): a program that forks workers is given SIGTERM and a process group of its own.
    void setLifetime(testsupport::ChildLifetime lifetime) { m_lifetime = lifetime; }
    bool start(const QString &program, const QStringList &arguments, const QString &logFile, QString *error = nullptr);
    void stop(int graceMs = 4000);
    bool isRunning() const;
    qint64 pid() const;
    QString log() const;
    // Waits until the program exits by itself; its exit code, or -1.
    int waitForExit(int timeoutMs);

private:
    QProcess m_process;
    QString m_logFile;
    testsupport::ChildLifetime m_lifetime;
};

} // namespace tervanis::test
