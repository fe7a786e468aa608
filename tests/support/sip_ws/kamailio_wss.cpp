/*
 * Runs a private kamailio server for a test and answers questions about it from its log. start()
 * settles the port, fills a temporary folder with certificates, TLS settings and a configuration
 * built from a template, then leaves process and readiness to launch(). restart() repeats only
 * stop() and launch(), so it works on the files start() wrote. The server's output goes to one log
 * file in that folder, which log(), acceptedRegisters() and the launch errors read back.
 */
#include "support/sip_ws/kamailio_wss.h"

#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"
#include "support/sip_ws/test_certificates.h"
#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace tervanis::test {

KamailioWss::KamailioWss()
    : KamailioWss(Options{})
{
}

KamailioWss::KamailioWss(Options options)
    : m_options(std::move(options))
{
}

KamailioWss::~KamailioWss()
{
    // Ends the server while the folder it writes to still exists, since the members are destroyed
    // only after this body.
    stop();
}

QString KamailioWss::caFile() const
{
    // Empty until start() has made the folder.
    return m_dir ? m_dir->filePath("ca.pem") : QString();
}

QString KamailioWss::otherCaFile() const
{
    return m_dir ? m_dir->filePath("other-ca.pem") : QString();
}

QString KamailioWss::url(const QString &path) const
{
    return QStringLiteral("wss://localhost:%1%2").arg(m_options.port).arg(path);
}

QString KamailioWss::log() const
{
    // Without a folder the name is empty and open() fails, so the caller gets an empty string, as
    // with a log not written yet.
    QFile file(m_dir ? m_dir->filePath("kamailio.log") : QString());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool KamailioWss::start()
{
    // The choice is written back into the options, so url(), port() and restart() all use the same
    // number.
    if (m_options.port == 0) {
        // Suites run side by side: a port below the kernel's ephemeral range, reserved for this test process,
        // so no other socket takes it between this choice and the server's bind.
        m_options.port = findFreePorts(1);
        if (m_options.port == 0) {
            m_error = "no free port";
            return false;
        }
    }
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid() || !makeTestCertificates(m_dir->path(), m_options.certificateHost, &m_error)) {
        m_error = m_error.isEmpty() ? "no temporary folder" : m_error;
        return false;
    }
    const QString dir = m_dir->path();
    QFile tls(dir + "/tls.cfg");
    if (!tls.open(QIODevice::WriteOnly)) {
        m_error = "cannot write tls.cfg";
        return false;
    }
    tls.write(QStringLiteral("[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\nrequire_certificate = no\n"
                             "private_key = %1/server-key.pem\ncertificate = %1/server.pem\n")
                  .arg(dir)
                  .toUtf8());
    // Closing flushes the text to disk, where kamailio reads it by path.
    tls.close();

    QFile templ(testsupport::sourcePath(QStringLiteral("tests/support/sip_ws/kamailio_wss.cfg.in")));
    if (!templ.open(QIODevice::ReadOnly)) {
        m_error = "missing " + templ.fileName();
        return false;
    }
    QString users;
    for (auto it = m_options.users.cbegin(); it != m_options.users.cend(); ++it) {
        // One assignment per user, for example $sht(users=>alice) = "alicepw"; for the default
        // alice.
        users += QStringLiteral("    $sht(users=>%1) = \"%2\";\n").arg(it.key(), it.value());
    }
    for (auto it = m_options.refusedRegisters.cbegin(); it != m_options.refusedRegisters.cend(); ++it) {
        // The count stands without quotes, so {"bob", 2} becomes $sht(refuse=>bob) = 2; and is a
        // number in the configuration, not a string.
        users += QStringLiteral("    $sht(refuse=>%1) = %2;\n").arg(it.key()).arg(it.value());
    }
    QString cfg = QString::fromUtf8(templ.readAll());
    // The control socket gets a folder of its own because its path has a length limit that the
    // temporary folder's path may exceed.
    if (!m_control.make(dir, &m_error)) {
        return false;
    }
    cfg.replace("@RUN@", dir).replace("@CONTROL@", "unix:" + m_control.filePath("ctl"));
    cfg.replace("@PORT@", QString::number(m_options.port)).replace("@USERS@", users);
    cfg.replace("@MAXEXPIRES@", QString::number(m_options.maxExpires));
    QFile out(dir + "/kamailio.cfg");
    if (!out.open(QIODevice::WriteOnly)) {
        m_error = "cannot write kamailio.cfg";
        return false;
    }
    out.write(cfg.toUtf8());
    out.close();
    return launch();
}

int KamailioWss::acceptedRegisters(const QString &user) const
{
    // The closing space ends the name, so a count for "bob" leaves out lines for "bobby".
    return log().count(QStringLiteral("register-accepted ") + user + QLatin1Char(' '));
}

bool KamailioWss::restart()
{
    stop();
    return m_dir && launch();
}

// Needs m_dir and the finished kamailio.cfg in it; start() and restart() see to both.
bool KamailioWss::launch()
{
    const QString dir = m_dir->path();
    {
        // A server left from an earlier run would answer in our place.
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_options.port);
        if (probe.waitForConnected(300)) {
            m_error = QStringLiteral("port %1 is already in use").arg(m_options.port);
            return false;
        }
    }
    // kamailio ends with the test process; its workers have no parent watch of their own, the main process takes
    // them down on SIGTERM.
    testsupport::endWithThisProcess(m_process, {.signal = SIGTERM, .ownGroup = true});
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the lines from before a restart(), so acceptedRegisters() counts over all runs
    // in this folder.
    m_process.setStandardOutputFile(dir + "/kamailio.log", QIODevice::Append);
    // -DD keeps the main process in the foreground, so the pid QProcess knows is the server's own;
    // -E logs to stderr, which the merged channels carry into the log file.
    m_process.start("kamailio", {"-f", dir + "/kamailio.cfg", "-P", dir + "/kamailio.pid", "-Y", dir, "-DD", "-E",
                                 "-m", "64", "-M", "8"});
    if (!m_process.waitForStarted(5000)) {
        m_error = "kamailio did not start: " + m_process.errorString();
        return false;
    }
    // Readiness is the TLS port accepting a connection; kamailio has no other signal for it.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = "kamailio exited: " + log();
            return false;
        }
        QTcpSocket probe;
        // A plain TCP connect is enough, with no TLS handshake. A refused connect returns at once,
        // and the sleep below keeps the loop from spinning.
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_options.port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    m_error = "kamailio did not open its port: " + log();
    return false;
}

void KamailioWss::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Read before waiting, because processId() is 0 once the process has ended, and kill()
        // with 0 would signal the test's own process group.
        const auto pid = static_cast<pid_t>(m_process.processId());
        ::kill(pid, SIGTERM);
        // SIGTERM gets 8 seconds, so that the main process can take its workers down; only then is
        // it killed and reaped.
        if (!m_process.waitForFinished(8000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
        ::kill(-pid, SIGKILL); // workers its main process left behind
    }
}

} // namespace tervanis::test
