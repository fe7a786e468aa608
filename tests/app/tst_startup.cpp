#include <QTest>
#include <QProcessEnvironment>

#include <QProcess>
#include <QTemporaryDir>

#include "support/test_paths.h"

// The real binary, headless: it must come up, paint its first window and quit cleanly, with nothing stored
// (no preferences, no session, no secure-store service on a bus) and nothing recorded as a start-up failure.
class TestStartup : public QObject
{
    Q_OBJECT

    static QString binary() { return tervanis::testsupport::testBinaryPath(QStringLiteral("../src/tervanis")); }

private slots:
    void startsHeadlessShowsFirstWindowAndQuits()
    {
        QVERIFY2(QFile::exists(binary()), qPrintable(binary()));
        QTemporaryDir home;
        QVERIFY(home.isValid());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("APPDATA", home.path());
        env.remove("USERPROFILE");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus");

        QProcess app;
        app.setProcessEnvironment(env);
        app.start(binary(), {QStringLiteral("--quit-after-first-frame")});
        QVERIFY(app.waitForStarted());
        QVERIFY2(app.waitForFinished(60000), "the application did not quit after its first frame");

        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() == 0, qPrintable(QString::fromUtf8(app.readAllStandardError())));
        QVERIFY2(QRegularExpression(QStringLiteral("first-frame rss-kb=\\d+")).match(out).hasMatch(),
                 qPrintable(out));

        QFile log(home.path() + "/tervanis_softphone/crash.log");
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray text = log.readAll();
            QVERIFY2(!text.contains("(zone)") && !text.contains("(qt)") && !text.contains("(platform)"),
                     text.constData());
        }
    }

    // What the first screen never uses is opened on first use, not linked: the loader maps every linked library
    // (and what it links) before the first line of the program runs.
    void linksNothingTheFirstScreenDoesNotUse_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("sound playback") << QStringLiteral("libQt6Multimedia.so");
        QTest::newRow("sound server client") << QStringLiteral("libpulse.so");
        QTest::newRow("routed sound player") << QStringLiteral("libmpv.so");
        QTest::newRow("call and meeting media") << QStringLiteral("libgstreamer-1.0.so");
    }
    void linksNothingTheFirstScreenDoesNotUse()
    {
        QFETCH(QString, library);
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {binary()});
        QVERIFY(ldd.waitForFinished(30000));
        const QString linked = QString::fromUtf8(ldd.readAllStandardOutput());
        QVERIFY2(linked.contains(QStringLiteral("libQt6Widgets.so")), qPrintable(linked));
        QVERIFY2(!linked.contains(library), qPrintable(linked));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
