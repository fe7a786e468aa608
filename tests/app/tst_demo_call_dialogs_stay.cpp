#include <QApplication>
#include <QTest>

#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/call_modal.h"
#include "features/call/call_screen_text.h"
#include "features/call/dtmf_pad.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/transfer_sheet.h"
#include "features/call/wrap_up_dialog.h"
#include "features/shell/app_shell.h"
#include "services/telephony/call_controller.h"
#include "shared/search_field.h"
#include "shared/snack_bar.h"
#include "support/demo_agent_desk.h"
#include "support/demo_agent_desktop_test.h"

#include <QPushButton>

using namespace tervanis;
using tervanis::testsupport::DemoAgentDesk;

namespace {

// The newest transient message shown over the window, empty when none shows.
QString shownMessage(QWidget *window)
{
    const QList<SnackBar *> bars = window->findChildren<SnackBar *>();
    for (auto it = bars.crbegin(); it != bars.crend(); ++it) {
        if ((*it)->isVisible()) {
            return (*it)->text();
        }
    }
    return {};
}

} // namespace

// The agent's window on the X server (Xvfb with a window manager) against the demo stack, driven by xdotool: a call
// dialog opened on call 1 steps aside for call 2, which the agent answers from the ringing box; the dialog that comes
// back acts on no other call: it closes and says so, and both calls are still there, call 1 held.
class TestDemoCallDialogsStay : public testsupport::DemoAgentDesktopTest
{
    Q_OBJECT

    QList<ActiveCall> lines() { return m_line.container().notifier(callControllerProvider).lines(); }

private slots:
    void initTestCase() { openDesktopOrSkip(); }

    // The calls end, and the wrap-up they leave is put away, so the next case starts on a bare window.
    void cleanup()
    {
        QVERIFY(m_line.endCalls());
        QTest::qWaitFor([this] { return WrapUpDialog::openIn(m_agent.window()) != nullptr; }, 5000);
        for (CallModal *modal : CallModal::openIn(m_agent.window())) {
            modal->finish();
        }
        QTRY_VERIFY(CallModal::openIn(m_agent.window()).isEmpty());
    }

    void aDialogComingBackActsOnNoOtherCall_data()
    {
        QTest::addColumn<QString>("control"); // the call bar's control that opens the dialog
        QTest::addColumn<bool>("answered"); // call 2 answered from the ringing box, else rejected there
        QTest::newRow("Transferir") << "transfer" << true;
        QTest::newRow("Teclado") << "keypad" << true;
        QTest::newRow("Teclado, call 2 rejected") << "keypad" << false;
    }
    void aDialogComingBackActsOnNoOtherCall()
    {
        QFETCH(QString, control);
        QFETCH(bool, answered);
        // Call 1, answered from its box.
        if (const QString failed = m_line.ring(); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QTRY_VERIFY_WITH_TIMEOUT(overlay()->isVisible(), 10000);
        QVERIFY(DemoAgentDesk::clickCentreOf(overlay()->acceptButton()));
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 15000);
        const QString first = currentCall()->id;
        QTRY_VERIFY(!overlay()->isVisible());

        // Its dialog opened from the call bar.
        CallBar *bar = m_agent.shell()->body()->callBar();
        QWidget *opener = bar->control(control == u"transfer" ? CallBar::Control::transfer : CallBar::Control::keypad);
        QTRY_VERIFY_WITH_TIMEOUT(opener->isVisible(), 10000);
        QVERIFY(DemoAgentDesk::clickCentreOf(opener));
        QTRY_COMPARE_WITH_TIMEOUT(CallModal::openIn(m_agent.window()).size(), 1, 10000);
        QPointer<CallModal> modal = CallModal::openIn(m_agent.window()).constLast();
        QTRY_VERIFY(modal->isVisible());
        if (control == u"transfer") {
            // A target half typed when the phone rings.
            QVERIFY(DemoAgentDesk::type(QStringLiteral("20")));
            QTRY_COMPARE(modal->card()->findChild<TransferSheet *>()->searchField()->text(), QStringLiteral("20"));
        } else {
            QVERIFY(DemoAgentDesk::type(QStringLiteral("1")));
            QTRY_COMPARE(DtmfPad::openIn(m_agent.window())->typed(), QStringLiteral("1"));
        }

        // A word left on screen by an earlier case has gone, so that one said now is this case's.
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(m_agent.window()), QString(), 15000);
        // Call 2 rings over it and is answered from the box: call 1 is held, call 2 current.
        if (const QString failed = m_line.ring(QStringLiteral("2002")); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QTRY_VERIFY_WITH_TIMEOUT(overlay()->isVisible(), 10000);
        QVERIFY(!modal->isVisible());
        if (!answered) {
            // Rejected from the box: the keypad comes back over call 1, keeps the keyboard and takes the digits
            // typed next, with no word of another call.
            QVERIFY(DemoAgentDesk::clickCentreOf(overlay()->rejectButton()));
            QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(modal && modal->isVisible(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 1, 10000);
            QCOMPARE(currentCall()->id, first);
            QTRY_VERIFY_WITH_TIMEOUT(
                QApplication::focusWidget() && modal->isAncestorOf(QApplication::focusWidget()), 10000);
            QVERIFY(DemoAgentDesk::type(QStringLiteral("59")));
            QTRY_COMPARE(DtmfPad::openIn(m_agent.window())->typed(), QStringLiteral("159"));
            QCOMPARE(shownMessage(m_agent.window()), QString());
            QVERIFY(modal && !modal->isClosed());
            QCOMPARE(currentCall()->id, first);
            QCOMPARE(currentCall()->state, CallState::confirmed);
            return;
        }
        QVERIFY(DemoAgentDesk::clickCentreOf(overlay()->acceptButton()));
        QTRY_VERIFY_WITH_TIMEOUT(
            currentCall() && currentCall()->id != first && currentCall()->state == CallState::confirmed, 15000);
        const QString second = currentCall()->id;

        // The dialog does not come back over call 2: it closes and the agent is told nothing was done.
        QTRY_VERIFY_WITH_TIMEOUT(!modal || modal->isClosed(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(m_agent.window()), callDialogLineLostText(), 10000);
        QVERIFY(CallModal::openIn(m_agent.window()).isEmpty());
        // Both calls are still up: no transfer was started, none ended.
        QVERIFY(!m_line.container().read(transferProgressProvider));
        const QList<ActiveCall> up = lines();
        QCOMPARE(up.size(), 2);
        QVERIFY(std::any_of(up.begin(), up.end(), [&](const ActiveCall &line) { return line.id == first; }));
        QCOMPARE(currentCall()->id, second);
        QCOMPARE(currentCall()->state, CallState::confirmed);
    }

    void cleanupTestCase() { QVERIFY(closeDesktop()); }
};

int main(int argc, char **argv)
{
    return testsupport::runOnDemoDesktop<TestDemoCallDialogsStay>(argc, argv);
}

#include "tst_demo_call_dialogs_stay.moc"
