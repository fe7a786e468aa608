#include <QTest>

#include "app/bootstrap.h"
#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "core/theme/app_fonts.h"
#include "features/auth/login_screen.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/session/auth_controller.h"
#include "shared/auth_form_views.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/desktop_env.h"
#include "support/desktop_program.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <optional>

using namespace tervanis;
using tervanis::testsupport::DemoSipStack;

namespace {

QString program()
{
    return QDir::cleanPath(testsupport::testBinaryPath(QStringLiteral("../src/tervanis")));
}

} // namespace

// The README's supervisor command on a desktop that already shows the demo agent's window: a second program of the
// same build, under a profile of its own, opens its window beside the first, signs in as the demo supervisor, and its
// extension registers with the demo PBX. Starting the program a second time without a profile still hands over to the
// running one.
class TestDemoSupervisorWindow : public QObject
{
    Q_OBJECT

    testsupport::DemoStackOnFreePorts m_demo;
    QProcessEnvironment m_programEnvironment;
    QProcess m_agent;
    QProcess m_supervisor;

private slots:
    void initTestCase()
    {
        if (const QString unavailable = testsupport::demoProgramUnavailable(); !unavailable.isEmpty()) {
            QSKIP(qPrintable(unavailable));
        }
        registerAppFonts();
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));

        // The demo, as scripts/run.sh starts it, on free ports.
        QVERIFY2(m_demo.start(desktoptest::sessionRoot() + QStringLiteral("/demo-sip")), qPrintable(m_demo.output()));
        const QString tlsDir = m_demo.tlsDirectory();

        // The program built as scripts/run.sh builds it for the demo, here for the test's port: its platform
        // settings come from a library of the same name put first on its library path.
        m_programEnvironment = testsupport::demoProgramEnvironment(m_demo.port(), tlsDir);
    }

    void cleanupTestCase()
    {
        testsupport::stopProcess(m_supervisor);
        testsupport::stopProcess(m_agent);
        m_demo.stop();
    }

    void theSupervisorSignsInBesideTheAgent()
    {
        // The agent's window, as scripts/run.sh opens it.
        m_agent.setProcessEnvironment(m_programEnvironment);
        m_agent.setProcessChannelMode(QProcess::MergedChannels);
        m_agent.start(program(), {});
        QVERIFY(m_agent.waitForStarted(15000));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_agent.state() == QProcess::NotRunning || testsupport::programWindow(m_agent.processId()) != 0, 60000);
        QVERIFY2(m_agent.state() == QProcess::Running,
            qPrintable(QStringLiteral("exit %1: ").arg(m_agent.exitCode()) + QString::fromUtf8(m_agent.readAll())));

        // Nobody has registered the supervisor's extension yet.
        QCOMPARE(testsupport::sipOptionsAnswer(m_demo.sipPorts(), DemoSipStack::supervisorExtension()), 404);

        // The README's command.
        QProcessEnvironment environment = m_programEnvironment;
        environment.remove(QStringLiteral("PJW_CA_FILE")); // the script gives the program the demo's CA itself
        environment.insert(QStringLiteral("TERVANIS_STANDIN_PORT"), QString::number(m_demo.port()));
        environment.insert(
            QStringLiteral("TERVANIS_DEMO_BUILD"), QDir::cleanPath(testsupport::testBinaryPath(QStringLiteral(".."))));
        m_supervisor.setProcessEnvironment(environment);
        m_supervisor.setProcessChannelMode(QProcess::MergedChannels);
        m_supervisor.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-supervisor.sh"))});
        QVERIFY(m_supervisor.waitForStarted(15000));
        // The script becomes the program: its window is that process's.
        qulonglong window = 0;
        QTRY_VERIFY_WITH_TIMEOUT(m_supervisor.state() == QProcess::NotRunning
                || (window = testsupport::programWindow(m_supervisor.processId())) != 0,
            60000);
        QVERIFY2(window != 0, qPrintable(QString::fromUtf8(m_supervisor.readAll())));
        QVERIFY(m_agent.state() == QProcess::Running);
        QVERIFY(testsupport::programWindow(m_agent.processId()) != 0);

        // Both windows open at the same place: the agent's steps aside while the supervisor signs in.
        const qulonglong agentWindow = testsupport::programWindow(m_agent.processId());
        QVERIFY2(agentWindow != 0 && agentWindow != window, qPrintable(QStringLiteral("agent %1 (pid %2), supervisor %3 (pid %4)").arg(agentWindow).arg(m_agent.processId()).arg(window).arg(m_supervisor.processId())));
        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("windowunmap"), QString::number(agentWindow)}).has_value());
        const QSize size = testsupport::programWindowSize(window);
        QVERIFY(size.isValid());

        // The sign-in page is up once the program found no remembered session (its own crash log says so).
        const QString log = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tervanis_softphone-supervisor/crash.log");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&log] {
                QFile file(log);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("(SessionStore");
            }(),
            60000);

        // The supervisor signs in through the window: the e-mail field, Tab to the password, Enter.
        const QPoint email = testsupport::signInEmailFieldIn(size);
        QVERIFY(!email.isNull());
        QVERIFY(testsupport::xdotoolOutput(
            {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                QString::number(email.x()), QString::number(email.y()), QStringLiteral("click"), QStringLiteral("1")})
                    .has_value());
        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                               QStringLiteral("supervisor@demo.tervanis.test")})
                    .has_value());
        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("key"), QStringLiteral("Tab")}).has_value());
        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                               testsupport::PlatformDemo::accounts().first().password})
                    .has_value());
        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}).has_value());

        // The supervisor's extension registers with the demo PBX.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const int answer
                    = testsupport::sipOptionsAnswer(m_demo.sipPorts(), DemoSipStack::supervisorExtension());
                return answer != 404 && answer > 0;
            }(),
            90000);
        QVERIFY(m_agent.state() == QProcess::Running);
        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("windowmap"), QString::number(agentWindow)}).has_value());

        // Each program keeps its own data: the supervisor's record of the sign-in is in a folder of its own.
        QFile record(log);
        QVERIFY2(record.open(QIODevice::ReadOnly), qPrintable(log));
        const QByteArray recorded = record.readAll();
        QVERIFY2(recorded.contains("recordar sesi"), recorded.constData());
    }

    // Without a profile, a second start still hands its links to the running program and ends at once.
    void aSecondStartWithoutProfileHandsOver()
    {
        QVERIFY(m_agent.state() == QProcess::Running);
        QProcess second;
        second.setProcessEnvironment(m_programEnvironment);
        second.start(program(), {QStringLiteral("tel:2001")});
        QVERIFY(second.waitForStarted(15000));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(m_agent.state() == QProcess::Running);
    }

    void commandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("refused");
        QTest::newRow("none") << QStringList {} << QString() << QStringList {} << false;
        QTest::newRow("profile, two words")
            << QStringList {"--profile", "supervisor"} << QStringLiteral("supervisor") << QStringList {} << false;
        QTest::newRow("profile, one word with a link")
            << QStringList {"tel:100", "--profile=demo_2"} << QStringLiteral("demo_2") << QStringList {"tel:100"}
            << false;
        QTest::newRow("profile without a name") << QStringList {"--profile"} << QString() << QStringList {} << true;
        QTest::newRow("profile naming a folder")
            << QStringList {"--profile=../x"} << QString() << QStringList {} << true;
        QTest::newRow("profile too long")
            << QStringList {"--profile", QString(33, QLatin1Char('a'))} << QString() << QStringList {} << true;
    }
    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, profile);
        QFETCH(QStringList, links);
        QFETCH(bool, refused);
        const StartupOptions options = parseStartupOptions(QStringList {QStringLiteral("tervanis")} + arguments);
        QCOMPARE(options.profile, profile);
        QCOMPARE(options.links, links);
        QCOMPARE(!options.error.isEmpty(), refused);
    }

    // A profile name the program cannot use stops it before anything starts, with the reason.
    void aBadProfileIsRefusedInWords()
    {
        QProcess bad;
        bad.setProcessEnvironment(m_programEnvironment);
        bad.start(program(), {QStringLiteral("--profile=a/b")});
        QVERIFY(bad.waitForFinished(60000));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(QString::fromUtf8(bad.readAllStandardError()).contains(QStringLiteral("--profile")));
    }
};

int main(int argc, char **argv)
{
    desktoptest::SessionOptions options;
    options.xvfb = true;
    options.bareBus = true; // no keyring: the supervisor's remembered session is simply not kept
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, options); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestDemoSupervisorWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demo_supervisor_window.moc"
