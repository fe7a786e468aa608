/*
 * Checks snapshot() by loading the saved PNG back from disk and comparing its size and single
 * pixels, for a laid-out window and for a lone child widget. Names that would end up outside the
 * screens folder must give an empty path.
 */
#include <QTest>

#include <QLabel>
#include <QVBoxLayout>

#include "support/widget_snapshot.h"

using tervanis::test::snapshot;
using tervanis::test::snapshotDir;

class TestWidgetSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesHaveTheAskedSizeAndContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain name") << "snapshot_check" << QSize(320, 200);
        QTest::newRow("in a sub-folder") << "checks/dark-es" << QSize(480, 360);
    }

    // A laid-out window with a coloured child: the picture must show the child where the layout put it, which
    // fails when the picture is taken before the pending layout ran.
    void picturesHaveTheAskedSizeAndContent()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);

        QWidget window;
        window.setStyleSheet(QStringLiteral("background: white;"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *band = new QLabel(QStringLiteral("Hola"));
        band->setStyleSheet(QStringLiteral("background: rgb(0, 95, 255); color: white;"));
        layout->addWidget(band);

        const QString path = snapshot(&window, name, size);
        QVERIFY(!path.isEmpty());
        QCOMPARE(path, snapshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
        QVERIFY(QFileInfo(path).size() > 0);

        const QImage image(path);
        QCOMPARE(image.size(), size);
        // At 320x200 this samples (160, 198), near the bottom edge and clear of the vertically
        // centred text. It is blue only if the layout stretched the label over the whole window,
        // which also needs the zero margins.
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() - 2), QColor(0, 95, 255));
    }

    void childWidgetAlone()
    {
        QWidget window;
        auto *child = new QLabel(QStringLiteral("Adiós"), &window);
        child->setStyleSheet(QStringLiteral("background: rgb(229, 72, 79);"));
        // The child is not a window, so snapshot() resizes and grabs it without showing it or its
        // parent.
        const QString path = snapshot(child, QStringLiteral("snapshot_child"), QSize(120, 40));
        QCOMPARE(QImage(path).size(), QSize(120, 40));
        QCOMPARE(QImage(path).pixelColor(5, 5), QColor(229, 72, 79));
    }

    void namesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../outside";
        // Starts inside a sub-folder but climbs out once the path is cleaned, so a check for a
        // leading ".." would miss it.
        QTest::newRow("nested parent") << "a/../../outside";
        QTest::newRow("absolute") << "/tmp/outside";
        QTest::newRow("empty") << "";
    }

    void namesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QWidget window;
        // An empty name returns before the warning is logged, and QTest fails a test whose
        // expected message never arrives.
        if (!name.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("leaves the screens folder"));
        }
        QVERIFY(snapshot(&window, name, QSize(10, 10)).isEmpty());
    }
};

QTEST_MAIN(TestWidgetSnapshot)
#include "tst_widget_snapshot.moc"
