/*
 * Runs the demo stack as a child process and a client in this process that talks to it. start()
 * has to succeed before the container, the current call or the sign-in is used; ring() then has a
 * script call the agent while the event loop runs. The stack's output is collected throughout and
 * added to error texts. stop() drops the client before it ends the stack, and the destructor calls
 * it too.
 */
#include "support/demo_agent_line.h"

#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "support/demo_client.h"
#include "support/demo_stack_process.h"
#include "support/platform_standin.h"
#include "support/sip/peer_process.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QDir>
#include <QTest>

namespace tervanis::testsupport {

DemoAgentLine::DemoAgentLine(QString home, CallSound sound) : m_home(std::move(home)), m_sound(sound) { }

DemoAgentLine::~DemoAgentLine()
{
    stop();
}

QString DemoAgentLine::start()
{
    // These variables are set in the test's own process, before the client is made, and stop()
    // does not put the old values back.
    qputenv("APPDATA", m_home.toUtf8());
    const QString tlsDir = PlatformStandIn::defaultTlsDirectory();
    qputenv("PJW_CA_FILE", (tlsDir + QStringLiteral("/ca.pem")).toUtf8());
    // Unset rather than left alone, because an earlier line in the same process may have set them
    // to the tone and the file.
    if (m_sound == CallSound::soundServer) {
        qunsetenv("PJW_AUDIO_SOURCE");
        qunsetenv("PJW_AUDIO_SINK");
    } else {
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:1000"));
        qputenv("PJW_AUDIO_SINK", "file:" + QDir(m_home).filePath(QStringLiteral("heard.raw")).toUtf8());
    }

    const quint16 port = test::findFreePorts(1);
    const quint16 sipPorts = test::findFreePorts(4);
    if (port == 0 || sipPorts == 0) {
        return QStringLiteral("no free ports");
    }
    // Kept in a member because ring() runs its script with the same environment, which ties the
    // script to this stack.
    m_environment = demoStackEnvironment(sipPorts, QDir(m_home).filePath(QStringLiteral("demo-sip")));
    // On failure no client is made; endCalls(), signOut() and stop() each check for that.
    if (!startDemoStack(m_stack, m_environment, port, tlsDir, m_output)) {
        return output();
    }
    m_client = std::make_unique<DemoClient>(port, tlsDir);
    m_scope = std::make_unique<kit::ProviderScope>(m_client->container());
    return {};
}

// Valid only between a successful start() and stop(), since it dereferences the client.
kit::ProviderContainer &DemoAgentLine::container()
{
    return m_client->container();
}

std::optional<ActiveCall> DemoAgentLine::currentCall()
{
    return container().read(callControllerProvider);
}

QString DemoAgentLine::signIn()
{
    if (!QTest::qWaitFor([this] { return container().read(authControllerProvider).is<Unauthenticated>(); })) {
        return QStringLiteral("the sign-in never became possible");
    }
    if (!m_client->signIn()) {
        return QStringLiteral("the demo agent could not sign in");
    }
    // Signing in does not yet mean that the extension can be rung, so the registration is awaited
    // separately, for up to 20 s. On failure the last 3000 characters of the stack's output go
    // with the error.
    const bool registered = QTest::qWaitFor(
        [this] {
            const auto state = container().read(registrationStatusProvider);
            return state.hasValue() && state.value() == RegistrationState::registered;
        },
        20000);
    return registered ? QString() : QStringLiteral("the extension did not register\n") + output().right(3000);
}

QString DemoAgentLine::ring(const QString &party)
{
    QProcess call;
    call.setProcessEnvironment(m_environment);
    call.setProcessChannelMode(QProcess::MergedChannels);
    call.start(QStringLiteral("bash"), {sourcePath(QStringLiteral("scripts/demo-call.sh")), party});
    // Waits in the event loop while the script runs, so this process can take in the call the
    // script causes. Success needs both: an inbound call ringing here and the script ending with
    // exit code 0.
    const bool rings = QTest::qWaitFor(
        [this] {
            return currentCall() && currentCall()->state == CallState::incoming
                && currentCall()->direction == CallDirection::inbound;
        },
        20000);
    // Already ended while the phone was waited for, or ending now.
    const bool ended = call.state() == QProcess::NotRunning || call.waitForFinished(20000);
    const QString said = QString::fromUtf8(call.readAll()).trimmed();
    if (!ended || call.exitCode() != 0 || !rings) {
        return QStringLiteral("demo-call: %1 (exit %2, ringing: %3)\n").arg(said).arg(call.exitCode()).arg(rings)
            + output().right(3000);
    }
    return {};
}

bool DemoAgentLine::endCalls()
{
    if (!m_client) {
        return true; // it never started
    }
    if (currentCall()) {
        (void)waitForTask(completes(container().notifier(callControllerProvider).hangupAll()));
    }
    // This decides the result, not the hang-up task above: the call may leave the controller's
    // state only after that task ends.
    return QTest::qWaitFor([this] { return !currentCall().has_value(); }, 10000);
}

void DemoAgentLine::signOut()
{
    if (m_client) {
        m_client->signOut();
    }
}

bool DemoAgentLine::stop()
{
    // The scope was built on the client's container, so it goes before the client. The zero wait
    // then gives the loop a turn while the stack is still running.
    if (m_client) {
        m_scope.reset();
        m_client.reset();
        QTest::qWait(0);
    }
    // A stack that never started or has already ended counts as stopped, so a second stop() does
    // nothing.
    if (m_stack.state() == QProcess::NotRunning) {
        return true;
    }
    m_stack.terminate();
    return m_stack.waitForFinished(30000);
}

// Reading empties the process's buffer, so the new text is appended to what was read before and
// each call returns the whole output so far.
QString DemoAgentLine::output()
{
    m_output += QString::fromUtf8(m_stack.readAll());
    return m_output;
}

} // namespace tervanis::testsupport
