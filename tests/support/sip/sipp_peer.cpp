#include "support/sip/sipp_peer.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace tervanis::test {

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The processes holding a UDP port, as `ss` lists them.
QString portHolders(quint16 port)
{
    QProcess holders;
    holders.start(QStringLiteral("ss"), {QStringLiteral("-H"), QStringLiteral("-uanp"), QStringLiteral("sport"),
                                            QStringLiteral("="), QStringLiteral(":") + QString::number(port)});
    holders.waitForFinished(3000);
    return QString::fromUtf8(holders.readAllStandardOutput());
}

} // namespace

QString SippPeer::scenarioPath(const QString &name)
{
    return testsupport::sourcePath(QStringLiteral("tests/support/sip/scenarios/") + name);
}

bool SippPeer::start(const QString &workDir, const QString &scenario, quint16 port, const QString &remote,
    const QMap<QString, QString> &substitutions, QString *error)
{
    m_dir = workDir + QStringLiteral("/sipp-") + QString::number(port);
    QDir().mkpath(m_dir);
    QString text = readText(scenarioPath(scenario));
    if (text.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no scenario ") + scenario;
        }
        return false;
    }
    for (auto it = substitutions.cbegin(); it != substitutions.cend(); ++it) {
        text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    }
    const QString file = m_dir + QStringLiteral("/scenario.xml");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
        return false;
    }
    out.close();
    QStringList args {QStringLiteral("-sf"), file, QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
        QStringLiteral("-p"), QString::number(port), QStringLiteral("-mp"), QString::number(findFreePorts(4)),
        QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-nostdin"), QStringLiteral("-timeout"),
        QStringLiteral("30s"), QStringLiteral("-timeout_error"), QStringLiteral("-trace_msg"),
        QStringLiteral("-message_file"), m_dir + QStringLiteral("/messages.log"), QStringLiteral("-trace_logs"),
        QStringLiteral("-log_file"), m_dir + QStringLiteral("/actions.log"), QStringLiteral("-trace_err"),
        QStringLiteral("-error_file"), m_dir + QStringLiteral("/errors.log")};
    args.append(m_extraArguments);
    if (!remote.isEmpty()) {
        args.append(remote);
    }
    // The last scenario's SIPp may still be on its way out with the port: a new one would fail to bind it and
    // exit, while the old one answers in its place.
    if (m_process.isRunning()) {
        m_process.stop();
    }
    for (int attempt = 1;; ++attempt) {
        if (!QTest::qWaitFor([port] { return !waitForUdpPortTaken(port, 0); }, 5000)) {
            qWarning().noquote() << "UDP port" << port << "still taken:" << portHolders(port);
        }
        if (!m_process.start(QStringLiteral("sipp"), args, m_dir + QStringLiteral("/sipp.out"), error)) {
            return false;
        }
        // A socket bound between the check and SIPp's own bind makes it exit at once: say who holds the port, the
        // one thing its log cannot tell, and start it again once the port is free.
        const bool exited = QTest::qWaitFor([this] { return !m_process.isRunning(); }, 300);
        if (!exited || attempt == 3 || !m_process.log().contains(QStringLiteral("Unable to bind main socket"))) {
            return true;
        }
        qWarning().noquote() << "SIPp could not bind UDP port" << port << ", held by:" << portHolders(port);
    }
}

bool SippPeer::waitUntilListening(quint16 port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (waitForUdpPortTaken(port, 100)) {
            return true;
        }
        if (!m_process.isRunning()) {
            return false;
        }
    }
    return false;
}

QString SippPeer::messages() const
{
    return readText(m_dir + QStringLiteral("/messages.log"));
}

QString SippPeer::log() const
{
    return readText(m_dir + QStringLiteral("/actions.log")) + readText(m_dir + QStringLiteral("/errors.log"))
        + m_process.log().right(3000);
}

} // namespace tervanis::test
