/*
 * Pins the widths at which the window class changes and the signals sent when it does. Each lower
 * bound belongs to the wider class: 600 is medium, 1024 expanded and 1600 large, while 599.9 is
 * still compact.
 */
#include <QTest>
#include <QSignalSpy>

#include "core/layout/window_size.h"

using namespace tervanis;

class TestWindowSize : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundaries_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<WindowSize>("size");
        QTest::newRow("0") << 0.0 << WindowSize::compact;
        QTest::newRow("599.9") << 599.9 << WindowSize::compact;
        QTest::newRow("600") << 600.0 << WindowSize::medium;
        QTest::newRow("1023.9") << 1023.9 << WindowSize::medium;
        QTest::newRow("1024") << 1024.0 << WindowSize::expanded;
        QTest::newRow("1599.9") << 1599.9 << WindowSize::expanded;
        QTest::newRow("1600") << 1600.0 << WindowSize::large;
        QTest::newRow("3840") << 3840.0 << WindowSize::large;
    }

    void boundaries()
    {
        QFETCH(qreal, width);
        QFETCH(WindowSize, size);
        QCOMPARE(windowSizeFor(width), size);
    }

    // Dependents rebuild only when the class changes, not on every pixel of a resize.
    void scopeNotifiesOnlyOnClassChange()
    {
        WindowSizeScope scope;
        QSignalSpy changed(&scope, &WindowSizeScope::changed);
        scope.updateWidth(500);
        scope.updateWidth(550);
        scope.updateWidth(599.9);
        scope.updateWidth(800);
        scope.updateWidth(1000);
        scope.updateWidth(1700);
        // The first width signals too: 500 gives compact, 800 medium and 1700 large, which makes
        // three. The other widths stay within their class, and the jump from 1000 to 1700 sends
        // nothing for the skipped expanded class.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(1).at(0).value<WindowSize>(), WindowSize::medium);
        QCOMPARE(scope.size(), WindowSize::large);
    }
};

QTEST_GUILESS_MAIN(TestWindowSize)
#include "tst_window_size.moc"
