#include "support/sip/peer_process.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tervanis::test {

namespace {

// Qt's default bind asks for SO_REUSEADDR, which lets the probe share a UDP port with any peer that asked for it
// too (kamailio, baresip): such a port looked free while in use. Without it, any holder makes the probe fail.
constexpr QAbstractSocket::BindMode kStrictBind = QAbstractSocket::DontShareAddress;

} // namespace

// Tests running side by side each pick ports at random; a port that one test's peer releases for a moment
// (SIPp between two scenarios) could be picked by another. A port handed out here stays reserved until this
// process ends, through a lock on its byte of one registry file: the kernel drops the locks then, also after a
// crash. One descriptor holds them all, where a file per port held open ran a long test out of descriptors.
// Ports are one set for the whole machine, and so is the registry: it lives in the system's temporary folder,
// not in TMPDIR, which a test in a private desktop session (and every peer it starts) has pointed elsewhere.
bool reservePorts(quint16 first, int count)
{
    static QMutex mutex;
    // A lock never clashes with its own holder: the ports this process holds are kept here as well.
    static QSet<quint16> held;
    // Locks of the open file, not of the process: opening and closing the file again drops none of them.
    static const int registry = ::open(P_tmpdir "/tervanis-test-port-registry", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const QMutexLocker lock(&mutex);
    for (int i = 0; i < count; ++i) {
        if (held.contains(quint16(first + i))) {
            return false;
        }
    }
    if (registry >= 0) { // else no place for reservations: the bind check alone
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = first;
        range.l_len = count;
        if (::fcntl(registry, F_OFD_SETLK, &range) != 0) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        held.insert(quint16(first + i));
    }
    return true;
}

quint16 findFreePorts(int count)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Below the library's RTP range (16384-32767) and the kernel's ephemeral ports (32768 and up), so that
        // sockets opened later by a parallel test are unlikely to take a port chosen here.
        const auto first = quint16(QRandomGenerator::global()->bounded(10000, 16300 - count));
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            QUdpSocket udp;
            QTcpServer tcp;
            free = udp.bind(QHostAddress::LocalHost, first + i, kStrictBind)
                && tcp.listen(QHostAddress::LocalHost, first + i);
        }
        if (!free) {
            continue;
        }
        if (reservePorts(first, count)) {
            return first;
        }
    }
    return 0;
}

bool waitForTcpPort(quint16 port, int timeoutMs)
{
    return QTest::qWaitFor(
        [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(100);
        },
        timeoutMs);
}

PeerProcess::~PeerProcess()
{
    stop(3000);
}

bool PeerProcess::start(const QString &program, const QStringList &arguments, const QString &logFile, QString *error)
{
    m_logFile = logFile;
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(logFile);
    m_process.setStandardInputFile(QProcess::nullDevice());
    testsupport::endWithThisProcess(m_process, m_lifetime);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        if (error) {
            *error = program + QStringLiteral(": ") + m_process.errorString();
        }
        return false;
    }
    return true;
}

void PeerProcess::stop(int graceMs)
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    const auto pid = pid_t(m_process.processId());
    m_process.terminate();
    if (!m_process.waitForFinished(graceMs)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    if (m_lifetime.ownGroup && pid > 0) {
        ::kill(-pid, SIGKILL); // workers its main process left behind
    }
}

bool PeerProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

qint64 PeerProcess::pid() const
{
    return m_process.processId();
}

QString PeerProcess::log() const
{
    QFile file(m_logFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForUdpPortTaken(quint16 port, int timeoutMs)
{
    return QTest::qWaitFor(
        [port] {
            QUdpSocket probe;
            return !probe.bind(QHostAddress::LocalHost, port, kStrictBind);
        },
        timeoutMs);
}

int PeerProcess::waitForExit(int timeoutMs)
{
    // Keep the event loop turning meanwhile: the library's events are delivered through it.
    if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs)) {
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace tervanis::test
