#include <QTest>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/call_screen_text.h"
#include "features/call/dtmf_pad.h"
#include "features/call/live_call_ai_sheet.h"
#include "features/call/transfer_sheet.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/wrap_up_dialog.h"
#include "kit/async/fire_and_forget.h"
#include "shared/search_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace tervanis;

namespace {

const QString kNumber = QStringLiteral("+525598765432");
const QString kNote = QStringLiteral("Pide factura del mes");

ActiveCall ringingLine(const QString &id)
{
    return test::callLine(
        id, CallState::incoming, QStringLiteral("Luis Pérez"), QStringLiteral("2001"), CallDirection::inbound);
}

// The widget a click at that point of the window reaches: the one on top there.
QWidget *topmostAt(QWidget *window, QWidget *target)
{
    return window->childAt(target->mapTo(window, target->rect().center()));
}

bool inside(QWidget *widget, QWidget *container)
{
    return widget && (widget == container || container->isAncestorOf(widget));
}

} // namespace

// A call that starts ringing while one of the call's dialogs is open over the window (the wrap-up of the call
// before, the keypad of a call in progress): the ringing box is on top and answers by mouse and keyboard, and the
// dialog comes back afterwards with what it held.
class TestRingingOverDialogs : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;
    IncomingCallOverlay *m_overlay = nullptr;

    // The window as the shell lays it out: the incoming-call layer over all of its content.
    void openWindow()
    {
        m_fx.makeContainer(
            {currentExtensionIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ext-9")))});
        auto *stack = new QVBoxLayout(m_fx.window.get());
        stack->setContentsMargins(0, 0, 0, 0);
        m_overlay = new IncomingCallOverlay(m_fx.container.get(), m_fx.window.get());
        stack->addWidget(m_overlay);
        m_fx.window->show();
        QApplication::setActiveWindow(m_fx.window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_fx.window.get()));
    }

    WrapUpDialog *openWrapUpWithNote()
    {
        kit::fireAndForget(showWrapUpDialog(m_fx.container.get(), m_fx.window.get(), kNumber));
        WrapUpDialog *dialog = WrapUpDialog::openIn(m_fx.window.get());
        if (!dialog || !QTest::qWaitFor([dialog] {
                return dialog->dispositionField()->currentWidget() == dialog->dispositionBox();
            })) {
            return nullptr;
        }
        QTest::mouseClick(dialog->noteField()->viewport(), Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), kNote);
        return dialog;
    }

    void click(QWidget *button)
    {
        QTest::mouseClick(
            m_fx.window->windowHandle(), Qt::LeftButton, {}, button->mapTo(m_fx.window.get(), button->rect().center()));
    }
    void key(Qt::Key key) { QTest::keyClick(m_fx.window->windowHandle(), key); }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }
    void init() { QVERIFY2(m_fx.startStandIn(), qPrintable(m_fx.standIn->errorString())); }
    void cleanup()
    {
        m_overlay = nullptr;
        m_fx.stop();
    }

    void ringingOverTheWrapUp_data()
    {
        QTest::addColumn<QString>("answer"); // how the agent deals with the box
        QTest::addColumn<QString>("operation"); // what the engine is asked, empty for nothing
        QTest::newRow("accepted by click") << "click accept"
                                           << "answer L2";
        QTest::newRow("rejected by click") << "click reject"
                                           << "hangup L2";
        QTest::newRow("accepted by keyboard") << "tab tab enter"
                                              << "answer L2";
        QTest::newRow("rejected by keyboard") << "tab space"
                                              << "hangup L2";
        QTest::newRow("accepted from the end with shift+tab") << "backtab enter"
                                                              << "answer L2";
        QTest::newRow("the caller gives up") << "caller hangs up"
                                             << "";
        QTest::newRow("drop-down open when it rings, accepted by click") << "open list, click accept"
                                                                         << "answer L2";
    }
    void ringingOverTheWrapUp()
    {
        QFETCH(QString, answer);
        QFETCH(QString, operation);
        openWindow();
        WrapUpDialog *dialog = openWrapUpWithNote();
        QVERIFY(dialog);
        QPointer<CallModal> modal = CallModal::openIn(m_fx.window.get()).constFirst();
        if (answer.startsWith(u"open list")) {
            dialog->dispositionBox()->showPopup();
            QTRY_VERIFY(QApplication::activePopupWidget());
        }

        m_fx.publish({ringingLine(QStringLiteral("L2"))});
        QTRY_VERIFY(m_overlay->isVisible());
        // Nothing of the dialog is in the way: each button is what a click there reaches.
        QVERIFY(!modal->isVisible());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(topmostAt(m_fx.window.get(), m_overlay->acceptButton()), m_overlay->acceptButton());
        QCOMPARE(topmostAt(m_fx.window.get(), m_overlay->rejectButton()), m_overlay->rejectButton());
        if (answer.startsWith(u"open list")) {
            // This platform leaves the closed list's window active; the shell's bring-to-front takes it back.
            QApplication::setActiveWindow(m_fx.window.get());
        }
        QTRY_VERIFY(inside(QApplication::focusWidget(), m_overlay));

        // What the agent was typing when it rang goes neither into the note nor to a button.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y mas "));
        key(Qt::Key_Return);
        QCOMPARE(dialog->noteField()->toPlainText(), kNote);
        QVERIFY(m_fx.engine->operations.isEmpty());

        if (answer.contains(u"click accept")) {
            click(m_overlay->acceptButton());
        } else if (answer == u"click reject") {
            click(m_overlay->rejectButton());
        } else if (answer == u"tab tab enter") {
            key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), m_overlay->rejectButton());
            key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), m_overlay->acceptButton());
            key(Qt::Key_Return);
        } else if (answer == u"tab space") {
            key(Qt::Key_Tab);
            key(Qt::Key_Space);
        } else if (answer == u"backtab enter") {
            QTest::keyClick(m_fx.window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), m_overlay->acceptButton());
            key(Qt::Key_Enter);
        }
        if (!operation.isEmpty()) {
            QTRY_COMPARE(m_fx.engine->operations, QStringList {operation});
        }
        // The ring ends: answered, rejected or given up.
        m_fx.publish(operation.startsWith(u"answer")
                ? QList<ActiveCall> {test::callLine(QStringLiteral("L2"), CallState::confirmed,
                    QStringLiteral("Luis Pérez"), QStringLiteral("2001"), CallDirection::inbound)}
                : QList<ActiveCall> {});
        QTRY_VERIFY(!m_overlay->isVisible());

        // The wrap-up is back as it was, and the keyboard with it: typing goes on in the note.
        QVERIFY(modal && !modal->isClosed());
        QTRY_VERIFY(modal->isVisible());
        QCOMPARE(WrapUpDialog::openIn(m_fx.window.get()), dialog);
        QCOMPARE(dialog->noteField()->toPlainText(), kNote);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->noteField()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("."));
        QCOMPARE(dialog->noteField()->toPlainText(), kNote + QStringLiteral("."));
        QCOMPARE(topmostAt(m_fx.window.get(), dialog->saveButton()), dialog->saveButton());
    }

    // The wrap-up of the call before can open a moment after the next call started ringing: it waits behind the
    // box and shows once the box has been dealt with.
    void aWrapUpOpenedWhileRingingWaits()
    {
        openWindow();
        m_fx.publish({ringingLine(QStringLiteral("L2"))});
        QTRY_VERIFY(m_overlay->isVisible());
        kit::fireAndForget(showWrapUpDialog(m_fx.container.get(), m_fx.window.get(), kNumber));
        WrapUpDialog *dialog = WrapUpDialog::openIn(m_fx.window.get());
        QVERIFY(dialog);
        QCoreApplication::processEvents();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(topmostAt(m_fx.window.get(), m_overlay->acceptButton()), m_overlay->acceptButton());
        click(m_overlay->rejectButton());
        QTRY_COMPARE(m_fx.engine->operations, QStringList {QStringLiteral("hangup L2")});
        m_fx.publish({});
        QTRY_VERIFY(dialog->isVisible());
        QTRY_VERIFY(inside(QApplication::focusWidget(), CallModal::openIn(m_fx.window.get()).constFirst()));
    }

    // The call rejected over a wrap-up gets its own wrap-up on top; once that one is skipped the agent types on in
    // the first one's note.
    void aWrapUpClosedOverAnotherGivesItTheKeyboard()
    {
        openWindow();
        WrapUpDialog *first = openWrapUpWithNote();
        QVERIFY(first);
        kit::fireAndForget(showWrapUpDialog(m_fx.container.get(), m_fx.window.get(), QStringLiteral("2001")));
        QCOMPARE(CallModal::openIn(m_fx.window.get()).size(), 2);
        CallModal *second = CallModal::openIn(m_fx.window.get()).constLast();
        QTRY_VERIFY(inside(QApplication::focusWidget(), second));
        key(Qt::Key_Escape);
        QTRY_COMPARE(CallModal::openIn(m_fx.window.get()).size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first->noteField()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("."));
        QCOMPARE(first->noteField()->toPlainText(), kNote + QStringLiteral("."));
    }

    // A second call ringing while the keypad of the call in progress is open: the same for every dialog of a call.
    void ringingOverTheKeypad()
    {
        openWindow();
        const ActiveCall first = test::callLine(QStringLiteral("L1"), CallState::confirmed);
        m_fx.publish({first});
        QTRY_VERIFY(m_fx.current());
        kit::fireAndForget(DtmfPad::show(m_fx.container.get(), m_fx.window.get()));
        DtmfPad *pad = DtmfPad::openIn(m_fx.window.get());
        QVERIFY(pad);
        QTRY_VERIFY(pad->isVisible());

        m_fx.publish({first, ringingLine(QStringLiteral("L2"))});
        QTRY_VERIFY(m_overlay->isVisible());
        QVERIFY(!pad->isVisible());
        QCOMPARE(topmostAt(m_fx.window.get(), m_overlay->acceptButton()), m_overlay->acceptButton());
        click(m_overlay->rejectButton());
        QTRY_COMPARE(m_fx.engine->operations, QStringList {QStringLiteral("hangup L2")});
        m_fx.publish({first});
        QTRY_VERIFY(!m_overlay->isVisible());
        QTRY_VERIFY(pad->isVisible());
        QCOMPARE(DtmfPad::openIn(m_fx.window.get()), pad);
    }

    // A call's dialog acts only on the line it was opened for. A second call rings over it: rejected, the dialog
    // comes back and acts on its own line; answered (the first line held, the second current), the dialog closes
    // when it comes back and says why, and nothing reaches the answered line; when its line ends, it just closes.
    void aCallsDialogActsOnlyOnItsLine_data()
    {
        QTest::addColumn<QString>("dialog"); // "transfer", "add", "keypad" or "assistant"
        QTest::addColumn<QString>("meanwhile"); // "rejected", "answered" or "ended"
        for (const char *dialog : {"transfer", "add", "keypad", "assistant"}) {
            for (const char *meanwhile : {"rejected", "answered", "ended"}) {
                QTest::addRow("%s, second call %s", dialog, meanwhile) << QString::fromLatin1(dialog)
                                                                         << QString::fromLatin1(meanwhile);
            }
        }
    }
    void aCallsDialogActsOnlyOnItsLine()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, meanwhile);
        openWindow();
        auto *bar = new CallBar(m_fx.container.get(), m_fx.window.get());
        const ActiveCall first = test::callLine(QStringLiteral("L1"), CallState::confirmed);
        m_fx.publish({first});
        QTRY_VERIFY(m_fx.current());
        const CallBar::Control control = dialog == u"transfer" ? CallBar::Control::transfer
            : dialog == u"add"                                 ? CallBar::Control::add
            : dialog == u"keypad"                              ? CallBar::Control::keypad
                                                               : CallBar::Control::liveAi;
        bar->control(control)->click();
        QTRY_COMPARE(CallModal::openIn(m_fx.window.get()).size(), 1);
        QPointer<CallModal> modal = CallModal::openIn(m_fx.window.get()).constFirst();
        QTRY_VERIFY(modal->isVisible());

        if (meanwhile == u"ended") {
            m_fx.publish({});
        } else {
            m_fx.publish({first, ringingLine(QStringLiteral("L2"))});
            QTRY_VERIFY(m_overlay->isVisible());
            QVERIFY(!modal->isVisible());
            if (meanwhile == u"rejected") {
                click(m_overlay->rejectButton());
                QTRY_COMPARE(m_fx.engine->operations, QStringList {QStringLiteral("hangup L2")});
                m_fx.publish({first});
            } else {
                // Call 1 held (as answering does first: this engine reports no hold of its own), call 2 answered.
                ActiveCall held = first;
                held.state = CallState::held;
                m_fx.publish({held, ringingLine(QStringLiteral("L2"))});
                QTRY_VERIFY(m_overlay->isVisible());
                click(m_overlay->acceptButton());
                QTRY_VERIFY2(m_fx.engine->operations.contains(QStringLiteral("answer L2")),
                    qPrintable(m_fx.engine->operations.join(QStringLiteral(", "))));
                m_fx.publish({held,
                    test::callLine(QStringLiteral("L2"), CallState::confirmed, QStringLiteral("Luis Pérez"),
                        QStringLiteral("2001"), CallDirection::inbound)});
                QTRY_COMPARE(m_fx.current()->id, QStringLiteral("L2"));
            }
            QTRY_VERIFY(!m_overlay->isVisible());
        }
        m_fx.engine->operations.clear();

        if (meanwhile != u"rejected") {
            // Closed (with a word when another line is current), and nothing was done to any line.
            QTRY_VERIFY(!modal || modal->isClosed());
            if (meanwhile == u"answered") {
                QTRY_COMPARE(m_fx.message(), callDialogLineLostText());
            } else {
                QCoreApplication::processEvents();
                QVERIFY(m_fx.message() != callDialogLineLostText());
            }
            QVERIFY(CallModal::openIn(m_fx.window.get()).isEmpty());
            QVERIFY(m_fx.engine->operations.isEmpty());
            return;
        }
        // Back over its own line, which it acts on.
        QTRY_VERIFY(modal && modal->isVisible());
        if (dialog == u"keypad") {
            DtmfPad *pad = DtmfPad::openIn(m_fx.window.get());
            QVERIFY(pad);
            pad->key(QLatin1Char('5'))->click();
            QTRY_COMPARE(m_fx.engine->operations, QStringList {QStringLiteral("dtmf L1 5")});
        } else if (dialog == u"assistant") {
            QVERIFY(LiveCallAiSheet::openIn(m_fx.window.get()));
        } else {
            TransferSheet *sheet = modal->card()->findChild<TransferSheet *>();
            QVERIFY(sheet);
            sheet->searchField()->setText(QStringLiteral("5550100"));
            QTest::keyClick(sheet->searchField(), Qt::Key_Return);
            QTRY_VERIFY(!m_fx.engine->operations.isEmpty());
            QCOMPARE(m_fx.engine->operations.constFirst(),
                dialog == u"transfer" ? QStringLiteral("transfer L1 5550100") : QStringLiteral("hold L1 on"));
        }
    }

    // Without a dialog the keyboard goes back where the agent left it.
    void withoutADialogTheKeyboardGoesBack()
    {
        openWindow();
        auto *field = new QPlainTextEdit(m_fx.window.get());
        field->setGeometry(10, 10, 300, 80);
        field->show();
        m_overlay->raise();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        m_fx.publish({ringingLine(QStringLiteral("L2"))});
        QTRY_VERIFY(m_overlay->isVisible());
        QVERIFY(inside(QApplication::focusWidget(), m_overlay));
        m_fx.publish({});
        QTRY_VERIFY(!m_overlay->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }
};

QTEST_MAIN(TestRingingOverDialogs)
#include "tst_ringing_over_dialogs.moc"
