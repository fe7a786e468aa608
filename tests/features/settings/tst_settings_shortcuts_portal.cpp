#include <QTest>

#include "settings_fixture.h"
#include "support/desktop_env.h"
#include "support/test_paths.h"

#include "features/settings/shortcuts_settings.h"
#include "kit/desktop/global_hotkeys.h"

#include <QLabel>
#include <QPushButton>

using namespace tervanis;
using desktoptest::DesktopEnv;

namespace {

const QString kPortalBusName = QStringLiteral("org.freedesktop.portal.Desktop");

// A method of the mock portal's Mock interface; gdbus's printed answer.
QString portalCall(const QString &method, const QStringList &arguments = {})
{
    return DesktopEnv::gdbusCall(QStringList {QStringLiteral("--dest"), kPortalBusName, QStringLiteral("--object-path"),
                                     QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
                                     QStringLiteral("org.freedesktop.DBus.Mock.") + method}
        + arguments);
}

} // namespace

// The shortcuts tab where the desktop binds global shortcuts through its portal (a mock of
// org.freedesktop.portal.GlobalShortcuts that holds each binding until the test answers for the user): the tab says
// what the portal answered, when it answers, and never claims success before.
class TestSettingsShortcutsPortal : public QObject
{
    Q_OBJECT

    std::unique_ptr<DesktopEnv> m_env;
    test::SettingsFixture m_fx;

    static QStringList notices(QWidget *host)
    {
        QStringList texts;
        for (const SnackBar *bar : host->window()->findChildren<SnackBar *>()) {
            texts.append(bar->text());
        }
        return texts;
    }

    // Captures Ctrl+Alt+K for mute in the tab's dialog and saves it.
    static void changeMuteToCtrlAltK(ShortcutsSettings &view)
    {
        view.editButton(AppShortcutAction::mute)->click();
        ShortcutCaptureDialog *dialog = nullptr;
        QTRY_VERIFY(
            (dialog = view.window()->findChild<ShortcutCaptureDialog *>(QStringLiteral("shortcutCaptureDialog")))
            && dialog->isVisible());
        QTest::keyClick(dialog->captureArea(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(dialog->saveButton()->isEnabled());
        dialog->saveButton()->click();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<DesktopEnv>();
        QVERIFY(m_env->startDbusMock({QStringLiteral("--template"),
                                         testsupport::sourcePath(
                                             QStringLiteral("tests/support/dbusmock/portal_global_shortcuts.py")),
                                         QStringLiteral("--parameters"), QStringLiteral("{\"hold\": true}")},
            kPortalBusName));
        m_fx.realHotkeys = true;
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
    }

    void cleanup()
    {
        m_fx.stop();
        m_fx.shortcutsAnswerLimit.reset();
        m_env.reset();
    }

    void theTabSaysWhatThePortalAnswers_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted late") << 0u << QStringLiteral("Atajo actualizado");
        QTest::newRow("refused late") << 1u
                                      << QStringLiteral(
                                             "El sistema rechazó esa combinación: probablemente otra aplicación ya la usa");
    }
    void theTabSaysWhatThePortalAnswers()
    {
        QFETCH(uint, code);
        QFETCH(QString, message);
        ShortcutsSettings view;
        view.resize(720, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.unsupportedNote()->isVisible());
        changeMuteToCtrlAltK(view);

        // The combination is stored and shown, and the portal asks the user: the tab says nothing yet.
        QTRY_COMPARE(view.caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "K"}));
        QTRY_VERIFY_WITH_TIMEOUT(portalCall(QStringLiteral("Held")).contains(QStringLiteral("uint32 1")), 10000);
        QCoreApplication::processEvents();
        QVERIFY2(notices(&view).isEmpty(), qPrintable(notices(&view).join(QStringLiteral(" | "))));

        // The user answers the portal: the tab says what it answered.
        QVERIFY(portalCall(QStringLiteral("Answer"), {QString::number(code)}).contains(QStringLiteral("uint32 1")));
        QCOMPARE(m_fx.message(&view), message);
        QCOMPARE(notices(&view).size(), 1);
        // A refused combination stays stored and shown.
        QCOMPARE(view.caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "K"}));
    }

    // A portal that never answers: once the service's limit has passed the tab says so, and nothing more.
    void theTabSaysWhenThePortalNeverAnswers()
    {
        m_fx.stop();
        m_fx.shortcutsAnswerLimit = std::chrono::seconds(3);
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
        ShortcutsSettings view;
        view.resize(720, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        changeMuteToCtrlAltK(view);
        QTRY_VERIFY_WITH_TIMEOUT(portalCall(QStringLiteral("Held")).contains(QStringLiteral("uint32 1")), 10000);
        QCoreApplication::processEvents();
        QVERIFY2(notices(&view).isEmpty(), qPrintable(notices(&view).join(QStringLiteral(" | "))));

        QTRY_COMPARE_WITH_TIMEOUT(notices(&view),
            QStringList {QStringLiteral("El escritorio no respondió al cambio de atajo: queda guardado, pero puede que "
                                        "no funcione con Tervanis en segundo plano.")},
            20000);
        QCOMPARE(view.caps(AppShortcutAction::mute), QStringList({"Ctrl", "Alt", "K"}));
        // Kept, as the message says.
        QTRY_VERIFY(m_fx.store->entries().value(QStringLiteral("tervanis.shortcuts")).endsWith(QStringLiteral("|K")));
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.bareBus = true}); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestSettingsShortcutsPortal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_shortcuts_portal.moc"
