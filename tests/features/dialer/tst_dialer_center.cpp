/*
 * Drives a DialerCenter widget with key presses, clicks and pasted text, then checks what comes
 * out: the number held in dialedProvider, the targets recorded by the fake engine, and the match
 * line or snack bar text. Each test or data row gets a fresh fixture from init(); view() then
 * builds the container and the widget on top of it, and cleanup() takes them down in the opposite
 * order. Results that arrive through the event loop are awaited with the QTRY macros, and tests
 * that depend on contacts call directoryLoaded() before typing.
 */
#include <QTest>
#include <QJsonArray>

#include "dialer_fixture.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "shared/snack_bar.h"
#include "features/dialer/dialer_center.h"
#include "services/telephony/call_controller.h"
#include "shared/elided_label.h"
#include "support/widget_snapshot.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QLineEdit>
#include <QToolButton>

#include <stdexcept>

using namespace tervanis;
using tervanis::test::extensionJson;

namespace {

// Lets a test decide when a waiting dial goes on. The signal holds no state, so emitting it before
// a dial waits for it releases nothing later.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Dials wait for the test to open the gate, then fail.
class GatedEngine : public test::RefusingTelephonyEngine
{
public:
    // The gate is borrowed, not owned, and has to stay alive while a dial waits on it.
    explicit GatedEngine(Gate *gate) : m_gate(gate) { }

    QCoro::Task<> dial(QString target) override
    {
        // Recorded before the wait, with no suspension in between, so a test on the same thread
        // that sees the target in the list knows the dial has already reached the gate.
        dialled.append(target);
        auto opened = qCoro(m_gate, &Gate::opened);
        co_await opened;
        throw AppFailure(FailureKind::unknown, QStringLiteral("not_registered"));
    }

private:
    Gate *m_gate;
};

// Ana's extension 1010 is listed before Bruno's 101, Carla's caller-id number holds "4455" and Dora's extension
// starts with "12".
QJsonArray directory()
{
    // The rows depend on these values and their order. Ana has no caller-id number, so calling her
    // uses the extension; Carla and Dora have no branch. "10" starts both 1010 and 101, while
    // "101" equals Bruno's extension and also starts Ana's, which is listed first.
    return QJsonArray {extensionJson("e1", "Ana Pérez", "1010", {}, "Ventas"),
        extensionJson("e2", "Bruno Díaz", "101", "+52 55 8800 3000", "Soporte"),
        extensionJson("e3", "Carla Ruiz", "205", "+52 (33) 4455-6677"),
        extensionJson("e4", "Dora Gil", "1200", "+52 81 7000 1111")};
}

const QString kNotRegistered = QStringLiteral(
    "Tu extensión no está registrada en el PBX. Espera a que el indicador de conexión esté en verde e inténtalo de "
    "nuevo.");

} // namespace

class TestDialerCenter : public QObject
{
    Q_OBJECT

    test::DialerFixture m_fx;
    std::unique_ptr<DialerCenter> m_view;

    // Call it at most once per test and after any change of m_fx.engine: makeContainer() disposes
    // the previous container and captures the engine pointer of that moment. The container comes
    // first because the widget is built without being handed one.
    DialerCenter &view()
    {
        m_fx.makeContainer();
        m_view = std::make_unique<DialerCenter>();
        m_view->resize(380, 640);
        m_view->show();
        return *m_view;
    }

    // The view asks for the directory when it opens; matching waits for it.
    bool directoryLoaded() const
    {
        // Keeps the event loop turning for up to 20 seconds and returns false on a timeout, so
        // callers wrap it in QVERIFY.
        return QTest::qWaitFor([this] { return m_fx.container->read(contactsProvider).hasValue(); }, 20000);
    }

    // The number being edited, read from the shared cell; the engine's own dialled list holds the
    // targets of calls made.
    QString dialled() const { return m_fx.container->read(dialedProvider); }

    // Empty both when no snack bar exists and when its text is empty. It looks below m_view, which
    // must exist.
    QString snackText() const
    {
        const auto *bar = m_view->findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }

    // Delivers a single press without a release, and synchronously, so the result can be compared
    // on the next line. Unlike QTest::keyClick it can mark the press as an auto-repeat.
    static void pressKey(QWidget *target, Qt::Key key, const QString &text, bool autoRepeat = false,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(target, &press);
    }

private Q_SLOTS:
    void initTestCase() { registerAppFonts(); }
    void init() { QVERIFY(m_fx.start(directory())); }
    void cleanup()
    {
        // The view goes before stop(), which disposes the container the view was working with.
        m_view.reset();
        m_fx.stop();
    }

    void keysChangeTheNumberOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits, star, hash and plus") << QStringLiteral("+12*3#") << QStringLiteral("+12*3#");
        QTest::newRow("letters are dropped") << QStringLiteral("5a5b-5") << QStringLiteral("555");
        // The backspace character stands for the Backspace key: 123 becomes 12, and the 4 then
        // gives 124.
        QTest::newRow("backspace removes the last character") << QStringLiteral("123\b4") << QStringLiteral("124");
        QTest::newRow("backspace on an empty number changes nothing") << QStringLiteral("\b\b7")
                                                                       << QStringLiteral("7");
    }
    void keysChangeTheNumberOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        DialerCenter &v = view();
        QTRY_VERIFY(v.numberField()->hasFocus());
        for (const QChar c : typed) {
            if (c == QLatin1Char('\b')) {
                QTest::keyClick(v.numberField(), Qt::Key_Backspace);
            } else {
                QTest::keyClicks(v.numberField(), QString(c));
            }
        }
        // Cell and field are both compared with the exact text, so a key handled twice, for
        // example by the field and again by the pad, fails here even if the two agree.
        QCOMPARE(dialled(), expected);
        QCOMPARE(v.numberField()->text(), expected);
    }

    void numericKeypadAndKeyRepeat()
    {
        DialerCenter &v = view();
        // One keypad 4, then a 7 pressed once and repeated twice, gives 4777.
        pressKey(v.numberField(), Qt::Key_4, QStringLiteral("4"), false, Qt::KeypadModifier);
        // Holding a key delivers one press per repeat.
        pressKey(v.numberField(), Qt::Key_7, QStringLiteral("7"));
        pressKey(v.numberField(), Qt::Key_7, QStringLiteral("7"), true);
        pressKey(v.numberField(), Qt::Key_7, QStringLiteral("7"), true);
        QCOMPARE(dialled(), QStringLiteral("4777"));
        // The pad itself, not only the field, takes keys.
        pressKey(&v, Qt::Key_8, QStringLiteral("8"));
        // The 8 makes 47778, and two backspaces leave 477.
        pressKey(&v, Qt::Key_Backspace, QString());
        pressKey(&v, Qt::Key_Backspace, QString());
        QCOMPARE(dialled(), QStringLiteral("477"));
        QCOMPARE(v.numberField()->text(), QStringLiteral("477"));
    }

    void padKeysAppendTheirDigit()
    {
        DialerCenter &v = view();
        QTRY_VERIFY(v.numberField()->hasFocus());
        for (const char *digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"}) {
            QAbstractButton *key = v.padKey(QString::fromLatin1(digit));
            // The digit is passed as the message, so a failure names the key that was not found.
            QVERIFY2(key, digit);
            QTest::mouseClick(key, Qt::LeftButton);
        }
        // The "0" key carries "+" only as a label.
        QCOMPARE(dialled(), QStringLiteral("123456789*0#"));
        QCOMPARE(v.numberField()->text(), dialled());
        // The keyboard keeps typing into the field after a click on a key.
        QVERIFY(v.numberField()->hasFocus());
        QTest::mouseClick(v.backspaceButton(), Qt::LeftButton);
        QCOMPARE(dialled(), QStringLiteral("123456789*0"));
    }

    void pastedTextKeepsOnlyWhatCanBeDialled()
    {
        DialerCenter &v = view();
        QTest::keyClicks(v.numberField(), QStringLiteral("9"));
        QGuiApplication::clipboard()->setText(QStringLiteral("+52 (55) 1234-5678 ext. *2#"));
        // The paste lands after the typed 9. Spaces, brackets, the hyphen and "ext." are dropped,
        // while the plus stays even though it is no longer first.
        QTest::keyClick(v.numberField(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(v.numberField()->text(), QStringLiteral("9+525512345678*2#"));
        QCOMPARE(dialled(), QStringLiteral("9+525512345678*2#"));
    }

    void numberFollowsTheCellAndSurvivesTheView()
    {
        DialerCenter &v = view();
        m_fx.container->set(dialedProvider, QStringLiteral("5550"));
        QTRY_COMPARE(v.numberField()->text(), QStringLiteral("5550"));
        // The cursor sits after the fourth character, so the next typed digit is appended.
        QCOMPARE(v.numberField()->cursorPosition(), 4);
        QTRY_VERIFY(v.backspaceButton()->isVisible());
        QVERIFY(v.callButton()->isEnabled());
        // The second view is built by hand because view() would replace the container, and the
        // number under test lives in that container. It must show 5550 as soon as it is
        // constructed, hence no waiting.
        m_view.reset();
        m_view = std::make_unique<DialerCenter>();
        m_view->show();
        QCOMPARE(m_view->numberField()->text(), QStringLiteral("5550"));
    }

    void callAndBackspaceFollowTheNumber()
    {
        DialerCenter &v = view();
        QVERIFY(!v.callButton()->isEnabled());
        QVERIFY(!v.backspaceButton()->isVisible());
        QTest::keyClicks(v.numberField(), QStringLiteral("3"));
        QTRY_VERIFY(v.callButton()->isEnabled());
        // Checked without waiting: once the call button has changed, the backspace button must
        // have changed with it.
        QVERIFY(v.backspaceButton()->isVisible());
        QTest::keyClick(v.numberField(), Qt::Key_Backspace);
        QTRY_VERIFY(!v.callButton()->isEnabled());
        QVERIFY(!v.backspaceButton()->isVisible());
    }

    void matchLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Three extensions start with 1, yet a single character is too short to show a match.
        QTest::newRow("one character shows nothing") << QStringLiteral("1") << QString();
        QTest::newRow("two characters without a contact") << QStringLiteral("98") << QStringLiteral("Sin coincidencia");
        // Ana's 1010 and Bruno's 101 both start with 10; the one listed first is shown.
        QTest::newRow("the start of an extension") << QStringLiteral("10") << QStringLiteral("Ana Pérez · Ventas");
        // The search ignores the punctuation in "+52 (33) 4455-6677". Carla has no branch, so the
        // generic word takes its place.
        QTest::newRow("digits inside a caller-id number") << QStringLiteral("4455")
                                                          << QStringLiteral("Carla Ruiz · Extensión");
        QTest::newRow("a complete extension wins over a longer one listed first")
            << QStringLiteral("101") << QStringLiteral("Bruno Díaz · Soporte");
    }
    void matchLine()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        DialerCenter &v = view();
        QVERIFY(directoryLoaded());
        QTest::keyClicks(v.numberField(), typed);
        // Compares the full text because the label may shorten what it paints to fit the width.
        QTRY_COMPARE(v.matchLine()->fullText(), expected);
    }

    void callDialsThroughTheController_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("target");
        // The space is dropped while typing, so the target is the cleaned number.
        QTest::newRow("a number reaching no contact, as typed") << QStringLiteral("+34 911") << false
                                                                << QStringLiteral("+34911");
        QTest::newRow("the call button") << QStringLiteral("9988") << true << QStringLiteral("9988");
        // Only Dora's 1200 starts with 12. Her caller-id number is dialled exactly as the
        // directory writes it, spaces included.
        QTest::newRow("the start of an extension dials the contact's number")
            << QStringLiteral("12") << false << QStringLiteral("+52 81 7000 1111");
        // Ana is the first match and has no caller-id number, so her full extension is dialled
        // instead of the two typed digits.
        QTest::newRow("the first of two matches") << QStringLiteral("10") << true << QStringLiteral("1010");
        QTest::newRow("a complete extension dials that contact, not a longer one")
            << QStringLiteral("101") << false << QStringLiteral("+52 55 8800 3000");
    }
    void callDialsThroughTheController()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byButton);
        QFETCH(QString, target);
        DialerCenter &v = view();
        QVERIFY(directoryLoaded());
        QTest::keyClicks(v.numberField(), typed);
        if (byButton) {
            // A disabled button ignores clicks, so the test waits until the typed number has
            // enabled it.
            QTRY_VERIFY(v.callButton()->isEnabled());
            QTest::mouseClick(v.callButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(v.numberField(), Qt::Key_Return);
        }
        // The whole list is compared, so a second target already recorded would fail too.
        QTRY_COMPARE(m_fx.engine->dialled, QStringList {target});
        // A call keeps the number; the agent clears it.
        QCOMPARE(v.numberField()->text(), dialled());
        QVERIFY(!dialled().isEmpty());
    }

    void emptyNumberRedialsTheLastTarget()
    {
        DialerCenter &v = view();
        // Nothing has been called yet, so there is no target to repeat. Processing events gives a
        // stray dial the chance to show up before the check.
        QTest::keyClick(v.numberField(), Qt::Key_Enter);
        QCoreApplication::processEvents();
        QVERIFY(m_fx.engine->dialled.isEmpty());
        QTest::keyClicks(v.numberField(), QStringLiteral("777"));
        QTest::keyClick(v.numberField(), Qt::Key_Enter);
        QTRY_COMPARE(m_fx.engine->dialled.size(), 1);
        // Three backspaces empty 777; the next Enter must then repeat the earlier target, leaving
        // two entries in the list.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(v.numberField(), Qt::Key_Backspace);
        }
        QTRY_VERIFY(!v.callButton()->isEnabled());
        QTest::keyClick(v.numberField(), Qt::Key_Enter);
        QTRY_COMPARE(m_fx.engine->dialled, (QStringList {"777", "777"}));
        QVERIFY(snackText().isEmpty());
    }

    void emptyNumberWithoutEarlierCallDoesNothing()
    {
        DialerCenter &v = view();
        QTest::keyClick(v.numberField(), Qt::Key_Return);
        // With an empty number the call button is disabled, so this click must have no effect
        // either.
        QTest::mouseClick(v.callButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(m_fx.engine->dialled.isEmpty());
        QVERIFY(snackText().isEmpty());
    }

    void dialFailureShowsTheReason_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unregistered extension")
            << QStringLiteral("not_registered") << QStringLiteral("es")
            << QStringLiteral("No se pudo iniciar la llamada: ") + kNotRegistered;
        QTest::newRow("engine not started")
            << QStringLiteral("engine_not_ready") << QStringLiteral("es")
            << QStringLiteral(
                   "No se pudo iniciar la llamada: El teléfono no arrancó. Cierra y vuelve a abrir la aplicación.");
        QTest::newRow("not dialable, in English")
            << QStringLiteral("invalid_number") << QStringLiteral("en")
            << QStringLiteral("Couldn't start the call: That destination is not a dialable number.");
        QTest::newRow("call rejected")
            << QStringLiteral("call_rejected") << QStringLiteral("es")
            << QStringLiteral("No se pudo iniciar la llamada: No se pudo crear la llamada. Revisa que tu extensión "
                              "esté registrada (indicador de conexión).");
    }
    void dialFailureShowsTheReason()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // stop() puts the locale back to Spanish, so the English row does not affect later tests.
        AppLocalizations::setLocale(QLocale(locale));
        // The engine records the target and then rethrows this; the failure's code selects the
        // sentence after the common prefix.
        m_fx.engine->refusal = std::make_exception_ptr(AppFailure(FailureKind::unknown, code));
        DialerCenter &v = view();
        QTest::keyClicks(v.numberField(), QStringLiteral("5551"));
        QTest::keyClick(v.numberField(), Qt::Key_Return);
        QTRY_COMPARE(snackText(), expected);
    }

    void otherDialErrorsShowTheirText()
    {
        const auto error = std::make_exception_ptr(std::runtime_error("sin audio"));
        m_fx.engine->refusal = error;
        DialerCenter &v = view();
        QTest::keyClicks(v.numberField(), QStringLiteral("5551"));
        QTest::keyClick(v.numberField(), Qt::Key_Return);
        QTRY_VERIFY(!snackText().isEmpty());
        // The expected text comes from the same function that words dial errors, so the check for
        // "sin audio" below separately proves that the exception's own message reaches the user.
        QCOMPARE(snackText(),
            QStringLiteral("No se pudo iniciar la llamada: ") + dialErrorText(AppLocalizations::current(), error));
        QVERIFY(snackText().contains(QStringLiteral("sin audio")));
    }

    void failureAfterTheViewClosedShowsNothing()
    {
        Gate gate;
        auto engine = std::make_shared<GatedEngine>(&gate);
        // Swapped in before makeContainer(), which hands the current engine to the container.
        m_fx.engine = engine;
        m_fx.makeContainer();
        // A separate parent outlives the pad, leaving a place to search for a snack bar after the
        // pad is gone. It also deletes the pad if a check ends the test early.
        QWidget host;
        host.resize(400, 700);
        auto *pad = new DialerCenter(&host);
        host.show();
        QTest::keyClicks(pad->numberField(), QStringLiteral("5551"));
        QTest::keyClick(pad->numberField(), Qt::Key_Return);
        QTRY_COMPARE(engine->dialled.size(), 1);
        // The dial is still suspended here. Opening the gate afterwards makes it fail with its
        // view already destroyed, and processing events lets that failure run its course.
        delete pad;
        Q_EMIT gate.opened();
        QCoreApplication::processEvents();
        QVERIFY(host.findChildren<SnackBar *>().isEmpty());
    }

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        // Applied before the view is built, so the widget is created under the theme being
        // pictured.
        AppTheme::apply(mode);
        DialerCenter &v = view();
        QVERIFY(directoryLoaded());
        QTest::keyClicks(v.numberField(), QStringLiteral("12"));
        QTRY_VERIFY(!v.matchLine()->fullText().isEmpty());
        const QString name = mode == AppBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString path = test::snapshot(&v, QStringLiteral("dialer/center-") + name, QSize(380, 640));
        // Light is restored before the last check, because a failing QVERIFY returns at once and
        // would leave the dark theme on for later tests.
        AppTheme::apply(AppBrightness::light);
        QVERIFY(!path.isEmpty());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestDialerCenter)
#include "tst_dialer_center.moc"
