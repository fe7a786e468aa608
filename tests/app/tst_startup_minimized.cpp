#include <QTest>

#include "core/env/app_env.h"
#include "core/window/window_prefs_store.h"
#include "data/repositories/auth_repository.h"
#include "domain/entities/auth_result.h"
#include "kit/http/http_client.h"
#include "kit/securestore/keychain_secure_store.h"
#include "services/session/session_store.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/desktop_env.h"
#include "support/desktop_program.h"
#include "support/platform_demo.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

using namespace tervanis;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::waitForTask;

namespace {

QString program()
{
    return QDir::cleanPath(testsupport::testBinaryPath(QStringLiteral("../src/tervanis")));
}

// A window of the test's own that holds the keyboard focus: a key combination nobody has grabbed reaches it.
class KeyWitness : public QWidget
{
public:
    KeyWitness()
    {
        setWindowTitle(QStringLiteral("testigo"));
        resize(200, 100);
    }

    // Whether Ctrl+Alt+A pressed on the desktop was taken by someone else: the key pressed after it reaches this
    // window, it did not. None when this window did not get the keyboard.
    std::optional<bool> ctrlAltATakenElsewhere()
    {
        m_keys.clear();
        testsupport::xdotoolOutput(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(winId())});
        testsupport::xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")});
        testsupport::xdotoolOutput({QStringLiteral("key"), QStringLiteral("b")});
        if (!QTest::qWaitFor([this] { return m_keys.contains(QStringLiteral("b")); }, 5000)) {
            return std::nullopt;
        }
        return !m_keys.contains(QStringLiteral("ctrl+alt+a"));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_A && event->modifiers() == (Qt::ControlModifier | Qt::AltModifier)) {
            m_keys.append(QStringLiteral("ctrl+alt+a"));
        } else if (event->key() == Qt::Key_B && event->modifiers() == Qt::NoModifier) {
            m_keys.append(QStringLiteral("b"));
        }
    }

private:
    QStringList m_keys;
};

} // namespace

// The real program started minimised ("Iniciar minimizado"), as an agent's desktop starts it at login, under a
// window manager that keeps the window iconified, so the program paints nothing: its global hotkeys are still held
// within a few seconds, and Ctrl+Alt+A answers the call that rings later, from the demo PBX.
class TestStartupMinimized : public QObject
{
    Q_OBJECT

    desktoptest::DesktopEnv m_env;
    QProcess m_windowManager;
    testsupport::DemoStackOnFreePorts m_demo;
    QTemporaryDir m_data;
    QProcess m_program;

    // The program's own log, for a failure's message.
    QString programLog() const
    {
        QFile log(m_data.filePath(QStringLiteral("tervanis_softphone/crash.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000))
                                             : QStringLiteral("(no log)");
    }

    // The live calls of the demo agent as the platform lists them for a supervisor: only answered ones.
    QStringList liveCallIds()
    {
        kit::HttpClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(m_demo.port()));
        options.extraCaCertificates
            = kit::HttpClientOptions::loadCaFile(m_demo.tlsDirectory() + QStringLiteral("/ca.pem"));
        kit::HttpClient client(options);
        const auto answer = waitForTask(client.get(QStringLiteral("/contact-center/supervisor/active-calls")));
        QStringList ids;
        if (answer.value) {
            for (const QJsonValue &call : answer.value->json.toObject().value(QStringLiteral("data")).toArray()) {
                ids.append(call.toObject().value(QStringLiteral("id")).toString());
            }
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        if (const QString unavailable = testsupport::demoProgramUnavailable(); !unavailable.isEmpty()) {
            QSKIP(qPrintable(unavailable));
        }
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));
        QVERIFY2(testsupport::startWindowManager(m_windowManager), "openbox did not manage the screen");
        QVERIFY(m_env.startKeyring());
        QVERIFY(m_data.isValid());

        // The demo, as scripts/run.sh starts it, on free ports.
        QVERIFY2(m_demo.start(desktoptest::sessionRoot() + QStringLiteral("/demo-sip")), qPrintable(m_demo.output()));

        // What the agent's keyring holds from earlier days: start minimised, and the session of a remembered
        // sign-in, so the program signs in by itself while it stays minimised.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v1").arg(m_demo.port());
        settings.extraCaFile = m_demo.tlsDirectory() + QStringLiteral("/ca.pem");
        AppEnv::overrideSettings(settings);
        ApiAuthRepository auth;
        const testsupport::DemoAccount agent = testsupport::PlatformDemo::accounts().first();
        const auto signedIn = waitForTask(auth.login(agent.email, agent.password));
        AppEnv::resetSettings();
        QVERIFY(signedIn.value && std::holds_alternative<AuthSuccess>(*signedIn.value));
        kit::KeychainSecureStore keyring(AppEnv::profiled(QStringLiteral("tervanis")));
        const auto kept
            = waitForTask(SecureSessionStore(&keyring).saveSession(std::get<AuthSuccess>(*signedIn.value).session));
        QVERIFY(kept.value && *kept.value);
        QVERIFY(!waitForTask(testsupport::completes(keyring.write(
                                 QString::fromLatin1(WindowPrefsStore::startMinimizedKey), QStringLiteral("true"))))
                     .error);
    }

    void cleanupTestCase()
    {
        testsupport::stopProcess(m_program);
        m_demo.stop();
        testsupport::stopProcess(m_windowManager);
    }

    void hotkeysAreHeldWhileTheWindowStaysMinimized()
    {
        KeyWitness witness;
        witness.show();
        QVERIFY(QTest::qWaitForWindowExposed(&witness));
        // Free before the program starts.
        QTRY_COMPARE_WITH_TIMEOUT(witness.ctrlAltATakenElsewhere(), std::optional<bool>(false), 15000);

        QProcessEnvironment environment = testsupport::demoProgramEnvironment(m_demo.port(), m_demo.tlsDirectory());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("APPDATA"), m_data.path());
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer sinceStart;
        sinceStart.start();
        m_program.start(program(), {});
        QVERIFY(m_program.waitForStarted(15000));

        // The window comes up and the window manager iconifies it at once: nothing of it is ever on screen.
        qulonglong window = 0;
        const bool iconified = QTest::qWaitFor(
            [&] {
                window = testsupport::programWindow(m_program.processId(), false);
                return m_program.state() == QProcess::NotRunning || (window != 0 && testsupport::windowIconic(window));
            },
            60000);
        QVERIFY2(m_program.state() == QProcess::Running, qPrintable(programLog()));
        QVERIFY2(iconified, "the window was not minimised");
        const qint64 iconifiedAfter = sinceStart.elapsed();

        // The keys are the program's within a few seconds, while the window stays minimised.
        const bool held = QTest::qWaitFor(
            [&witness] { return witness.ctrlAltATakenElsewhere() == std::optional<bool>(true); }, 10000);
        QVERIFY2(held,
            qPrintable(QStringLiteral("Ctrl+Alt+A still free %1 ms after the start; the program's log:\n")
                           .arg(sinceStart.elapsed())
                + programLog()));
        qInfo("minimised after %lld ms, Ctrl+Alt+A held after %lld ms", iconifiedAfter, sinceStart.elapsed());
        QTRY_VERIFY(testsupport::windowIconic(window));
        QCOMPARE(testsupport::programWindow(m_program.processId(), true), 0ULL);
    }

    // The remembered session registers the extension; a call rings, and the hotkey answers it.
    void theAnswerKeyAnswersTheRingingCall()
    {
        QVERIFY(m_program.state() == QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const int answer = testsupport::sipOptionsAnswer(m_demo.sipPorts(), DemoSipStack::agentExtension());
                return answer != 404 && answer > 0;
            }(),
            90000);

        QProcess call;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TERVANIS_DEMO_SIP_CONTROL_PORT"), QString::number(m_demo.sipPorts() + 3));
        call.setProcessEnvironment(environment);
        call.setProcessChannelMode(QProcess::MergedChannels);
        call.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), "2001"});
        QVERIFY(call.waitForFinished(60000));
        QVERIFY2(call.exitCode() == 0, call.readAll().constData());
        const QString live = QStringLiteral("pbx-") + DemoSipStack::agentExtension();
        QVERIFY(!liveCallIds().contains(live)); // ringing, not answered

        QVERIFY(testsupport::xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}).has_value());
        QVERIFY2(QTest::qWaitFor([&] { return liveCallIds().contains(live); }, 20000), qPrintable(programLog()));
    }
};

int main(int argc, char **argv)
{
    desktoptest::SessionOptions options;
    options.xvfb = true;
    options.bareBus = true; // nothing activated: the keyring is started by the test, and no portal answers
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, options); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestStartupMinimized test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_minimized.moc"
