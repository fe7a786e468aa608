#include <QTest>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/dtmf_pad.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace tervanis;

// The in-call keypad typed on from the keyboard: every key of the pad, "*" and "#" included, as the keyboard
// produces it (with the modifiers a US layout needs, or from the number pad), sends its tone as its button does.
class TestDtmfPad : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;

    DtmfPad *openPad()
    {
        m_fx.window->show();
        QApplication::setActiveWindow(m_fx.window.get());
        [](kit::ProviderContainer *c, QWidget *w) -> QCoro::Task<> { co_await DtmfPad::show(c, w); }(
                                                      m_fx.container.get(), m_fx.window.get());
        return DtmfPad::openIn(m_fx.window.get());
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppBrightness::light); }
    void init() { AppLocalizations::setLocale(QLocale(QStringLiteral("es"))); }
    void cleanup() { m_fx.stop(); }

    void everyKeyFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        for (int digit = 0; digit <= 9; ++digit) {
            QTest::addRow("%d", digit) << int(Qt::Key_0 + digit) << int(Qt::NoModifier) << QString::number(digit);
        }
        QTest::newRow("# as Shift+3") << int(Qt::Key_NumberSign) << int(Qt::ShiftModifier) << "#";
        QTest::newRow("* as Shift+8") << int(Qt::Key_Asterisk) << int(Qt::ShiftModifier) << "*";
        QTest::newRow("# from a layout with a key of its own") << int(Qt::Key_NumberSign) << int(Qt::NoModifier) << "#";
        QTest::newRow("7 on the number pad") << int(Qt::Key_7) << int(Qt::KeypadModifier) << "7";
        QTest::newRow("* on the number pad") << int(Qt::Key_Asterisk) << int(Qt::KeypadModifier) << "*";
    }
    void everyKeyFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        m_fx.makeContainer();
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QTRY_VERIFY(m_fx.current().has_value());
        DtmfPad *pad = openPad();
        QVERIFY(pad);
        // The keys go where the keyboard's focus is.
        QTRY_VERIFY(QApplication::focusWidget());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pad->typedLabel()->text(), typed);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {QStringLiteral("dtmf L1 ") + typed});
    }

    // Typed after a click on a key (the button then has the focus), mixed with clicks, letters ignored.
    void keyboardAndButtonsTogether()
    {
        m_fx.makeContainer();
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QTRY_VERIFY(m_fx.current().has_value());
        DtmfPad *pad = openPad();
        QVERIFY(pad);
        QTest::mouseClick(pad->key(u'1'), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_NumberSign, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_NumberSign, Qt::ShiftModifier);
        QTest::mouseClick(pad->key(u'*'), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
        QCOMPARE(pad->typed(), QStringLiteral("1##*2"));
        QTRY_COMPARE(
            m_fx.engine->operations, (QStringList {"dtmf L1 1", "dtmf L1 #", "dtmf L1 #", "dtmf L1 *", "dtmf L1 2"}));

        // A key held down repeats on the keyboard, but sends its tone once.
        for (int press = 0; press < 5; ++press) {
            QKeyEvent held(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), press > 0);
            QApplication::sendEvent(QApplication::focusWidget(), &held);
        }
        QKeyEvent released(QEvent::KeyRelease, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(QApplication::focusWidget(), &released);
        QCOMPARE(pad->typed(), QStringLiteral("1##*25"));
        QTRY_COMPARE(m_fx.engine->operations.size(), 6);
        QTest::qWait(100);
        QCOMPARE(m_fx.engine->operations.last(), QStringLiteral("dtmf L1 5"));
        QCOMPARE(m_fx.engine->operations.size(), 6);

        // Escape still closes the pad.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!DtmfPad::openIn(m_fx.window.get()));
    }
};

QTEST_MAIN(TestDtmfPad)
#include "tst_dtmf_pad.moc"
