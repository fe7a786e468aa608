/*
 * Drives the shortcuts tab from key presses in the capture dialog to the action a pressed
 * combination sends. A typical test shows a ShortcutsSettings view, opens the dialog with a row's
 * edit button, sends keys to its capture area and then saves or cancels. The outcome is read from
 * the caps in the row, the message shown and the stored entry. The fixture's hotkeys object plays
 * the system: tests mark a combination as taken or switch support off before the step that depends
 * on it.
 */
#include <QTest>
#include <QSignalSpy>

#include "settings_fixture.h"
#include "support/desktop_env.h"

#include "features/settings/shortcuts_settings.h"

#include <QLabel>
#include <QPushButton>

using namespace tervanis;

namespace {

// The key code the dialog captures for K, as captureDialogKeys checks. It is not Qt::Key_K, so the
// hotkeys object must be given this value.
constexpr quint32 kHidK = 0x7000e;
const auto kCtrlAlt = kit::HotkeyModifier::control | kit::HotkeyModifier::alt;

} // namespace

class TestSettingsShortcuts : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;

    // Clicks the row's edit button and looks the dialog up by object name until it is visible, for
    // at most ten seconds. The result of the wait is dropped: what comes back is whatever the last
    // lookup found, null if there was no dialog.
    ShortcutCaptureDialog *openCapture(ShortcutsSettings &view, AppShortcutAction action)
    {
        view.editButton(action)->click();
        ShortcutCaptureDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                dialog = view.window()->findChild<ShortcutCaptureDialog *>(QStringLiteral("shortcutCaptureDialog"));
                return dialog && dialog->isVisible();
            },
            10000);
        return dialog;
    }

    // The caller owns the view, which therefore goes away at the end of the test, before cleanup
    // stops the fixture. Call it after any change to the hotkeys object that the view should meet
    // when it opens.
    std::unique_ptr<ShortcutsSettings> shown()
    {
        auto view = std::make_unique<ShortcutsSettings>();
        view->resize(720, 600);
        view->show();
        return view;
    }

private slots:
    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
    }

    void cleanup() { m_fx.stop(); }

    void rowsShowTheDefaults()
    {
        auto view = shown();
        QCOMPARE(view->caps(AppShortcutAction::answer), QStringList({"Ctrl", "Alt", "A"}));
        QCOMPARE(view->caps(AppShortcutAction::hangup), QStringList({"Ctrl", "Alt", "H"}));
        QCOMPARE(view->caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "M"}));
    }

    // Uses the dialog alone, without the tab. The steps build on each other: each key meets the
    // state the one before it left, so their order matters.
    void captureDialogKeys()
    {
        ShortcutCaptureDialog dialog(QStringLiteral("Colgar la llamada activa"));
        dialog.show();
        QWidget *area = dialog.captureArea();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Atajo para «Colgar la llamada activa»"));
        QCOMPARE(dialog.comboLabel()->text(), QStringLiteral("—"));
        QVERIFY(!dialog.saveButton()->isEnabled());

        // A modifier alone changes nothing.
        QTest::keyPress(area, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyRelease(area, Qt::Key_Control);
        QCOMPARE(dialog.comboLabel()->text(), QStringLiteral("—"));
        QVERIFY(dialog.hintLabel()->isHidden());

        // A key without modifier: the hint, nothing captured.
        QTest::keyClick(area, Qt::Key_K);
        QVERIFY(!dialog.hintLabel()->isHidden());
        QVERIFY(!dialog.saveButton()->isEnabled());

        // The hint is still up from the bare K, so this also checks that a valid combination takes
        // it away.
        QTest::keyClick(area, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(dialog.comboLabel()->text(), QStringLiteral("Ctrl + Alt + K"));
        QVERIFY(dialog.hintLabel()->isHidden());
        QVERIFY(dialog.saveButton()->isEnabled());
        QCOMPARE(dialog.captured()->keyCode(), kHidK);

        // Modifiers in the fixed order, whatever was pressed first.
        QTest::keyClick(area, Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(dialog.comboLabel()->text(), QStringLiteral("Ctrl + Shift + F5"));

        // Esc and Enter are recorded like other keys and do not close the dialog.
        QTest::keyClick(area, Qt::Key_Escape);
        // Esc comes without a modifier and is treated like the bare K: the captured Ctrl + Shift +
        // F5 is dropped, the label returns to the dash and the hint is back.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.comboLabel()->text(), QStringLiteral("—"));
        QVERIFY(!dialog.hintLabel()->isHidden());
        QTest::keyClick(area, Qt::Key_Return, Qt::AltModifier);
        QVERIFY(dialog.isVisible());
        // chips holds the parts separately, where the label joins them with plus signs.
        QCOMPARE(dialog.captured()->chips(), QStringList({"Alt", "RETURN"}));
    }

    void savedCombinationIsRegistered()
    {
        auto view = shown();
        ShortcutCaptureDialog *dialog = openCapture(*view, AppShortcutAction::mute);
        QVERIFY(dialog);
        QTest::keyClick(dialog->captureArea(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        dialog->saveButton()->click();
        QCOMPARE(m_fx.message(view.get()), QStringLiteral("Atajo actualizado"));
        // Waits, because the row may take the new caps some turns of the event loop after the
        // message.
        QTRY_COMPARE(view->caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "K"}));
        // The next start reads it back.
        const ShortcutMap stored = desktoptest::awaitTask(ShortcutPrefsStore().load());
        // The map comes from a store object made just for this read, not from the view, so it
        // shows what was really saved.
        QCOMPARE(stored.value(AppShortcutAction::mute).chips(), QStringList({"Ctrl", "Alt", "K"}));
        // The spy has to be in place before the press, or it would miss the signal.
        QSignalSpy actions(m_fx.platform.get(), &PlatformService::actions);
        QVERIFY(m_fx.hotkeys->press(kHidK, kCtrlAlt));
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(actions[0][0].value<PlatformAction>(), PlatformAction::toggleMute);
    }

    // Ctrl+Alt+A is the default of the answer action. A clash inside the app is turned down before
    // anything changes, so mute keeps Ctrl+Alt+M; compare aRefusedGrabStaysAndIsReported, where
    // the new combination is kept.
    void aCombinationInUseChangesNothing()
    {
        auto view = shown();
        ShortcutCaptureDialog *dialog = openCapture(*view, AppShortcutAction::mute);
        QTest::keyClick(dialog->captureArea(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
        dialog->saveButton()->click();
        QCOMPARE(m_fx.message(view.get()), QStringLiteral("Esa combinación ya la usa «Contestar la llamada entrante»"));
        QCOMPARE(view->caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "M"}));
    }

    void aRefusedGrabStaysAndIsReported()
    {
        // Marked before the save, so that the registration it triggers is the one refused.
        m_fx.hotkeys->markTaken(kHidK, kCtrlAlt);
        auto view = shown();
        ShortcutCaptureDialog *dialog = openCapture(*view, AppShortcutAction::answer);
        QTest::keyClick(dialog->captureArea(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        dialog->saveButton()->click();
        QCOMPARE(m_fx.message(view.get()),
            QStringLiteral("El sistema rechazó esa combinación: probablemente otra aplicación ya la usa"));
        QTRY_COMPARE(view->caps(AppShortcutAction::answer), QStringList({"Ctrl", "Alt", "K"}));

        // Restoring the defaults says nothing, whatever the system answers.
        m_fx.hotkeys->setSupported(false);
        // The row must return to Ctrl+Alt+A even though the hotkeys object now supports nothing.
        view->resetButton()->click();
        QTRY_COMPARE(view->caps(AppShortcutAction::answer), QStringList({"Ctrl", "Alt", "A"}));
    }

    void withoutGlobalHotkeysTheTabSaysSoPlainly()
    {
        // Neither the desktop's portal nor X11: nobody else holds the combination, the desktop has none to give.
        m_fx.hotkeys->setSupported(false);
        auto view = shown();
        // isVisibleTo asks whether the note would show within the view, whatever the state of the
        // windows around it.
        QTRY_VERIFY(view->unsupportedNote()->isVisibleTo(view.get()));
        QVERIFY(view->unsupportedNote()->text().contains(QStringLiteral("ni el portal de atajos globales ni X11")));
        ShortcutCaptureDialog *dialog = openCapture(*view, AppShortcutAction::answer);
        QTest::keyClick(dialog->captureArea(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        dialog->saveButton()->click();
        const QString message = m_fx.message(view.get());
        QCOMPARE(message, AppLocalizations::current().hotkeyUnsupported());
        // Tells this case apart from a refused grab, whose message blames another application.
        QVERIFY(!message.contains(QStringLiteral("otra aplicación")));
        QTRY_COMPARE(view->caps(AppShortcutAction::answer), QStringList({"Ctrl", "Alt", "K"}));

        m_fx.hotkeys->setSupported(true);
        // A second view is built to see the changed support from its start; the first one stays
        // alive beside it.
        auto supported = shown();
        QVERIFY(!supported->unsupportedNote()->isVisibleTo(supported.get()));
    }

    void cancelStoresNothing()
    {
        auto view = shown();
        ShortcutCaptureDialog *dialog = openCapture(*view, AppShortcutAction::hangup);
        QTest::keyClick(dialog->captureArea(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        dialog->findChild<QPushButton *>(QStringLiteral("captureCancel"))->click();
        // Nothing signals that a save did not happen, so the test allows a wrong one 100 ms to
        // turn up.
        QTest::qWait(100);
        QCOMPARE(view->caps(AppShortcutAction::hangup), QStringList({"Ctrl", "Alt", "H"}));
        // The entry is missing altogether: showing the tab does not write the defaults either.
        QVERIFY(!m_fx.store->entries().contains(QStringLiteral("tervanis.shortcuts")));
    }
};

QTEST_MAIN(TestSettingsShortcuts)
#include "tst_settings_shortcuts.moc"
