#include <QTest>

#include "services/observability/crash_reporter.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using tervanis::CrashReporter;

class TestCrashReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_log;

    void writeBytes(const QString &path, qint64 size)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, 'x'));
    }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        qputenv("APPDATA", m_home.path().toUtf8());
        qunsetenv("USERPROFILE");
        CrashReporter::resetForTests();
        CrashReporter::setForwarder({});
        m_log = m_home.path() + QStringLiteral("/tervanis_softphone/crash.log");
    }

    void folderChoice_data()
    {
        QTest::addColumn<bool>("appData");
        QTest::addColumn<bool>("userProfile");
        QTest::addColumn<QString>("expectedRoot");
        QTest::newRow("APPDATA wins") << true << true << QStringLiteral("appdata");
        QTest::newRow("USERPROFILE when APPDATA unset") << false << true << QStringLiteral("profile");
        QTest::newRow("per-user data folder when both unset") << false << false << QStringLiteral("xdg");
    }
    void folderChoice()
    {
        QFETCH(bool, appData);
        QFETCH(bool, userProfile);
        QFETCH(QString, expectedRoot);
        const QString base = m_home.path();
        appData ? qputenv("APPDATA", (base + "/appdata").toUtf8()) : qunsetenv("APPDATA");
        userProfile ? qputenv("USERPROFILE", (base + "/profile").toUtf8()) : qunsetenv("USERPROFILE");
        qputenv("XDG_DATA_HOME", (base + "/xdg").toUtf8());
        CrashReporter::resetForTests();

        CrashReporter::logInfo(QStringLiteral("Test"), QStringLiteral("hola"));

        const QString expected = base + '/' + expectedRoot + "/tervanis_softphone/crash.log";
        QCOMPARE(CrashReporter::pathToLog(), expected);
        QVERIFY(QFile::exists(expected));
        const auto perms = QFileInfo(QFileInfo(expected).path()).permissions();
        QVERIFY(!(perms & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
        qunsetenv("XDG_DATA_HOME");
    }

    void lineFormats()
    {
        CrashReporter::logInfo(QStringLiteral("Realtime"), QStringLiteral("conectado"));
        CrashReporter::logError(QStringLiteral("SessionStore.load(parse)"), QStringLiteral("bad json"));
        CrashReporter::logError(QStringLiteral("zone"), QStringLiteral("boom"), QStringLiteral("#0 main\n#1 start"));

        QFile f(m_log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        const QString stamp = QStringLiteral(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] )");
        QVERIFY(QRegularExpression('^' + stamp + R"(\(Realtime\) conectado$)").match(lines.at(0)).hasMatch());
        // An error without a stack is two lines: header and dashes.
        QVERIFY(QRegularExpression('^' + stamp + R"(\(SessionStore\.load\(parse\)\) bad json$)")
                    .match(lines.at(1)).hasMatch());
        QCOMPARE(lines.at(2), QString(60, '-'));
        QVERIFY(lines.at(3).endsWith(QStringLiteral("(zone) boom")));
        QCOMPARE(lines.at(4), QStringLiteral("#0 main"));
        QCOMPARE(lines.at(5), QStringLiteral("#1 start"));
        QCOMPARE(lines.at(6), QString(60, '-'));
        QCOMPARE(lines.size(), 8); // trailing empty piece after the last line break
    }

    void recordedErrorsAreForwarded()
    {
        QStringList seen;
        CrashReporter::setForwarder(
            [&](const QString &error, const QString &, const QString &source) { seen << source + ':' + error; });
        CrashReporter::runGuarded([] { throw std::runtime_error("fallo"); });
        CrashReporter::logInfo(QStringLiteral("X"), QStringLiteral("info is not forwarded"));
        QCOMPARE(seen, QStringList{QStringLiteral("zone:fallo")});
        QVERIFY(CrashReporter::readRecent().contains(QStringLiteral("(zone) fallo")));
    }

    void rotation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("exactly 5 MiB stays") << CrashReporter::kRotateAboveBytes << false;
        QTest::newRow("one byte more rotates") << CrashReporter::kRotateAboveBytes + 1 << true;
    }
    void rotation()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        for (int i = 1; i < CrashReporter::kRotateCheckEvery; ++i) {
            CrashReporter::logInfo(QStringLiteral("T"), QStringLiteral("x"));
        }
        // The size is looked at on the 200th append, before that append is written.
        writeBytes(m_log, size);
        writeBytes(m_log + ".1", 10); // an older rotated copy is replaced
        CrashReporter::logInfo(QStringLiteral("T"), QStringLiteral("line 200"));
        const qint64 before = size;

        if (rotated) {
            QCOMPARE(QFileInfo(m_log + ".1").size(), before);
            QVERIFY(CrashReporter::readRecent().endsWith(QStringLiteral("(T) line 200\n")));
            QVERIFY(QFileInfo(m_log).size() < 100);
        } else {
            QCOMPARE(QFileInfo(m_log + ".1").size(), 10);
            QVERIFY(QFileInfo(m_log).size() > before);
        }
    }

    void readRecentAndClear()
    {
        CrashReporter::logInfo(QStringLiteral("T"), QStringLiteral("seed"));
        writeBytes(m_log, 10000);
        QCOMPARE(CrashReporter::readRecent().size(), 6000);
        QCOMPARE(CrashReporter::readRecent(4000).size(), 4000);
        QCOMPARE(CrashReporter::readRecent(20000).size(), 10000);

        // A multi-byte character cut at the start becomes a replacement character, not an error.
        QFile f(m_log);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("ñandú").toUtf8());
        f.close();
        QCOMPARE(CrashReporter::readRecent(6), QString(QChar::ReplacementCharacter) + QStringLiteral("andú"));

        CrashReporter::clear();
        QVERIFY(QFile::exists(m_log));
        QCOMPARE(QFileInfo(m_log).size(), 0);
        QCOMPARE(CrashReporter::readRecent(), QString());
    }

    void clearDoesNotCreateAMissingLog()
    {
        CrashReporter::clear();
        QVERIFY(!QFile::exists(m_log));
        QCOMPARE(CrashReporter::readRecent(), QString());
    }

    void unwritableFolderIsSwallowed()
    {
        // APPDATA pointing at a file: the folder cannot be made there, so logging falls back and never throws.
        const QString blocker = m_home.path() + "/blocker";
        writeBytes(blocker, 1);
        qputenv("APPDATA", blocker.toUtf8());
        CrashReporter::resetForTests();
        CrashReporter::logInfo(QStringLiteral("T"), QStringLiteral("still fine"));
        QVERIFY(!CrashReporter::pathToLog().startsWith(blocker));
    }
};

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crash_reporter.moc"
