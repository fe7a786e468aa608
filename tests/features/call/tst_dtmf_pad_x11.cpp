/*
 * Opens the keypad over a confirmed call, types on it through the X server and compares both the
 * pad's label and the tones the engine was asked for. main() sets up the private session first,
 * and only then are the application and the test object created.
 */
#include <QTest>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/dtmf_pad.h"
#include "support/desktop_env.h"

#include <QApplication>
#include <QLabel>

using namespace tervanis;
using desktoptest::DesktopEnv;

// The in-call keypad on a real X server with a US keyboard: keys typed with xdotool ("#" is Shift+3, "*" Shift+8)
// reach the pad and send their tones.
class TestDtmfPadX11 : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    void cleanup() { m_fx.stop(); }

    void typedKeysSendTheirTones()
    {
        // Pressed before the pad exists, since Escape closes an open pad.
        QVERIFY(
            DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape")}));
        m_fx.makeContainer();
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QTRY_VERIFY(m_fx.current().has_value());
        m_fx.window->show();
        m_fx.window->activateWindow();
        // xdotool types into whichever window has the X focus, so the window has to be active
        // before any key is sent.
        QVERIFY(QTest::qWaitForWindowActive(m_fx.window.get()));
        [](kit::ProviderContainer *c, QWidget *w) -> QCoro::Task<> { co_await DtmfPad::show(c, w); }(
                                                      m_fx.container.get(), m_fx.window.get());
        DtmfPad *pad = DtmfPad::openIn(m_fx.window.get());
        QVERIFY(pad);

        QVERIFY(DesktopEnv::xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1#2*#")}));
        // Adds "#" and "*" to the five characters typed above, giving seven in the label and seven
        // tones in the same order.
        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("shift+3"), QStringLiteral("KP_Multiply")}));
        QTRY_COMPARE(pad->typedLabel()->text(), QStringLiteral("1#2*##*"));
        QTRY_COMPARE(m_fx.engine->operations,
            (QStringList {"dtmf L1 1", "dtmf L1 #", "dtmf L1 2", "dtmf L1 *", "dtmf L1 #", "dtmf L1 #", "dtmf L1 *"}));
    }
};

int main(int argc, char **argv)
{
    // Zero or more is the exit code of a finished run; a negative value lets this process go on
    // and run the test itself.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestDtmfPadX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dtmf_pad_x11.moc"
