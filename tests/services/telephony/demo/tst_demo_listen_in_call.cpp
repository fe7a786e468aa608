/*
 * Runs a supervisor's listen-in end to end, with the real window and engine in this process and
 * the demo stack and the agent's phone beside them. Set-up works in order: stack, window, sign-in,
 * registration, then the agent's call, because the single test needs all of these in place. The
 * test then polls the application's state through the provider container and judges sound from a
 * raw file, reading only what was added after a noted byte offset. Clean-up signs out while the
 * stack still answers and stops the stack last.
 */
#include <QApplication>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QVector>

#include "app/tervanis_app.h"
#include "data/providers/shell_selections.h"
#include "features/call/incoming_call_overlay.h"
#include "features/supervisor/calls_view.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/peer_process.h"
#include "support/sip/tone_analysis.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace tervanis;
using tervanis::testsupport::completes;
using tervanis::testsupport::DemoClient;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::waitForTask;

namespace {

constexpr int kSupervisorTone = 1000; // what the supervisor's microphone "says"

// Searches all of the application's widgets, so the dialog is found whatever its parent. Hidden
// ones are passed over, and null means none is open yet, which lets a caller poll it.
template<typename T>
T *listenInOpenDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

} // namespace

// The supervisor's whole window on the demo stack (scripts/demo-stack.sh, on free ports), with the native SIP
// library registering the supervisor's extension: a listen-in on the agent's live call rings that extension while
// the listen-in dialog is open, is answered from the window's incoming-call card, carries the customer's tone, and
// ends with the supervision.
class TestDemoListenInCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_stack;
    QString m_stackOutput;
    QString m_heard;
    quint16 m_port = 0;
    quint16 m_sipPorts = 0; // UDP, TLS, WSS and control, in a row
    // Declared in the order they depend on one another: members are destroyed in reverse, so the
    // window goes before the scope and the scope before the client whose container it refers to.
    std::unique_ptr<DemoClient> m_client;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<TervanisApp> m_root;
    std::unique_ptr<test::BaresipPeer> m_agent; // the agent's phone, on a call with the tone party

    std::optional<ActiveCall> currentCall() { return m_client->container().read(callControllerProvider); }

    // Reading drains the process's buffer, so each piece is appended to the text kept so far;
    // otherwise a second call would lose what the first one returned.
    QString stackOutput()
    {
        m_stackOutput += QString::fromUtf8(m_stack.readAll());
        return m_stackOutput;
    }

    // A fresh QFileInfo each time, since one that is kept may cache the size. Before the file
    // exists the size is 0.
    qsizetype heardBytes() const { return QFileInfo(m_heard).size(); }

    QVector<qint16> heardSince(qsizetype byteOffset) { return test::readRawSamples(m_heard, byteOffset); }

private slots:
    void initTestCase()
    {
        // A skip here also skips the test below, so a machine without the programs reports a skip
        // and not a failure.
        const QStringList missing = DemoSipStack::missingPrograms();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        }
        QVERIFY(m_home.isValid());
        // The variables are set before the stack process and the window exist, so whichever of
        // them reads one finds it.
        qputenv("APPDATA", m_home.path().toUtf8());
        m_heard = m_home.filePath(QStringLiteral("heard.raw"));
        const QString tlsDir = testsupport::PlatformStandIn::defaultTlsDirectory();
        qputenv("PJW_CA_FILE", (tlsDir + QStringLiteral("/ca.pem")).toUtf8());
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:") + QByteArray::number(kSupervisorTone));
        qputenv("PJW_AUDIO_SINK", "file:" + m_heard.toUtf8());

        // Zero means no free port was found. For the row of four, the first port is the one kept.
        m_port = test::findFreePorts(1);
        m_sipPorts = test::findFreePorts(4);
        QVERIFY(m_port != 0 && m_sipPorts != 0);
        QVERIFY2(testsupport::startDemoStack(m_stack,
                     testsupport::demoStackEnvironment(m_sipPorts, m_home.filePath(QStringLiteral("demo-sip"))), m_port,
                     tlsDir, m_stackOutput),
            qPrintable(stackOutput()));

        // The application's own wiring and engine (the native library), with its window.
        m_client = std::make_unique<DemoClient>(m_port, tlsDir);
        m_scope = std::make_unique<kit::ProviderScope>(m_client->container());
        m_root = std::make_unique<TervanisApp>();
        m_root->resize(1280, 800);
        m_root->show();
        kit::ProviderContainer &container = m_client->container();
        // Sign-in waits until start-up has settled on the signed-out state.
        QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
        const auto signedIn
            = waitForTask(completes(container.notifier(authControllerProvider)
                                        .login(QStringLiteral("supervisor@demo.tervanis.test"),
                                            testsupport::PlatformDemo::accounts().first().password, false)));
        QVERIFY(!signedIn.error);
        QVERIFY(container.read(authControllerProvider).is<Authenticated>());
        // The lambda is called anew at each poll. Its value is read only once there is one, and
        // the PBX can ring this extension only after it has registered.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&container] {
                const auto state = container.read(registrationStatusProvider);
                return state.hasValue() && state.value() == RegistrationState::registered;
            }(),
            20000);

        // The agent's phone, on an answered call with the tone party.
        m_agent = std::make_unique<test::BaresipPeer>();
        test::BaresipOptions phone;
        phone.user = DemoSipStack::agentExtension();
        phone.password = DemoSipStack::agentPassword();
        phone.registrarUdpPort = m_sipPorts;
        // Each party has a pitch of its own (600 Hz here, 1000 Hz at the supervisor's microphone),
        // so the customer's tone can be told from the others.
        phone.toneHz = 600; // the agent's voice
        phone.autoAnswer = false;
        QString error;
        QVERIFY2(m_agent->start(m_home.filePath(QStringLiteral("agent")), phone, &error), qPrintable(error));
        // This reply only says that the command was taken; the event awaited next says that the
        // call is up.
        QVERIFY(m_agent->command(QStringLiteral("dial"), QStringLiteral("sip:2001@127.0.0.1:%1").arg(m_sipPorts))
                    .value(QStringLiteral("ok"))
                    .toBool());
        QVERIFY(m_agent->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 15000));
    }

    void listenInIsAnsweredFromTheWindowAndEndsWithTheSupervision()
    {
        kit::ProviderContainer &container = m_client->container();
        container.set(navSectionProvider, NavSection::supervisor);
        QPushButton *callsSegment = nullptr;
        // The assignment sits inside the polled condition because the button may appear only after
        // the section changes; the pointer found last is the one clicked.
        QTRY_VERIFY_WITH_TIMEOUT(
            (callsSegment = m_root->findChild<QPushButton *>(QStringLiteral("segmentCalls"))) != nullptr
                && callsSegment->isVisible(),
            10000);
        QTest::mouseClick(callsSegment, Qt::LeftButton);
        CallsView *view = nullptr;
        QTRY_VERIFY((view = m_root->findChild<CallsView *>()) != nullptr);
        // The agent's live call heads the list once the PBX has seen it answered.
        int row = -1;
        // Finds the call by its id and not by its place, and stores the place in row: a match on
        // the second entry gives 1. Until a match, row stays -1 and the poll goes on.
        const auto findAgentCall = [view, &row] {
            for (int at = 0; at < view->model()->rowCount(); ++at) {
                if (const SupActiveCall *call = view->model()->callAt(at); call && call->id == u"pbx-1001") {
                    row = at;
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findAgentCall(), 15000);
        QCOMPARE(view->model()->callAt(row)->customerIdentifier, QStringLiteral("2001"));

        view->choose(row, QStringLiteral("listen"));
        SpyDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = listenInOpenDialog<SpyDialog>()) != nullptr, 5000);
        // Becomes null if the dialog is deleted, so the later waits test it before use, and the
        // closing wait accepts a dialog that is either gone or hidden.
        QPointer<SpyDialog> guard(dialog);
        // No call yet, so the one that appears after the start button is pressed was brought by
        // the listen-in.
        QVERIFY(!currentCall().has_value());
        dialog->startButton()->click();

        // The PBX rings the supervisor's extension: the window's incoming-call card comes up, free to use.
        IncomingCallOverlay *overlay = m_root->findChild<IncomingCallOverlay *>();
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 15000);
        QVERIFY(currentCall() && currentCall()->state == CallState::incoming);
        QCOMPARE(currentCall()->remoteNumber, DemoSipStack::listenerExtension());
        // The dialog must hide without being destroyed while the card is up: a modal dialog still
        // open would keep a user's clicks from reaching the card.
        QTRY_VERIFY(guard && guard->isSteppedAside() && !guard->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(overlay->acceptButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 10000);
        // Kept now because the current call is empty once the leg has ended, and the id is still
        // needed to tell which line ended.
        const QString leg = currentCall()->id;
        QTRY_VERIFY(!overlay->isVisible());
        QTRY_VERIFY(guard && guard->isVisible() && guard->isActive());
        QCOMPARE(guard->legId(), leg);

        // The customer's side of the agent's call is heard.
        const qsizetype start = heardBytes();
        // Samples are 16 bits, so 48000 bytes are 24000 samples: three seconds at 8000 a second.
        QVERIFY(QTest::qWaitFor([&] { return heardBytes() - start >= 3 * 16000; }, 15000));
        const QVector<qint16> heard = test::sliceSeconds(heardSince(start), 0.5, 3.0);
        QVERIFY2(test::windowsWithTone(heard, DemoSipStack::toneHz()) >= 0.75,
            qPrintable(QStringLiteral("440 Hz in %1 of the windows")
                           .arg(test::windowsWithTone(heard, DemoSipStack::toneHz()))));

        // Ending the supervision hangs up the leg it brought; the agent's own call goes on.
        QString endedLine;
        // Connected before the stop button is pressed, so that the signal cannot pass unnoticed.
        const QMetaObject::Connection ended = connect(container.read(telephonyEngineProvider).get(),
            &TelephonyEngine::lineEnded, this, [&endedLine](const ActiveCall &call, int) { endedLine = call.id; });
        guard->stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(endedLine, leg, 10000);
        // The lambda writes to a local variable, so it must not outlive this function; the
        // sign-out in clean-up could end further lines.
        disconnect(ended);
        QCOMPARE(m_agent->eventCount(QStringLiteral("CALL_CLOSED")), 0);
    }

    void cleanupTestCase()
    {
        // Clean-up also runs after a set-up that stopped early, so each part is checked before it
        // is taken down.
        if (m_agent) {
            m_agent->command(QStringLiteral("hangup"));
            m_agent->stop();
        }
        if (m_client) {
            (void)waitForTask(completes(m_client->container().notifier(authControllerProvider).logout()));
            m_root.reset();
            m_scope.reset();
            m_client.reset();
            // One turn of the event loop, for events still pending after the window and client are
            // gone.
            QTest::qWait(0);
        }
        if (m_stack.state() != QProcess::NotRunning) {
            m_stack.terminate();
            QVERIFY(m_stack.waitForFinished(30000));
        }
    }
};

QTEST_MAIN(TestDemoListenInCall)
#include "tst_demo_listen_in_call.moc"
