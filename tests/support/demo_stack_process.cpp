#include "support/demo_stack_process.h"

#include "support/desktop_program.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"
#include "support/test_paths.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace tervanis::testsupport {

QProcessEnvironment demoStackEnvironment(quint16 sipPorts, const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
            output += QString::fromUtf8(stack.readAll());
            return output.contains(QStringLiteral("Platform stand-in ready")) || stack.state() == QProcess::NotRunning;
        },
        90000);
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

QString DemoStackOnFreePorts::output()
{
    m_output += QString::fromUtf8(m_stack->readAll());
    return m_output;
}

QString DemoStackOnFreePorts::tlsDirectory() const
{
    return PlatformStandIn::defaultTlsDirectory();
}

} // namespace tervanis::testsupport
