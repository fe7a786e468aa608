/*
 * Looks at and steers a running program through command-line X tools, and prepares what that
 * program needs to work against a demo server on this machine. The window queries reduce a tool's
 * output to a plain value, and a tool that hangs is killed and gives the same 0 or false as one
 * that finds nothing, so a caller can poll them. demoProgramUnavailable belongs before
 * demoProgramEnvironment, which uses the settings folder without checking it. sipOptionsAnswer
 * stands apart: it speaks SIP over a UDP socket of its own.
 */
#include "support/desktop_program.h"

#include "support/demo_sip.h"
#include "support/process_lifetime.h"
#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>

namespace tervanis::testsupport {

std::optional<QString> xdotoolOutput(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // An xdotool that is not installed ends up here too, since waitForFinished returns false for a
    // process that never started.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "xdotool" << arguments << "failed:" << process.readAllStandardError();
        return std::nullopt;
    }
    // A successful run that prints nothing gives an empty string, which differs from nullopt.
    return QString::fromUtf8(process.readAllStandardOutput());
}

qulonglong programWindow(qint64 pid, bool mappedOnly)
{
    // By default xdotool accepts a window that meets any one of the conditions; --all demands both
    // the pid and the name.
    QStringList arguments {QStringLiteral("search"), QStringLiteral("--all")};
    if (mappedOnly) {
        arguments << QStringLiteral("--onlyvisible");
    }
    arguments << QStringLiteral("--pid") << QString::number(pid) << QStringLiteral("--name")
              << QStringLiteral("^Tervanis$");
    // No match is no window yet: xdotool then fails, quietly enough.
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return 0;
    }
    // xdotool prints one window id per line and the first is taken: "4194311\n4194320\n" gives
    // 4194311. With no output, value(0) is a null string, which converts to 0.
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .value(0)
        .toULongLong();
}

bool windowIconic(qulonglong window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    if (!xprop.waitForFinished(15000)) {
        xprop.kill();
        xprop.waitForFinished(1000);
        return false;
    }
    // False means only that Iconic was not reported; a window that no longer exists gives false as
    // well.
    return QString::fromUtf8(xprop.readAllStandardOutput()).contains(QStringLiteral("window state: Iconic"));
}

bool startWindowManager(QProcess &manager)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        return false;
    }
    endWithThisProcess(manager);
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    if (!manager.waitForStarted()) {
        return false;
    }
    // Up to 30 s: on a busy machine the window manager can take a while to claim the screen.
    return QTest::qWaitFor(
        [] {
            // The shell returns the status of grep, the last command in the pipe, so the wait ends
            // once the root window's property names a window.
            return QProcess::execute(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")})
                == 0;
        },
        30000);
}

void stopProcess(QProcess &process)
{
    // Without this, a process that never ran or has already ended would go through the terminate
    // and kill steps for nothing.
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    // Blocks the caller for up to 20 s: 15 s for a normal exit, then 5 s after the kill.
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString programSettingsFolder()
{
    const QString folder = testBinaryPath(QStringLiteral("program-settings"));
    // The library decides, not the folder: a folder without it counts as none.
    return QFileInfo::exists(folder + QStringLiteral("/libtervanis_build_config.so")) ? folder : QString();
}

QString demoProgramUnavailable()
{
    const QStringList missing = DemoSipStack::missingPrograms();
    if (!missing.isEmpty()) {
        return QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
    }
    if (programSettingsFolder().isEmpty()) {
        return QStringLiteral(
            "the program's platform settings are inside it in this build: it cannot be pointed at a stand-in");
    }
    return {};
}

QProcessEnvironment demoProgramEnvironment(quint16 port, const QString &tlsDir)
{
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert replaces an inherited LD_LIBRARY_PATH rather than adding to it.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), programSettingsFolder());
    environment.insert(QStringLiteral("TERVANIS_TEST_API_BASE_URL"), base + QStringLiteral("/api/v1"));
    environment.insert(QStringLiteral("TERVANIS_TEST_WEB_BASE_URL"), base);
    environment.insert(QStringLiteral("TERVANIS_TEST_DEFAULT_WEB_HOST"), QStringLiteral("127.0.0.1:%1").arg(port));
    environment.insert(QStringLiteral("TERVANIS_TEST_EXTRA_CA_FILE"), tlsDir + QStringLiteral("/ca.pem"));
    environment.insert(QStringLiteral("PJW_CA_FILE"), tlsDir + QStringLiteral("/ca.pem"));
    return environment;
}

int sipOptionsAnswer(quint16 udpPort, const QString &extension)
{
    QUdpSocket socket;
    // Port 0 lets the system pick a free port, which the Via header then names. Failing to get one
    // gives -1, distinct from 0 for no answer.
    if (!socket.bind(QHostAddress::LocalHost, 0)) {
        return -1;
    }
    // SIP requires a branch to start with z9hG4bK; the 16 hex digits after it make this
    // transaction unique.
    const QString branch = QStringLiteral("z9hG4bK") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QString target = QStringLiteral("sip:%1@127.0.0.1:%2").arg(extension).arg(udpPort);
    const QString request = QStringLiteral("OPTIONS %1 SIP/2.0\r\n"
                                           "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=%3;rport\r\n"
                                           "Max-Forwards: 70\r\n"
                                           "From: <sip:probe@probe.invalid>;tag=%4\r\n"
                                           "To: <%1>\r\n"
                                           "Call-ID: %4@probe.invalid\r\n"
                                           "CSeq: 1 OPTIONS\r\n"
                                           "Content-Length: 0\r\n\r\n")
                                .arg(target)
                                .arg(socket.localPort())
                                .arg(branch, QUuid::createUuid().toString(QUuid::Id128));
    // Sent once and never repeated, so a lost datagram ends as 0.
    socket.writeDatagram(request.toUtf8(), QHostAddress::LocalHost, udpPort);
    // One deadline covers the whole exchange, so provisional answers do not extend the wait.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            break;
        }
        while (socket.hasPendingDatagrams()) {
            // Only a status line matches: "SIP/2.0 404 Not Found" returns 404, while "SIP/2.0 100
            // Trying" is skipped and the loop reads on.
            const QByteArray answer = socket.receiveDatagram().data();
            const QRegularExpressionMatch status
                = QRegularExpression(QStringLiteral("^SIP/2.0 (\\d{3})")).match(QString::fromUtf8(answer));
            // Provisional answers (100 Trying) are not the answer.
            if (status.hasMatch() && status.captured(1).toInt() >= 200) {
                return status.captured(1).toInt();
            }
        }
    }
    return 0;
}

} // namespace tervanis::testsupport
