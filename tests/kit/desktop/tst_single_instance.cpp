/*
 * Checks that one process at a time is primary for an application id and that a later one hands it
 * its arguments. The test binary plays the other processes too: it starts itself again with
 * KIT_SINGLE_INSTANCE_CHILD set, and main then takes the child path instead of running the tests.
 * An application child that exits reports its Role as exit code, while a child that keeps running
 * prints a "ready" line for the parent to wait on.
 */
#include "kit/desktop/single_instance.h"
#include "support/desktop_env.h"
#include "support/process_lifetime.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using desktoptest::awaitTask;
using Role = kit::SingleInstance::Role;

namespace {

// "squat" and "hold" are compared in childMain; another value, such as the "once" of
// runSecondProcess, means start, report the role and exit.
constexpr auto childMode = "KIT_SINGLE_INSTANCE_CHILD";

// Another user's process holding the name: prints whatever a client sends it.
int squatterMain(int argc, char **argv)
{
    // The group goes first: once setuid has given up root, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server.listen(qEnvironmentVariable("KIT_SINGLE_INSTANCE_NAME"))) {
        return 3;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        QLocalSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            std::printf("got:%s\n", socket->readAll().toHex().constData());
            // stdout is a pipe here and buffered in blocks. Without the flush the line would be
            // lost when SIGTERM ends the process, and the test would see silence where data had
            // arrived.
            std::fflush(stdout);
            socket->write("\x06");
        });
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// A second process of the "application": tries to start with the arguments it was given; its exit code is the role.
// In "hold" mode it stays primary until killed.
int childMain(int argc, char **argv)
{
    if (qEnvironmentVariable(childMode) == QLatin1String("squat")) {
        return squatterMain(argc, argv);
    }
    QCoreApplication app(argc, argv);
    kit::SingleInstance instance(qEnvironmentVariable("KIT_SINGLE_INSTANCE_APP"));
    const QStringList arguments = app.arguments().mid(1);
    const Role role = awaitTask(instance.start(arguments));
    // A holder that did not become primary exits without printing, so the parent's wait for output
    // fails instead of going on to kill a process that holds nothing.
    if (qEnvironmentVariable(childMode) == QLatin1String("hold") && role == Role::primary) {
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    return int(role);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QString m_appId;

    int runSecondProcess(const QStringList &arguments)
    {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMode), QStringLiteral("once"));
        env.insert(QStringLiteral("KIT_SINGLE_INSTANCE_APP"), m_appId);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        // The hand-off needs our event loop to answer, so wait with it running.
        [&process] { QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 10000); }();
        // The macro above returns without a value on failure, hence the void lambda; after a
        // timeout this line still runs. A crash gives -1, which no normal exit can, as Unix exit
        // codes run from 0 to 255.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    // Runs before each test and each data row, so a name left over from one cannot decide the role
    // in the next.
    void init() { m_appId = QStringLiteral("kit-test-") + QUuid::createUuid().toString(QUuid::Id128); }

    void secondProcessHandsItsArgumentsToTheFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("tel link") << QStringList {QStringLiteral("tel:+34%20600%20100")};
        QTest::newRow("several arguments with blanks and accents") << QStringList {
            QStringLiteral("--minimized"), QStringLiteral("sip:Ñandú Pérez@example.org"), QStringLiteral("")};
        QTest::newRow("no arguments") << QStringList {};
    }
    void secondProcessHandsItsArgumentsToTheFirst()
    {
        QFETCH(QStringList, arguments);
        kit::SingleInstance first(m_appId);
        QCOMPARE(awaitTask(first.start({})), Role::primary);
        QSignalSpy received(&first, &kit::SingleInstance::argumentsReceived);

        QCOMPARE(runSecondProcess(arguments), int(Role::secondary));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.constFirst().constFirst().toStringList(), arguments);
    }

    void onlyOneInstanceListens()
    {
        kit::SingleInstance first(m_appId);
        QCOMPARE(awaitTask(first.start({})), Role::primary);
        QSignalSpy received(&first, &kit::SingleInstance::argumentsReceived);
        kit::SingleInstance second(m_appId);
        QCOMPARE(awaitTask(second.start({QStringLiteral("callto:100")})), Role::secondary);
        QTRY_COMPARE(received.size(), 1);
    }

    void nameIsFreeAfterTheFirstEndsOrCrashes()
    {
        {
            // The inner block ends the object while this process lives on, so the name must be
            // given up with the object, not by process exit.
            kit::SingleInstance first(m_appId);
            QCOMPARE(awaitTask(first.start({})), Role::primary);
        }
        QCOMPARE(runSecondProcess({}), int(Role::primary));

        QProcess holder;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMode), QStringLiteral("hold"));
        env.insert(QStringLiteral("KIT_SINGLE_INSTANCE_APP"), m_appId);
        holder.setProcessEnvironment(env);
        tervanis::testsupport::endWithThisProcess(holder);
        holder.start(QCoreApplication::applicationFilePath(), QStringList {});
        // "ready" is printed once the role is known to be primary, so the SIGKILL below hits a
        // process that holds the name and gets no chance to clean up.
        QVERIFY(holder.waitForReadyRead(10000));
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(5000));

        kit::SingleInstance next(m_appId);
        QCOMPARE(awaitTask(next.start({})), Role::primary);
    }

    void nameHeldByAnotherUserIsNotTrusted()
    {
        if (::getuid() != 0) {
            QSKIP("needs root to run a process as another user");
        }
        kit::SingleInstance instance(m_appId);
        QProcess squatter;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMode), QStringLiteral("squat"));
        env.insert(QStringLiteral("KIT_SINGLE_INSTANCE_NAME"), instance.serverName());
        squatter.setProcessEnvironment(env);
        tervanis::testsupport::endWithThisProcess(squatter);
        squatter.start(QCoreApplication::applicationFilePath(), QStringList {});
        QVERIFY(squatter.waitForReadyRead(10000));
        // Takes the "ready" line out of the buffer, so that the final read shows just what came in
        // from the client.
        QCOMPARE(squatter.readLine(), QByteArray("ready\n"));

        // Neither hands the link over nor claims to be the instance.
        QCOMPARE(awaitTask(instance.start({QStringLiteral("tel:600100200")})), Role::standalone);
        squatter.terminate();
        QVERIFY(squatter.waitForFinished(5000));
        QCOMPARE(squatter.readAllStandardOutput(), QByteArray());
    }

    void oversizedHandOffIsDropped()
    {
        kit::SingleInstance first(m_appId);
        QCOMPARE(awaitTask(first.start({})), Role::primary);
        QSignalSpy received(&first, &kit::SingleInstance::argumentsReceived);

        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(first.serverName());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray header;
        // QDataStream writes big-endian, so 16 * 1024 * 1024 = 16777216 becomes the bytes 01 00 00
        // 00. Just 1024 bytes follow, so the primary has to refuse by the announced length and not
        // wait for the rest.
        QDataStream(&header, QIODevice::WriteOnly) << quint32(16 * 1024 * 1024);
        socket.write(header + QByteArray(1024, 'x'));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);
    }
};

int main(int argc, char **argv)
{
    // Has to come before qExec, which would take a child's arguments, such as --minimized, for
    // test options.
    if (qEnvironmentVariableIsSet(childMode)) {
        return childMain(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
