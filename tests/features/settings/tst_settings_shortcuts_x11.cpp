/*
 * Sends the same combination twice through a real X server: first into the open capture dialog,
 * then as a saved shortcut that must reach PlatformService as an action. main first asks
 * runInPrivateSession for an X server and a bus, and runs the test itself only when the answer is
 * negative.
 */
#include <QSignalSpy>
#include <QTest>

#include "settings_fixture.h"

#include "features/settings/shortcuts_settings.h"
#include "support/desktop_env.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QPushButton>

using namespace tervanis;
using desktoptest::DesktopEnv;

// The capture on a real X server: keys typed with xdotool reach the dialog, and the saved combination is grabbed
// system-wide.
class TestSettingsShortcutsX11 : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;

private slots:
    void init()
    {
        // Set ahead of start, since this test needs real grabs that xdotool can trigger.
        m_fx.realHotkeys = true;
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
    }

    void cleanup() { m_fx.stop(); }

    void typedCombinationIsCapturedRegisteredAndFires()
    {
        ShortcutsSettings view;
        view.resize(720, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.editButton(AppShortcutAction::mute)->click();
        ShortcutCaptureDialog *dialog = nullptr;
        // The lookup is repeated on each try, and the null check comes before isVisible.
        QTRY_VERIFY((dialog = view.findChild<ShortcutCaptureDialog *>(QStringLiteral("shortcutCaptureDialog")))
            && dialog->isVisible());
        dialog->activateWindow();
        // xdotool types into whichever window has the focus, so the dialog must be active first.
        QVERIFY(QTest::qWaitForWindowActive(dialog));

        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        QTRY_COMPARE(dialog->comboLabel()->text(), QStringLiteral("Ctrl + Alt + K"));
        test::snapshot(dialog, QStringLiteral("settings/shortcut-capture-x11"));
        dialog->saveButton()->click();
        QCOMPARE(m_fx.message(&view), QStringLiteral("Atajo actualizado"));
        QTRY_COMPARE(view.caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "K"}));

        // The grab fires wherever the focus is.
        QSignalSpy actions(m_fx.platform.get(), &PlatformService::actions);
        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(actions[0][0].value<PlatformAction>(), PlatformAction::toggleMute);
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    // Created after the session check and before the test object, which is therefore destroyed
    // first.
    QApplication app(argc, argv);
    TestSettingsShortcutsX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_shortcuts_x11.moc"
