#include <QTest>

#include "features/call/call_bar.h"
#include "features/call/call_modal.h"
#include "features/call/transfer_sheet.h"
#include "features/call/wrap_up_dialog.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_agent_desk.h"
#include "support/demo_agent_desktop_test.h"
#include "support/demo_sip.h"
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/pjw_peer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

using namespace tervanis;
using tervanis::test::PjwPeer;
using tervanis::testsupport::DemoAgentDesk;
using tervanis::testsupport::DemoSipStack;

// The agent's window on the X server against the demo stack on free ports, with a colleague's phone registered as
// the supervisor's extension: this client's native library in a process of its own. The agent takes a call of the
// tone or the echo party with "Aceptar", consults the colleague through the transfer sheet and hands the party over
// with one click of "Pasar"; a blind transfer to a party of the demo goes through the same sheet.
class TestDemoTransferWindow : public testsupport::DemoAgentDesktopTest
{
    Q_OBJECT

    std::unique_ptr<PjwPeer> m_colleague;
    QString m_colleagueHeard;

    // What the X server shows, kept beside the tests' other pictures for a person to look at.
    static void picture(const QString &name) { DemoAgentDesk::saveScreen(QStringLiteral("demo-transfer"), name); }

private slots:
    void initTestCase()
    {
        if (!openDesktopOrSkip()) {
            return;
        }

        // The colleague: the supervisor's extension, on this client's native library, at the PBX as the agent is.
        const quint16 tlsPort
            = DemoAgentDesk::pbxPort(m_home.filePath(QStringLiteral("demo-sip")), QStringLiteral("tls"));
        QVERIFY(tlsPort != 0);
        m_colleagueHeard = m_home.filePath(QStringLiteral("colleague.raw"));
        m_colleague = std::make_unique<PjwPeer>();
        QString error;
        QVERIFY2(m_colleague->start({{QStringLiteral("PJW_AUDIO_SOURCE"),
                                         QStringLiteral("tone:%1").arg(DemoAgentDesk::kConsultedToneHz)},
                                        {QStringLiteral("PJW_AUDIO_SINK"), QStringLiteral("file:") + m_colleagueHeard}},
                     &error),
            qPrintable(error));
        QCOMPARE(m_colleague->call(QStringLiteral("register"),
                     {DemoSipStack::supervisorExtension(), DemoSipStack::supervisorPassword(),
                         QStringLiteral("127.0.0.1:%1").arg(tlsPort)}),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(m_colleague->hasEvent(1, -1, 2), 15000);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            picture(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()));
            qWarning().noquote() << "colleague:\n" << (m_colleague ? m_colleague->log() : QString());
        }
        m_line.endCalls();
    }

    // One click of "Pasar" hands the party to the colleague consulted: the party's call takes the consultation over
    // at the colleague's phone, which rings no second time and hears the party within a few seconds.
    void passHandsThePartyToTheColleagueConsulted_data()
    {
        QTest::addColumn<QString>("party");
        QTest::addColumn<int>("heardHz"); // what the colleague hears of the party
        QTest::newRow("tone party") << "2001" << DemoSipStack::toneHz();
        // The echo party, held while the agent consulted, says back what the colleague says.
        QTest::newRow("echo party") << "2002" << DemoAgentDesk::kConsultedToneHz;
    }
    void passHandsThePartyToTheColleagueConsulted()
    {
        QFETCH(QString, party);
        QFETCH(int, heardHz);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 10000);
        const QString taken = m_desk.takeCallOf(party);
        QVERIFY2(taken.isEmpty(), qPrintable(taken));

        // The calls the colleague's phone was offered in the rows before.
        const QList<int> offeredBefore = m_colleague->incomingCallIds();
        const qsizetype eventsBefore = m_colleague->events().size();
        TransferSheet *sheet = m_desk.openTransferSheet(DemoSipStack::supervisorExtension(), true);
        QVERIFY(sheet);
        QVERIFY(m_desk.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_colleague->incomingCallIds().size() == offeredBefore.size() + 1, 10000);
        const int consultation = m_colleague->incomingCallIds().constLast();
        QCOMPARE(m_colleague->call(QStringLiteral("answer"), {QString::number(consultation)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->remoteNumber == DemoSipStack::supervisorExtension()
                && currentCall()->state == CallState::confirmed,
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk.shownControl(CallBar::Control::pass) != nullptr, 10000);
        picture(QStringLiteral("1-consulting-") + party);

        const qint64 heardBefore = QFileInfo(m_colleagueHeard).size();
        QElapsedTimer sincePress;
        sincePress.start();
        QVERIFY(m_desk.clickOn(m_desk.shownControl(CallBar::Control::pass)));
        QVERIFY2(QTest::qWaitFor([&] { return DemoAgentDesk::lastSecondHolds(m_colleagueHeard, heardBefore, heardHz); },
                     DemoAgentDesk::kPassHeardWithinMs),
            qPrintable(QStringLiteral("no %1 Hz at the colleague %2 ms after the click")
                           .arg(heardHz)
                           .arg(sincePress.elapsed())));
        const qint64 heardAfter = sincePress.elapsed();
        qInfo("%d Hz at the colleague %lld ms after the click of \"Pasar\"", heardHz, heardAfter);

        // The colleague's phone offered one call only: the party's call took the consultation's place unrung.
        const QList<test::PjwEvent> events = m_colleague->events().mid(eventsBefore);
        const auto takeover = std::find_if(
            events.cbegin(), events.cend(), [](const test::PjwEvent &event) { return event.type == test::kReplacing; });
        QVERIFY(takeover != events.cend());
        QCOMPARE(m_colleague->incomingCallIds(), offeredBefore + QList<int> {consultation});
        QVERIFY(test::eventIndex(events, test::kCallState, consultation, test::kDisconnected) >= 0);
        QVERIFY(test::eventIndex(events, test::kCallState, takeover->id, test::kEarly) < 0);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 15000);
        // The call handed over has its wrap-up, as any call that ends; the agent skips it with Escape.
        QTRY_VERIFY_WITH_TIMEOUT(WrapUpDialog::openIn(m_agent.window()), 10000);
        picture(QStringLiteral("2-passed-") + party);
        QVERIFY(m_desk.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(CallModal::openIn(m_agent.window()).isEmpty(), 10000);

        // A while on, the party is still heard there, and still nothing else was offered.
        const qint64 mark = QFileInfo(m_colleagueHeard).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_colleagueHeard).size() - mark >= 3 * 16000, 10000);
        QVERIFY(DemoAgentDesk::lastSecondHolds(m_colleagueHeard, mark, heardHz));
        QCOMPARE(m_colleague->incomingCallIds(), offeredBefore + QList<int> {consultation});
        QCOMPARE(m_colleague->call(QStringLiteral("hangup"), {QString::number(takeover->id)}), 0);
    }

    // A blind transfer through the sheet to the echo party of the demo: the window says it went, and the line ends.
    void blindTransferReachesADemoParty()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 10000);
        const QString taken = m_desk.takeCallOf(QStringLiteral("2001"));
        QVERIFY2(taken.isEmpty(), qPrintable(taken));
        std::optional<TransferOutcome> outcome;
        const QMetaObject::Connection ended
            = connect(container().read(telephonyEngineProvider).get(), &TelephonyEngine::transferEnded, this,
                [&outcome](const QString &, TransferOutcome reported) { outcome = reported; });
        TransferSheet *sheet = m_desk.openTransferSheet(QStringLiteral("2002"), false);
        QVERIFY(sheet);
        QVERIFY(m_desk.keys({QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        disconnect(ended);
        picture(QStringLiteral("3-blind-transferred"));
        QCOMPARE(*outcome, TransferOutcome::transferred);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(WrapUpDialog::openIn(m_agent.window()), 10000);
        QVERIFY(m_desk.keys({QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(CallModal::openIn(m_agent.window()).isEmpty(), 10000);
    }

    void cleanupTestCase()
    {
        if (m_colleague) {
            m_colleague->stop();
        }
        QVERIFY(closeDesktop());
    }
};

int main(int argc, char **argv)
{
    // The colleague's phone runs in this program started again as a native library peer.
    if (const int peer = PjwPeer::runIfPeer(argc, argv); peer >= 0) {
        return peer;
    }
    return testsupport::runOnDemoDesktop<TestDemoTransferWindow>(argc, argv);
}

#include "tst_demo_transfer_window.moc"
