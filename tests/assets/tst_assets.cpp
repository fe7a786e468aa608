/*
 * Opens each listed resource path and checks that its content is usable, not merely that it
 * exists. Each slot is paired with a `_data` slot that fills a table, and Qt Test runs the slot
 * once per row. Images must decode, reach a minimum size and have an alpha channel. Sounds must
 * open, be larger than 1000 bytes and begin with the expected signature.
 */
#include <QTest>

#include <QFile>
#include <QImage>

// The files the application refers to by asset path are compiled in; a missing one would only show up as a
// silent placeholder, a tray without icon or a ring that never sounds.
class TestAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imagesDecode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("minimumSize");
        QTest::newRow("logo") << ":/assets/images/logo.png" << QSize(200, 48);
        QTest::newRow("white logo") << ":/assets/images/logo-w.png" << QSize(200, 48);
        QTest::newRow("application icon") << ":/assets/icons/app_icon.png" << QSize(128, 128);
        QTest::newRow("tray icon") << ":/assets/icons/tray.ico" << QSize(16, 16);
        QTest::newRow("tray icon png") << ":/assets/icons/tray.png" << QSize(32, 32);
    }

    void imagesDecode()
    {
        QFETCH(QString, path);
        QFETCH(QSize, minimumSize);
        const QImage image(path);
        // QImage reports a missing file and an undecodable one alike, as a null image, so the path
        // is printed to tell which row failed.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY(image.width() >= minimumSize.width() && image.height() >= minimumSize.height());
        QVERIFY(image.hasAlphaChannel());
    }

    void soundsArePresent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("Clásico") << ":/assets/sounds/ringtone.wav" << QByteArray("RIFF");
        QTest::newRow("Timbre") << ":/assets/sounds/Ringtone.mp3" << QByteArray("ID3");
        QTest::newRow("Llamada larga") << ":/assets/sounds/call.mp3" << QByteArray("ID3");
        QTest::newRow("Notificación") << ":/assets/sounds/notification.mp3" << QByteArray("ID3");
        QTest::newRow("Mención") << ":/assets/sounds/mention.mp3" << QByteArray("ID3");
    }

    void soundsArePresent()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, magic);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QVERIFY(file.size() > 1000);
        // Only the leading bytes are compared: an MP3 replaced by one without an ID3 tag at its
        // start fails here even if it plays.
        QVERIFY(file.read(magic.size()) == magic);
    }
};

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
