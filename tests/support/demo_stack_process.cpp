/*
 * Runs the demo stack and the supervisor's program as child processes of a test and waits until
 * they are usable. The stack's script gets its ports through environment variables and counts as
 * up once its ready line appears in the output. The supervisor's program is then driven from
 * outside with xdotool: its window is found, the sign-in form is filled by mouse and keyboard, and
 * success is read from the PBX, which must already be running. Output is collected along the way
 * so that failures can show it.
 */
#include "support/demo_stack_process.h"

#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "core/storage/app_secure_store.h"
#include "features/auth/login_screen.h"
#include "kit/securestore/memory_secure_store.h"
#include "shared/auth_form_views.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/desktop_program.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace tervanis::testsupport {

// sipPorts is the first of four consecutive ports: 15060 gives UDP 15060, TLS 15061, WSS 15062 and
// control 15063. Zero means a stack without a PBX, and folder is then unused.
QProcessEnvironment demoStackEnvironment(quint16 sipPorts, const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Values inherited from the calling shell would otherwise reach the script and change which
    // demo it runs.
    for (const QString &name : {QStringLiteral("TERVANIS_DEMO_SCALE"), QStringLiteral("TERVANIS_DEMO_ACTIVITY"),
             QStringLiteral("TERVANIS_DEMO_SIP")}) {
        environment.remove(name);
    }
    if (sipPorts == 0) {
        environment.insert(QStringLiteral("TERVANIS_DEMO_SIP"), QStringLiteral("0"));
        return environment;
    }
    environment.insert(QStringLiteral("TERVANIS_DEMO_SIP_UDP_PORT"), QString::number(sipPorts));
    environment.insert(QStringLiteral("TERVANIS_DEMO_SIP_TLS_PORT"), QString::number(sipPorts + 1));
    environment.insert(QStringLiteral("TERVANIS_DEMO_SIP_WSS_PORT"), QString::number(sipPorts + 2));
    environment.insert(QStringLiteral("TERVANIS_DEMO_SIP_CONTROL_PORT"), QString::number(sipPorts + 3));
    environment.insert(QStringLiteral("TERVANIS_DEMO_SIP_DIR"), folder);
    return environment;
}

// True only while the stack is running and has reported ready. After a timeout the process is left
// as it is, so stopping it is up to the caller; output holds what it printed until then.
bool startDemoStack(
    QProcess &stack, const QProcessEnvironment &environment, quint16 port, const QString &tlsDir, QString &output)
{
    stack.setProcessEnvironment(environment);
    stack.setProcessChannelMode(QProcess::MergedChannels);
    // The script becomes the stand-in (exec), which keeps this watch; its PBX and parties watch the stand-in.
    endWithThisProcess(stack);
    stack.start(QStringLiteral("bash"),
        {sourcePath(QStringLiteral("scripts/demo-stack.sh")), QDir(testBinaryPath(QStringLiteral(".."))).absolutePath(),
            QString::number(port), tlsDir});
    if (!stack.waitForStarted(5000)) {
        return false;
    }
    // The platform port opens once the PBX, when there is one, is up and its parties are registered.
    const bool ready = QTest::qWaitFor(
        [&] {
            // Output is gathered across polls because the ready line can arrive in pieces. An
            // early exit ends the wait at once instead of using up the 90 seconds.
            output += QString::fromUtf8(stack.readAll());
            return output.contains(QStringLiteral("Platform stand-in ready")) || stack.state() == QProcess::NotRunning;
        },
        90000);
    // The wait also succeeds when the process has ended, so its state decides between ready and
    // failed.
    return ready && stack.state() == QProcess::Running;
}

DemoStackOnFreePorts::DemoStackOnFreePorts() : m_stack(std::make_unique<QProcess>()) { }

DemoStackOnFreePorts::~DemoStackOnFreePorts()
{
    stop();
}

bool DemoStackOnFreePorts::start(const QString &folder)
{
    m_port = test::findFreePorts(1);
    m_sipPorts = test::findFreePorts(4);
    // This check has to come before the environment is built, where a SIP port of 0 would quietly
    // mean a stack without a PBX.
    if (m_port == 0 || m_sipPorts == 0) {
        m_output += QStringLiteral("no free ports\n");
        return false;
    }
    return startDemoStack(*m_stack, demoStackEnvironment(m_sipPorts, folder), m_port, tlsDirectory(), m_output);
}

void DemoStackOnFreePorts::stop()
{
    stopProcess(*m_stack);
}

// Adds what arrived since the last read, so the text returned covers everything from the start on.
QString DemoStackOnFreePorts::output()
{
    m_output += QString::fromUtf8(m_stack->readAll());
    return m_output;
}

QString DemoStackOnFreePorts::tlsDirectory() const
{
    return PlatformStandIn::defaultTlsDirectory();
}

// A line such as "Geometry: 1280x800" gives 1280 by 800; when xdotool fails or prints something
// else, the size is invalid.
QSize programWindowSize(qulonglong window)
{
    const QString shown
        = xdotoolOutput({QStringLiteral("getwindowgeometry"), QString::number(window)}).value_or(QString());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(shown);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Finds where to click without asking the other process: the same app is built here at the same
// window size, never shown on screen, and the centre of its email field is measured. The point is
// relative to the window, and null when no sign-in page appeared.
QPoint signInEmailFieldIn(const QSize &size)
{
    IdlePlatformService platform;
    // An empty store holds no remembered session, so the app opens on its sign-in page.
    setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    kit::ProviderContainer container(wholeAppOverrides(&platform, QStringLiteral("https://127.0.0.1:9")));
    kit::ProviderScope scope(container);
    MainWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setFixedSize(size);
    window.setRootView(new TervanisApp);
    window.show();
    LoginScreen *login = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            login = window.findChild<LoginScreen *>();
            // The page must have taken the full window width first, or the field would be measured
            // at a position from before the layout settled.
            return login && login->isVisible() && login->width() == size.width()
                && login->emailField()->input()->isVisible();
        },
        30000);
    if (!login) {
        return {};
    }
    // Laid out at that size, children included.
    QCoreApplication::processEvents();
    QLineEdit *email = login->emailField()->input();
    const QPoint centre = email->mapTo(&window, email->rect().center());
    window.close();
    return centre;
}

DemoSupervisorProgram::~DemoSupervisorProgram()
{
    close();
}

// Returns an error text, empty once the supervisor's extension is registered. The steps build on
// each other, and the first one that fails ends the sequence.
QString DemoSupervisorProgram::open(const QProcessEnvironment &environment, quint16 standInPort, quint16 sipUdpPort)
{
    QProcessEnvironment supervisor = environment;
    supervisor.remove(QStringLiteral("PJW_CA_FILE")); // the script gives the program the demo's CA itself
    supervisor.insert(QStringLiteral("TERVANIS_STANDIN_PORT"), QString::number(standInPort));
    supervisor.insert(QStringLiteral("TERVANIS_DEMO_BUILD"), QDir::cleanPath(testBinaryPath(QStringLiteral(".."))));
    m_program.setProcessEnvironment(supervisor);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(m_program);
    m_program.start(QStringLiteral("bash"), {sourcePath(QStringLiteral("scripts/demo-supervisor.sh"))});
    if (!m_program.waitForStarted(15000)) {
        return QStringLiteral("the supervisor's script did not start");
    }
    // The script becomes the program: its window is that process's.
    if (!QTest::qWaitFor(
            [this] {
                // The window id is assigned inside the condition. The wait ends for a window or
                // for an exited program, and the check for 0 afterwards tells the two apart.
                return m_program.state() == QProcess::NotRunning
                    || (m_window = programWindow(m_program.processId())) != 0;
            },
            60000)
        || m_window == 0) {
        return QStringLiteral("the supervisor's program shows no window: ") + output();
    }
    // The sign-in page is up once the program found no remembered session (its own crash log says so).
    const QString log
        = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tervanis_softphone-supervisor/crash.log");
    if (!QTest::qWaitFor(
            [&log] {
                QFile file(log);
                // The log may not exist yet; a failed open just means another try.
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("(SessionStore");
            },
            60000)) {
        return QStringLiteral("the supervisor's program never showed its sign-in page: ") + output();
    }
    const QPoint email = signInEmailFieldIn(programWindowSize(m_window));
    // The typing commands below name no window and go to whichever has the focus, so the program
    // must be in front before them.
    if (email.isNull() || !bringToFront()) {
        return QStringLiteral("the supervisor's sign-in page could not be reached");
    }
    // Clicks the email field, types the address, moves on with Tab, types the password and submits
    // with Return. The chain stops at the first failing command, so nothing is typed after a
    // missed click.
    const bool typed = xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                         QString::number(m_window), QString::number(email.x()),
                                         QString::number(email.y()), QStringLiteral("click"), QStringLiteral("1")})
                           .has_value()
        && xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                             QStringLiteral("supervisor@demo.tervanis.test")})
               .has_value()
        && xdotoolOutput({QStringLiteral("key"), QStringLiteral("Tab")}).has_value()
        && xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                             PlatformDemo::accounts().first().password})
               .has_value()
        && xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}).has_value();
    if (!typed) {
        return QStringLiteral("xdotool could not type into the supervisor's sign-in page");
    }
    const bool registered = QTest::qWaitFor(
        [sipUdpPort] {
            const int answer = sipOptionsAnswer(sipUdpPort, DemoSipStack::supervisorExtension());
            // SIP answers 404 while the extension is unknown, and a value of 0 or less is no
            // usable answer either. Other codes count as registered, even a refusal such as 486,
            // since the extension was found.
            return answer != 404 && answer > 0;
        },
        90000);
    return registered ? QString() : QStringLiteral("the supervisor's extension did not register: ") + output();
}

// With --sync, xdotool returns only after the window is active, so keys sent next reach it. False
// as long as no window has been found.
bool DemoSupervisorProgram::bringToFront() const
{
    return m_window != 0
        && xdotoolOutput({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window)})
               .has_value();
}

void DemoSupervisorProgram::close()
{
    stopProcess(m_program);
}

QString DemoSupervisorProgram::output()
{
    m_output += QString::fromUtf8(m_program.readAll());
    // Only the last 4000 characters are returned, to keep error texts short; the member keeps the
    // whole output.
    return m_output.right(4000);
}

} // namespace tervanis::testsupport
