/*
 * Checks that a key leads to the same palette colour each time, and that an avatar's sizes and
 * status dot come out as drawn. The colour tests compare fixed values or repeat the hash by hand;
 * the drawing test reads pixels from grabbed images.
 */
#include <QTest>

#include "core/theme/app_colors.h"
#include "shared/avatar.h"

using namespace tervanis;

class TestAvatar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixed values: the colour of a name must not change between runs, builds or machines.
    void paletteHashIsStable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint32>("colour");
        // With the hash written out below, the empty key gives 0, "a" gives 97 and "abc" gives
        // 96354; modulo 8 these pick entries 0, 1 and 2.
        QTest::newRow("empty") << "" << 0xFF0A6B72u;
        QTest::newRow("a") << "a" << 0xFF10A76Du;
        QTest::newRow("abc") << "abc" << 0xFF0F8F6Bu;
        // Long enough for the hash to wrap at 31 bits many times.
        QTest::newRow("long name") << "María José Hernández de la Fuente" << AvatarPalette::colors().at([] {
            quint64 h = 0;
            for (const QChar c : QStringLiteral("María José Hernández de la Fuente")) {
                h = (h * 31 + c.unicode()) % (quint64(1) << 31);
            }
            return int(h % 8);
        }());
        // 0xD83D * 31 + 0xDE00 is 1772899, which modulo 8 is entry 3. Hashing the single code
        // point 0x1F600 would give entry 0.
        QTest::newRow("emoji counts two code units")
            << "😀" << AvatarPalette::colors().at(int(((quint64(0xD83D) * 31 + 0xDE00) % (quint64(1) << 31)) % 8));
    }

    void paletteHashIsStable()
    {
        QFETCH(QString, key);
        QFETCH(quint32, colour);
        QCOMPARE(AvatarPalette::colorFor(key), colour);
    }

    void sizesAndDot()
    {
        Avatar avatar(QStringLiteral("AB"), 0xFF7C4DBF, 40);
        // 40 * 0.34 = 13.6, for the text and the dot alike.
        QCOMPARE(avatar.textPixelSize(), 13.6);
        QCOMPARE(avatar.dotDiameter(), 13.6);
        QVERIFY(!avatar.hasDot());
        // Reaches 1 beyond the circle on the right and at the bottom.
        QCOMPARE(avatar.size(), QSize(41, 41));

        QImage bare = avatar.grab().toImage();
        avatar.setStatus(QStringLiteral("available"));
        QVERIFY(avatar.hasDot());
        QImage dotted = avatar.grab().toImage();
        // The dot's radius is 6.8, rounded to 7, measured back from the bottom right corner of the
        // 41 pixel square.
        const QPoint dotCentre(41 - 7, 41 - 7);
        QCOMPARE(dotted.pixelColor(dotCentre).rgba(), 0xFF10A76Du);
        QVERIFY(bare.pixelColor(dotCentre) != dotted.pixelColor(dotCentre));
        // This point is inside the circle but above the initials, so it must still show the plain
        // fill.
        QCOMPARE(dotted.pixelColor(20, 6).rgba(), 0xFF7C4DBFu);
    }
};

QTEST_MAIN(TestAvatar)
#include "tst_avatar.moc"
