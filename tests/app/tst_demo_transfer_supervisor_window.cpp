#include <QTest>

#include "features/call/call_bar.h"
#include "features/call/transfer_sheet.h"
#include "features/call/wrap_up_dialog.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_agent_desk.h"
#include "support/demo_agent_desktop_test.h"
#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/desktop_program.h"
#include "support/platform_standin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace tervanis;
using tervanis::testsupport::DemoAgentDesk;
using tervanis::testsupport::DemoSipStack;

// Both windows of the demo on one desktop, as the README has a newcomer open them: the agent's window (this process)
// and the supervisor's (the real program started by scripts/demo-supervisor.sh under its own profile), the demo's
// PBX on free ports. The agent takes a call of the tone party, consults the supervisor, whose window answers from its
// ringing box, and hands the party over with one click of "Pasar": the supervisor's phone takes the party's call over
// without ringing again, and hears it within a few seconds.
class TestDemoTransferSupervisorWindow : public testsupport::DemoAgentDesktopTest
{
    Q_OBJECT

    testsupport::DemoSupervisorProgram m_supervisor;
    QString m_supervisorHeard;

    static void picture(const QString &name)
    {
        DemoAgentDesk::saveScreen(QStringLiteral("demo-transfer-supervisor"), name);
    }

    // The initial INVITEs the PBX passed to the supervisor's extension, as its log names them.
    int invitesToTheSupervisor(bool replacing) const
    {
        QFile log(m_home.filePath(QStringLiteral("demo-sip/kamailio.log")));
        if (!log.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QString text = QString::fromUtf8(log.readAll());
        const QString line = QStringLiteral("demo: a call to %1 %2")
                                 .arg(DemoSipStack::supervisorExtension(),
                                     replacing ? QStringLiteral("replaces") : QStringLiteral("rings"));
        return int(text.count(line));
    }

    // Sends the call to the supervisor's extension through the transfer sheet in the mode asked, and waits until the
    // PBX passed it on and the supervisor's window rings for it, in front; false when it does not.
    bool transferToTheSupervisor(bool attended)
    {
        const int ringsBefore = invitesToTheSupervisor(false);
        return m_desk.openTransferSheet(DemoSipStack::supervisorExtension(), attended)
            && DemoAgentDesk::keys({QStringLiteral("Return")})
            && QTest::qWaitFor([&] { return invitesToTheSupervisor(false) == ringsBefore + 1; }, 10000)
            && supervisorRings() && m_supervisor.bringToFront();
    }

    // Whether the supervisor's program plays its ringtone (its ringing box is up meanwhile).
    bool supervisorRinging() const
    {
        return !m_pulse.sinksOf(QStringLiteral("QtPulseAudio:%1").arg(m_supervisor.pid())).isEmpty();
    }
    bool supervisorRings() const
    {
        return QTest::qWaitFor([this] { return supervisorRinging(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        if (!openDesktopOrSkip(testsupport::demoProgramUnavailable())) {
            return;
        }
        // The supervisor's window opens where the agent's is: each click in the agent's brings it in front first.
        m_desk.setRaiseBeforeClicks(true);

        // The stand-in's port, as the demo printed it.
        const QRegularExpressionMatch base
            = QRegularExpression(QStringLiteral("REST base URL : https://127\\.0\\.0\\.1:(\\d+)/"))
                  .match(m_line.output());
        QVERIFY2(base.hasMatch(), qPrintable(m_line.output()));
        const quint16 standInPort = base.captured(1).toUShort();
        const quint16 udpPort
            = DemoAgentDesk::pbxPort(m_home.filePath(QStringLiteral("demo-sip")), QStringLiteral("udp"));
        QVERIFY(udpPort != 0);

        // The supervisor's program says a tone and writes what it hears to a file, as the agent's line does.
        m_supervisorHeard = m_home.filePath(QStringLiteral("supervisor.raw"));
        QProcessEnvironment environment
            = testsupport::demoProgramEnvironment(standInPort, testsupport::PlatformStandIn::defaultTlsDirectory());
        environment.remove(QStringLiteral("APPDATA"));
        environment.insert(
            QStringLiteral("PJW_AUDIO_SOURCE"), QStringLiteral("tone:%1").arg(DemoAgentDesk::kConsultedToneHz));
        environment.insert(QStringLiteral("PJW_AUDIO_SINK"), QStringLiteral("file:") + m_supervisorHeard);
        const QString signedIn = m_supervisor.open(environment, standInPort, udpPort);
        if (!signedIn.isEmpty()) {
            picture(QStringLiteral("failed-sign-in"));
        }
        QVERIFY2(signedIn.isEmpty(), qPrintable(signedIn));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            picture(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()));
            qWarning().noquote() << "supervisor's program:\n" << m_supervisor.output();
        }
        m_line.endCalls();
    }

    // One click of "Pasar" in the agent's window hands the party to the supervisor consulted in the other window:
    // the party's call takes the consultation over there, with no second ringing box, and is heard within seconds.
    void passHandsThePartyToTheSupervisorsWindow()
    {
        QVERIFY(!currentCall());
        const QString taken = m_desk.takeCallOf(QStringLiteral("2001"));
        QVERIFY2(taken.isEmpty(), qPrintable(taken));

        // The supervisor's window rings once and is answered from its box with the keyboard: Shift+Tab reaches
        // "Aceptar", Space presses it.
        const int ringsBefore = invitesToTheSupervisor(false);
        QVERIFY(transferToTheSupervisor(true));
        QVERIFY(DemoAgentDesk::keys({QStringLiteral("shift+Tab"), QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->remoteNumber == DemoSipStack::supervisorExtension()
                && currentCall()->state == CallState::confirmed,
            15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_supervisorHeard).size() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk.shownControl(CallBar::Control::pass) != nullptr, 10000);
        picture(QStringLiteral("1-consulting"));

        const qint64 heardBefore = QFileInfo(m_supervisorHeard).size();
        const int takeoversBefore = invitesToTheSupervisor(true);
        QElapsedTimer sincePress;
        sincePress.start();
        bool rangAgain = false;
        QVERIFY(m_desk.clickOn(m_desk.shownControl(CallBar::Control::pass)));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         rangAgain = rangAgain || supervisorRinging();
                         return DemoAgentDesk::lastSecondHolds(m_supervisorHeard, heardBefore, DemoSipStack::toneHz());
                     },
                     DemoAgentDesk::kPassHeardWithinMs),
            qPrintable(QStringLiteral("no 440 Hz at the supervisor %1 ms after the click").arg(sincePress.elapsed())));
        qInfo("440 Hz at the supervisor's window %lld ms after the click of \"Pasar\"", sincePress.elapsed());
        // The party's call reached the supervisor's phone once, as a takeover of the consultation, never as a call
        // that rings.
        QCOMPARE(invitesToTheSupervisor(true), takeoversBefore + 1);
        QCOMPARE(invitesToTheSupervisor(false), ringsBefore + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(WrapUpDialog::openIn(m_agent.window()), 10000);
        QVERIFY(m_desk.bringToFront());
        picture(QStringLiteral("2-passed-agent"));
        QVERIFY(DemoAgentDesk::keys({QStringLiteral("Escape")}));
        QVERIFY(m_supervisor.bringToFront());
        picture(QStringLiteral("3-passed-supervisor"));

        // A while on, the supervisor still hears the party, and nothing more was offered there.
        const qint64 mark = QFileInfo(m_supervisorHeard).size();
        QTRY_VERIFY_WITH_TIMEOUT(
            (rangAgain = rangAgain || supervisorRinging(), QFileInfo(m_supervisorHeard).size() - mark >= 3 * 16000),
            10000);
        QVERIFY(DemoAgentDesk::lastSecondHolds(m_supervisorHeard, mark, DemoSipStack::toneHz()));
        QVERIFY2(!rangAgain, "the supervisor's window rang again after the click of \"Pasar\"");
        QCOMPARE(invitesToTheSupervisor(false), ringsBefore + 1);
        QCOMPARE(invitesToTheSupervisor(true), takeoversBefore + 1);
    }

    // A blind transfer through the sheet to the supervisor's extension rings the supervisor's window; answered from
    // its box, the party is heard there, and the agent's window says the transfer went.
    void blindTransferRingsTheSupervisorsWindow()
    {
        // The supervisor ends the call handed over before with Ctrl+Alt+H, the program's key for hanging up anywhere
        // on the desktop: what the supervisor's phone hears stops growing once no call is up there.
        QVERIFY(DemoAgentDesk::keys({QStringLiteral("ctrl+alt+h")}));
        qint64 last = -1;
        QElapsedTimer still;
        still.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const qint64 size = QFileInfo(m_supervisorHeard).size();
                if (size != last) {
                    last = size;
                    still.restart();
                }
                return still.elapsed() >= 1500;
            }(),
            15000);

        QVERIFY(!currentCall());
        const QString taken = m_desk.takeCallOf(QStringLiteral("2001"));
        QVERIFY2(taken.isEmpty(), qPrintable(taken));
        std::optional<TransferOutcome> outcome;
        const QMetaObject::Connection ended
            = connect(m_line.container().read(telephonyEngineProvider).get(), &TelephonyEngine::transferEnded, this,
                [&outcome](const QString &, TransferOutcome reported) { outcome = reported; });
        // The party's call rings the supervisor's window, as a call handed over without a word does; the transfer is
        // told done once the supervisor answers it.
        QVERIFY(transferToTheSupervisor(false));
        picture(QStringLiteral("4-blind-supervisor-rings"));
        const qint64 heardBefore = QFileInfo(m_supervisorHeard).size();
        QVERIFY(DemoAgentDesk::keys({QStringLiteral("shift+Tab"), QStringLiteral("space")}));
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return DemoAgentDesk::lastSecondHolds(m_supervisorHeard, heardBefore, DemoSipStack::toneHz()); },
                10000),
            "the supervisor's window did not take the party's call, or did not hear it");
        picture(QStringLiteral("5-blind-supervisor-answered"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        disconnect(ended);
        QCOMPARE(*outcome, TransferOutcome::transferred);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 15000);
        QVERIFY(DemoAgentDesk::keys({QStringLiteral("ctrl+alt+h")}));
        QVERIFY(m_desk.bringToFront());
        QTRY_VERIFY_WITH_TIMEOUT(WrapUpDialog::openIn(m_agent.window()), 10000);
        QVERIFY(DemoAgentDesk::keys({QStringLiteral("Escape")}));
    }

    void cleanupTestCase()
    {
        m_supervisor.close();
        QVERIFY(closeDesktop());
    }
};

int main(int argc, char **argv)
{
    return testsupport::runOnDemoDesktop<TestDemoTransferSupervisorWindow>(argc, argv);
}

#include "tst_demo_transfer_supervisor_window.moc"
