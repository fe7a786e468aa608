#include <QApplication>
#include <QTest>

#include "core/theme/call_state_colors.h"
#include "features/call/call_modal.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/wrap_up_dialog.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/call_controller.h"
#include "support/demo_agent_desk.h"
#include "support/demo_agent_desktop_test.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/standin_wait.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <memory>

using namespace tervanis;
using tervanis::testsupport::completes;
using tervanis::testsupport::DemoAgentDesk;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::waitForTask;

namespace {

const QString kNote = QStringLiteral("Pide factura");

// The colour the X server shows at a point of the screen.
QColor shownAt(const QPoint &point)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

// The agent's window on the X server (Xvfb with a window manager) against the demo stack: a call that rings while the
// wrap-up of the call before is open is answered or rejected through the window, by pointer and by keyboard, as
// xdotool drives them; the note typed in the wrap-up stays there throughout.
class TestDemoRingingOverWrapUp : public testsupport::DemoAgentDesktopTest
{
    Q_OBJECT

    QPointer<WrapUpDialog> m_noted; // the wrap-up the agent is writing in
    QString m_typed; // what the agent has typed into it

    // A demo call rings the agent: the window's box is up.
    QString ring()
    {
        QString failed = m_line.ring();
        if (failed.isEmpty() && !QTest::qWaitFor([this] { return overlay() && overlay()->isVisible(); }, 10000)) {
            failed = QStringLiteral("the phone rings but the window shows no box");
        }
        return failed;
    }

    // The wrap-up of the extra call waits behind the noted one, which keeps the window and the keyboard.
    bool theNewerWrapUpWaits()
    {
        return QTest::qWaitFor([this] { return QApplication::focusWidget() == m_noted->noteField(); }, 10000)
            && CallModal::openIn(m_agent.window()).size() == 1 && WrapUpDialog::openIn(m_agent.window()) == m_noted;
    }

private slots:
    void initTestCase() { openDesktopOrSkip(); }

    void ringingOverTheWrapUp_data()
    {
        QTest::addColumn<QStringList>("pressed"); // xdotool keys; none for a click
        QTest::addColumn<bool>("accept");
        QTest::newRow("Rechazar clicked") << QStringList {} << false;
        QTest::newRow("Aceptar clicked") << QStringList {} << true;
        QTest::newRow("Rechazar by keyboard") << QStringList {"Tab", "space"} << false;
        QTest::newRow("Aceptar by keyboard") << QStringList {"Tab", "Tab", "Return"} << true;
    }
    void ringingOverTheWrapUp()
    {
        QFETCH(QStringList, pressed);
        QFETCH(bool, accept);
        if (!m_noted) {
            // The call before: rejected from its box, its wrap-up opens and the agent starts the note.
            if (const QString failed = ring(); !failed.isEmpty()) {
                QFAIL(qPrintable(failed));
            }
            QVERIFY(DemoAgentDesk::clickCentreOf(overlay()->rejectButton()));
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT((m_noted = WrapUpDialog::openIn(m_agent.window())) && m_noted->isVisible(), 10000);
            QVERIFY(DemoAgentDesk::clickCentreOf(m_noted->noteField()));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_noted->noteField()));
            QVERIFY(DemoAgentDesk::type(kNote));
            m_typed = kNote;
            QTRY_COMPARE(m_noted->noteField()->toPlainText(), m_typed);
        }
        QCOMPARE(CallModal::openIn(m_agent.window()).size(), 1);

        if (const QString failed = ring(); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        // The box is on top: the screen shows its buttons, and what is under the pointer there is the button.
        IncomingCallOverlay *box = overlay();
        for (QPushButton *button : {box->acceptButton(), box->rejectButton()}) {
            QWidget *there = QApplication::widgetAt(DemoAgentDesk::centreOf(button));
            QVERIFY2(there == button,
                qPrintable(QStringLiteral("%1 is under %2")
                               .arg(button->text(),
                                   there ? QString::fromLatin1(there->metaObject()->className()) : QString())));
            const QPoint edge = button->mapToGlobal(QPoint(12, button->height() / 2));
            const QColor colour = button == box->acceptButton() ? callColors().available : callColors().busy;
            QTRY_VERIFY2(near(shownAt(edge), colour),
                qPrintable(
                    QStringLiteral("%1 shows %2, not %3").arg(button->text(), shownAt(edge).name(), colour.name())));
        }
        QVERIFY(!m_noted->isVisible());
        QTRY_VERIFY(container().read(ringtoneServiceProvider)->isRinging());

        if (pressed.isEmpty()) {
            QVERIFY(DemoAgentDesk::clickCentreOf(accept ? box->acceptButton() : box->rejectButton()));
        } else {
            QVERIFY(DemoAgentDesk::keys(pressed));
        }
        if (accept) {
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 15000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 15000);
        }
        QTRY_VERIFY(!container().read(ringtoneServiceProvider)->isRinging());
        QTRY_VERIFY(!box->isVisible());

        // The wrap-up is back with its note and the keyboard: the agent types on.
        if (accept) {
            QTRY_VERIFY(m_noted->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_noted->noteField()));
            QCOMPARE(m_noted->noteField()->toPlainText(), m_typed);
            QVERIFY(!waitForTask(completes(container().notifier(callControllerProvider).hangup())).error);
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 10000);
        }
        // The call just ended has a wrap-up of its own, offered once the noted one is done.
        QVERIFY(theNewerWrapUpWaits());
        QVERIFY(m_noted->isVisible());
        QVERIFY(DemoAgentDesk::type(QStringLiteral(".")));
        m_typed += QLatin1Char('.');
        QTRY_COMPARE(m_noted->noteField()->toPlainText(), m_typed);
    }

    void cleanupTestCase() { QVERIFY(closeDesktop()); }
};

int main(int argc, char **argv)
{
    return testsupport::runOnDemoDesktop<TestDemoRingingOverWrapUp>(argc, argv);
}

#include "tst_demo_ringing_over_wrap_up.moc"
