/*
 * Tests reordering speed dials with the mouse, first on a bare list and model, then through the
 * whole dialer pane down to the database file. The list turns a drop into a source row and an
 * insertion slot, the model offers that pair to its mover, and the rows change places when the
 * mover returns true. Slots are counted before the dragged row is taken out, so moving the first
 * row behind the second is 0 to 2. The program has its own main() because the drags depend on the
 * platform plugin.
 */
#include <QTest>

#include "dialer_fixture.h"

#include "data/local/speed_dial_store.h"
#include "features/dialer/dialer_detail.h"
#include "features/dialer/speed_dial_list.h"
#include "features/dialer/speed_dials_controller.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QTimer>

#include <stdexcept>

using namespace tervanis;

namespace {

// Drags a row by its handle and drops it at a point of the list. QDrag runs an event loop of its own, so the
// rest of the gesture is queued just before the move that starts the drag.
void dragRow(SpeedDialListView *list, int row, QPoint drop)
{
    QWidget *viewport = list->viewport();
    const QPoint start = list->handleCentre(row);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // One pixel is less than the drag distance, so this move does not start the drag yet.
    QTest::mouseMove(viewport, start + QPoint(0, 1));
    // With the viewport as context, the queued steps are dropped if it is destroyed first. The
    // drop point is captured by value.
    QTimer::singleShot(0, viewport, [viewport, drop] {
        QTest::mouseMove(viewport, drop + QPoint(0, -1));
        QTest::mouseMove(viewport, drop);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, drop);
    });
    // Goes just past the threshold: with a drag distance of 10 the pointer moves 14 pixels. The
    // drag begins inside this call, which returns after the queued release has ended it.
    QTest::mouseMove(viewport, start + QPoint(0, QApplication::startDragDistance() + 4));
}

// A point in the upper or lower half of a row: a drop there lands before or after it.
QPoint dropPoint(SpeedDialListView *list, int row, bool after)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // Four pixels in from the edge keeps the point on this row and clear of its neighbour. A row
    // from 60 to 119 gives 64 for before and 115 for after.
    return {rect.center().x(), after ? rect.bottom() - 4 : rect.top() + 4};
}

QStringList titles(const SpeedDialListModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        out.append(model->index(row, 0).data().toString());
    }
    return out;
}

QList<SpeedDialRow> rowsOf(const QStringList &labels)
{
    QList<SpeedDialRow> rows;
    for (const QString &label : labels) {
        // The ids run 1, 2, 3 because the size is read before the row is added. Without a contact
        // the title is the label itself, which titles() then compares.
        rows.append(SpeedDialRow {SpeedDial {rows.size() + 1, label, QStringLiteral("1"), {}}, std::nullopt});
    }
    return rows;
}

bool show(SpeedDialListView &list, SpeedDialListModel &model)
{
    list.setModel(&model);
    // A view does not take ownership of its delegate, so the list is made its parent. The model
    // stays with the caller, who declares it before the list so that it outlives it.
    list.setItemDelegate(new SpeedDialTileDelegate(&list));
    list.resize(400, 300);
    list.show();
    // Callers need the list laid out, since the handle and drop points are computed from the row
    // rectangles.
    return QTest::qWaitForWindowExposed(&list);
}

} // namespace

// Drags run through Qt's own drag and drop, driven by the mouse events the test sends.
class TestSpeedDialDrag : public QObject
{
    Q_OBJECT

    test::DialerFixture m_fx;

private Q_SLOTS:
    // Runs after the tests that did not start the fixture too, so stop() has to cope with that.
    void cleanup() { m_fx.stop(); }

    void listReportsTheDragAsFromAndTo_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<QStringList>("order");
        // The lower half of B is slot 2, so the mover gets 0 and 2. With A taken out, that slot
        // lies between B and C.
        QTest::newRow("A onto the slot after B") << 0 << 1 << true << QList<int> {0, 2} << QStringList {"B", "A", "C"};
        QTest::newRow("C to the top") << 2 << 0 << false << QList<int> {2, 0} << QStringList {"C", "A", "B"};
        QTest::newRow("A to the end") << 0 << 2 << true << QList<int> {0, 3} << QStringList {"B", "C", "A"};
        // The upper half of C is also slot 2, directly behind B, so nothing would change and the
        // mover is not called.
        QTest::newRow("B just below itself") << 1 << 2 << false << QList<int> {} << QStringList {"A", "B", "C"};
    }
    void listReportsTheDragAsFromAndTo()
    {
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(bool, after);
        QFETCH(QList<int>, reported);
        QFETCH(QStringList, order);
        SpeedDialListModel model;
        // Attached before the rows are set, so it checks the model's signals during the reset as
        // well as during the move and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf({"A", "B", "C"}));
        QList<int> moves;
        model.setMover([&moves](int a, int b) {
            // The pairs are stored flat: a single call leaves two numbers, so the comparison at
            // the end also catches a second call.
            moves << a << b;
            return true;
        });
        SpeedDialListView list;
        QVERIFY(show(list, model));
        dragRow(&list, from, dropPoint(&list, target, after));
        QTRY_COMPARE(titles(&model), order);
        QCOMPARE(moves, reported);
    }

    void onlyTheHandleStartsADrag()
    {
        SpeedDialListModel model;
        model.setRows(rowsOf({"A", "B", "C"}));
        int asked = 0;
        model.setMover([&asked](int, int) {
            ++asked;
            return true;
        });
        SpeedDialListView list;
        QVERIFY(show(list, model));
        QWidget *viewport = list.viewport();
        const QRect first = list.visualRect(model.index(0, 0));
        const QPoint title(first.center().x(), first.center().y());
        // No drag is expected, so there is no nested event loop and the gesture can be sent
        // straight through.
        QTest::mousePress(viewport, Qt::LeftButton, {}, title);
        QTest::mouseMove(viewport, title + QPoint(0, 20));
        QTest::mouseMove(viewport, dropPoint(&list, 2, true));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, dropPoint(&list, 2, true));
        QCOMPARE(asked, 0);
        QCOMPARE(titles(&model), (QStringList {"A", "B", "C"}));
    }

    void refusedMoveKeepsTheOrder()
    {
        SpeedDialListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf({"A", "B"}));
        model.setMover([](int, int) { return false; });
        // Slot 2 is behind the last of two rows, so this is a valid move that fails solely because
        // the mover refuses.
        QVERIFY(!model.moveRow({}, 0, {}, 2));
        QCOMPARE(titles(&model), (QStringList {"A", "B"}));
        // Out of range or onto itself: the mover is not asked.
        model.setMover([](int, int) -> bool { throw std::logic_error("asked"); });
        // With two rows there is no row 5, and slot 1 is directly behind row 0. If either call
        // reached the mover, the exception would fail the test.
        QVERIFY(!model.moveRow({}, 5, {}, 0));
        QVERIFY(!model.moveRow({}, 0, {}, 1));
    }

    void dragReordersTheStoredSpeedDials_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("A onto the slot after B") << 0 << 1 << true << QStringList {"B", "A", "C"};
        QTest::newRow("C to the top") << 2 << 0 << false << QStringList {"C", "A", "B"};
    }
    void dragReordersTheStoredSpeedDials()
    {
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(bool, after);
        QFETCH(QStringList, order);
        // With an empty directory no entry is linked, so the tiles show the labels they were added
        // with.
        QVERIFY(m_fx.start({}));
        m_fx.makeContainer();
        auto &speedDials = m_fx.container->notifier(speedDialsProvider);
        for (const char *label : {"A", "B", "C"}) {
            speedDials.add(QString::fromLatin1(label), QStringLiteral("5550") + QString::fromLatin1(label));
        }
        DialerDetail view;
        view.resize(560, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SpeedDialListView *list = view.speedDialList();
        // The drag needs rectangles for three rows, so the rows must have arrived and the list
        // must be showing.
        QTRY_COMPARE(view.speedDialModel()->rowCount(), 3);
        QTRY_VERIFY(list->isVisible());
        dragRow(list, from, dropPoint(list, target, after));
        QTRY_COMPARE(titles(view.speedDialModel()), order);

        // The new order is in the database file.
        const QString path = QDir(CrashReporter::supportDir()).filePath(QStringLiteral("tervanis.db"));
        // Reads through a second connection, so the order found is one the controller has
        // committed.
        const std::unique_ptr<AppDatabase> database = AppDatabase::open(path);
        QStringList stored;
        for (const SpeedDial &dial : SpeedDialStore(database->handle()).list(QStringLiteral("u-1"))) {
            stored.append(dial.label);
        }
        QCOMPARE(stored, order);
    }
};

int main(int argc, char *argv[])
{
    // The offscreen platform's drag ends at once; the minimal one runs Qt's in-process drag and drop.
    qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    // The platform plugin is chosen while the application object is constructed, so the variable
    // has to be set before this line.
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestSpeedDialDrag test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_speed_dial_drag.moc"
