/*
 * Tests the local SQLite database and the speed dial store on top of it: creating the schema,
 * failing to open, keeping users apart, ordering, and surviving a kill in the middle of a write.
 * Most of the tests go through the process-wide AppDatabase, which init points at a fresh folder
 * by way of APPDATA. The kill test opens its own file instead and runs this same executable again
 * as a child, which main recognises by its first argument and sends to runReorderWriter.
 */
#include <QTest>

#include "data/local/app_database.h"
#include "data/local/speed_dial_store.h"
#include "data/local/sqlite_statement.h"
#include "services/observability/crash_reporter.h"
#include "support/process_lifetime.h"

#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

using namespace tervanis;

namespace {

// Each row adds to the work of a reorder, so a long list raises the chance that a kill lands
// inside the transaction.
constexpr int kKillRows = 300;
// Upper bound on the kills, in case too few of them hit a transaction.
constexpr int kMaxKillRounds = 40;
// The loop stops early at this count, but the final check asks for only one.
constexpr int kWantedInterruptions = 3;
const QString kUser = QStringLiteral("user-1");

QList<qint64> idsOf(const QList<SpeedDial> &dials)
{
    QList<qint64> ids;
    for (const SpeedDial &dial : dials) {
        ids.append(dial.id);
    }
    return ids;
}

// Reads the column straight from the table, so gaps and duplicates show up that an ordered list of
// dials would hide. It does not tell which row holds which position; idsOf covers that.
QList<qint64> positionsOf(sqlite3 *db, const QString &userId)
{
    SqliteStatement select(db, "SELECT position FROM speed_dials WHERE user_id = ?1 ORDER BY position, id");
    select.bind(1, userId);
    QList<qint64> positions;
    while (select.step()) {
        positions.append(select.columnInt64(0));
    }
    return positions;
}

// Counts occurrences of the text anywhere, not whole lines, so a line may have more before or
// after it.
int countLines(const QString &text, const QString &line)
{
    return int(text.count(line));
}

// Child mode: reorder the user's speed dials back and forth until killed, one line on stdout per commit.
int runReorderWriter(const char *path)
{
    // The store gets only the raw handle, so the database object has to stay alive beside it.
    auto database = AppDatabase::open(QString::fromLocal8Bit(path));
    SpeedDialStore store(database->handle());
    // This is the order found on disk, which may be the parent's backward order after an earlier
    // kill. The first pass writes its reverse, so it really changes rows.
    QList<qint64> forward = idsOf(store.list(kUser));
    QList<qint64> backward(forward.crbegin(), forward.crend());
    for (quint64 round = 0;; ++round) {
        store.reorder(kUser, round % 2 ? forward : backward);
        // Printed after reorder has returned, so the parent counts finished reorders only.
        std::printf("committed\n");
        // Output to a pipe is buffered in blocks; without the flush the parent would wait long for
        // its first line.
        std::fflush(stdout);
    }
}

} // namespace

class TestSpeedDialStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;

    // A log that cannot be opened gives an empty text, so counting in it yields 0.
    QString logText() const
    {
        QFile log(CrashReporter::pathToLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private slots:
    // The folder and APPDATA are set before the first use of the database or the log, so both
    // start out empty for each test.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("APPDATA", m_home->filePath(QStringLiteral("appdata")).toUtf8());
        CrashReporter::resetForTests();
        AppDatabase::resetForTests();
    }
    // The database and the log are reset before the folder is deleted, so nothing is still using
    // files in it.
    void cleanup()
    {
        AppDatabase::resetForTests();
        CrashReporter::resetForTests();
        m_home.reset();
    }

    void freshMachineCreatesSchemaOnce()
    {
        AppDatabase *database = AppDatabase::instanceOrNull();
        QVERIFY(database);
        // The second call returns the object already opened.
        QCOMPARE(AppDatabase::instanceOrNull(), database);
        const QString file = m_home->filePath(QStringLiteral("appdata/tervanis_softphone/tervanis.db"));
        QVERIFY(QFileInfo::exists(file));
        SqliteStatement version(database->handle(), "PRAGMA user_version");
        QVERIFY(version.step());
        QCOMPARE(version.columnInt(0), 1);
        SqliteStatement index(database->handle(),
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_speed_dials_user'");
        // COUNT gives a row even when the index is missing, so the number below is the real check.
        QVERIFY(index.step());
        QCOMPARE(index.columnInt(0), 1);
        QCOMPARE(countLines(logText(), QStringLiteral("esquema local creado (v1)")), 1);

        // A second start finds the schema in place and logs nothing.
        AppDatabase::resetForTests();
        QVERIFY(AppDatabase::instanceOrNull());
        QCOMPARE(countLines(logText(), QStringLiteral("esquema local creado (v1)")), 1);
        QVERIFY(AppDatabase::lastError().isEmpty());
    }

    void failedOpenLeavesStoreInert()
    {
        // A folder where the file should be: SQLite cannot open it.
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("appdata/tervanis_softphone/tervanis.db"))));
        QVERIFY(!AppDatabase::instanceOrNull());
        QVERIFY(AppDatabase::failed());
        QVERIFY(!AppDatabase::lastError().isEmpty());
        QCOMPARE(countLines(logText(), QStringLiteral("no se pudo abrir la base local: ")), 1);

        // A store can still be made after the failed open; its calls then do nothing.
        SpeedDialStore store = SpeedDialStore::fromAppDatabase();
        QVERIFY(!store.isAvailable());
        // No row was written, so there is no id; -1 stands in for one.
        QCOMPARE(store.add(kUser, QStringLiteral("Ana"), QStringLiteral("100")), -1);
        QVERIFY(store.list(kUser).isEmpty());
        // These calls return nothing to compare. The test is that none of them throws without a
        // database.
        store.update(kUser, 1, QStringLiteral("x"), QStringLiteral("y"));
        store.remove(kUser, 1);
        store.reorder(kUser, {1, 2});
        QVERIFY(!store.findByExtension(kUser, QStringLiteral("e1")));
        // Never retried in this process, and logged once.
        QVERIFY(!AppDatabase::instanceOrNull());
        QCOMPARE(countLines(logText(), QStringLiteral("no se pudo abrir la base local: ")), 1);
    }

    void corruptFileFailsToOpen()
    {
        const QString file = m_home->filePath(QStringLiteral("appdata/tervanis_softphone/tervanis.db"));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile junk(file);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Long enough to hold a full SQLite header, but without its signature. SQLite looks at the
        // content on first access and not when it opens the file, so the error comes from a
        // statement, and the open must still report it.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!AppDatabase::instanceOrNull());
        QVERIFY(AppDatabase::lastError().contains(QStringLiteral("not a database")));
    }

    void addListAndUsersAreSeparate()
    {
        SpeedDialStore store = SpeedDialStore::fromAppDatabase();
        const qint64 ana = store.add(kUser, QStringLiteral("Ana"), QStringLiteral("100"), QStringLiteral("ext-7"));
        const qint64 bruno = store.add(kUser, QStringLiteral("Bruno"), QStringLiteral("+34 600"));
        const qint64 other = store.add(QStringLiteral("user-2"), QStringLiteral("Carla"), QStringLiteral("200"));
        // Ids grow across users, since all rows share one table, whereas positions start at 0 for
        // each user.
        QVERIFY(ana > 0 && bruno > ana && other > bruno);

        const QList<SpeedDial> mine = store.list(kUser);
        QCOMPARE(idsOf(mine), (QList<qint64> {ana, bruno}));
        QCOMPARE(mine.at(0).label, QStringLiteral("Ana"));
        QCOMPARE(mine.at(0).extensionId, QStringLiteral("ext-7"));
        QCOMPARE(mine.at(1).extensionId, QString());
        QCOMPARE(store.list(QStringLiteral("user-2")).size(), 1);
        // Positions are counted per user.
        QCOMPARE(positionsOf(AppDatabase::instanceOrNull()->handle(), QStringLiteral("user-2")), (QList<qint64> {0}));
        QVERIFY(store.list(QString()).isEmpty());

        QCOMPARE(store.findByExtension(kUser, QStringLiteral("ext-7"))->id, ana);
        // Bruno was added without an extension, so a search for an empty one must not find his
        // row.
        QVERIFY(!store.findByExtension(kUser, QString()));
        QVERIFY(!store.findByExtension(QStringLiteral("user-2"), QStringLiteral("ext-7")));

        // Another user's id changes nothing.
        store.update(QStringLiteral("user-2"), ana, QStringLiteral("Robada"), QStringLiteral("666"));
        store.remove(QStringLiteral("user-2"), ana);
        QCOMPARE(store.list(kUser).at(0).label, QStringLiteral("Ana"));
        store.update(kUser, ana, QStringLiteral("Ana María"), QStringLiteral("101"));
        QCOMPARE(store.list(kUser).at(0).label, QStringLiteral("Ana María"));
        QCOMPARE(store.list(kUser).at(0).number, QStringLiteral("101"));
        // An update changes the label and number but leaves the place in the list alone.
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {ana, bruno}));
    }

    // Hostile text is stored as data, never read as SQL.
    void valuesAreBoundNotSpliced()
    {
        SpeedDialStore store = SpeedDialStore::fromAppDatabase();
        // Spliced between quotes in a WHERE clause, this would make the condition true for every
        // row, and the list for this user would hold Ana's row too.
        const QString hostileUser = QStringLiteral("x' OR '1'='1");
        const QString hostileLabel = QStringLiteral("Robert'); DROP TABLE speed_dials;--");
        store.add(kUser, QStringLiteral("Ana"), QStringLiteral("100"));
        const qint64 id = store.add(hostileUser, hostileLabel, QStringLiteral("1\"2"));
        QCOMPARE(store.list(hostileUser).size(), 1);
        QCOMPARE(store.list(hostileUser).at(0).label, hostileLabel);
        QCOMPARE(store.list(kUser).size(), 1);
        // With the user spliced into the statement, this could also delete rows of others; the
        // count below shows that Ana's is still there.
        store.remove(hostileUser, id);
        QCOMPARE(store.list(kUser).size(), 1);
    }

    void removeCompactsPositions()
    {
        SpeedDialStore store = SpeedDialStore::fromAppDatabase();
        const qint64 a = store.add(kUser, QStringLiteral("A"), QStringLiteral("1"));
        const qint64 b = store.add(kUser, QStringLiteral("B"), QStringLiteral("2"));
        const qint64 c = store.add(kUser, QStringLiteral("C"), QStringLiteral("3"));
        store.remove(kUser, b);
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {a, c}));
        // Removing b from positions 0, 1, 2 moves c from 2 down to 1.
        QCOMPARE(positionsOf(AppDatabase::instanceOrNull()->handle(), kUser), (QList<qint64> {0, 1}));
        // The next one goes after the compacted list; ids are never reused.
        const qint64 d = store.add(kUser, QStringLiteral("D"), QStringLiteral("4"));
        QVERIFY(d > c);
        QCOMPARE(positionsOf(AppDatabase::instanceOrNull()->handle(), kUser), (QList<qint64> {0, 1, 2}));
    }

    void equalPositionsListByIdAndReorderApplies()
    {
        SpeedDialStore store = SpeedDialStore::fromAppDatabase();
        const qint64 a = store.add(kUser, QStringLiteral("A"), QStringLiteral("1"));
        const qint64 b = store.add(kUser, QStringLiteral("B"), QStringLiteral("2"));
        const qint64 c = store.add(kUser, QStringLiteral("C"), QStringLiteral("3"));
        // The place in the list becomes the position: c gets 0, a gets 1, b gets 2. The id 9999
        // matches no row and does not disturb the others.
        store.reorder(kUser, {c, a, b, 9999});
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {c, a, b}));
        store.reorder(kUser, {b, c});
        // a keeps position 1, c now also has 1: equal positions list by id.
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {b, a, c}));
        // An empty list leaves the positions as they are.
        store.reorder(kUser, {});
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {b, a, c}));
    }

    void failingReorderRollsBack()
    {
        SpeedDialStore store = SpeedDialStore::fromAppDatabase();
        const qint64 a = store.add(kUser, QStringLiteral("A"), QStringLiteral("1"));
        const qint64 b = store.add(kUser, QStringLiteral("B"), QStringLiteral("2"));
        const qint64 c = store.add(kUser, QStringLiteral("C"), QStringLiteral("3"));
        sqlite3 *db = AppDatabase::instanceOrNull()->handle();
        // The third update of the transaction fails.
        const QByteArray trigger = "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF position ON speed_dials WHEN NEW.id = "
            + QByteArray::number(a) + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
        // A temporary trigger exists only on the connection that created it, so it has to be made
        // on the handle the store writes through.
        sqliteExec(db, trigger.constData());
        // By the time a is refused, c has been given 0 and b 1. Both must be undone, or c would
        // come first in the list below.
        QVERIFY_THROWS_EXCEPTION(SqliteError, store.reorder(kUser, {c, b, a}));
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {a, b, c}));
        QCOMPARE(positionsOf(db, kUser), (QList<qint64> {0, 1, 2}));
        QVERIFY(sqlite3_get_autocommit(db)); // no transaction left open
        sqliteExec(db, "DROP TRIGGER refuse");
        // With the trigger gone the same call succeeds, so the failure did not leave the
        // connection unusable.
        store.reorder(kUser, {c, b, a});
        QCOMPARE(idsOf(store.list(kUser)), (QList<qint64> {c, b, a}));
    }

    // A process killed while it reorders leaves either the old or the new order, never a mix or a lost row.
    void killDuringReorderKeepsOneOrder()
    {
        const QString file = m_home->filePath(QStringLiteral("kill/tervanis.db"));
        QList<qint64> forward;
        {
            // The inner block closes this connection before a child opens the same file.
            auto database = AppDatabase::open(file);
            SpeedDialStore store(database->handle());
            for (int i = 0; i < kKillRows; ++i) {
                // Rows are added in order, so row i gets position i, from 0 to 299.
                forward.append(store.add(kUser, QStringLiteral("Dial %1").arg(i), QString::number(1000 + i)));
            }
        }
        const QList<qint64> backward(forward.crbegin(), forward.crend());

        // Keep killing until several kills have landed inside a transaction (its journal left behind).
        int interrupted = 0;
        // Declared outside the loop because the summary after it reports the number of kills.
        int round = 0;
        for (; round < kMaxKillRounds && interrupted < kWantedInterruptions; ++round) {
            QProcess writer;
            tervanis::testsupport::endWithThisProcess(writer);
            // Starts this same executable; main sees the flag and runs the writer instead of the
            // tests.
            writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reorder-writer"), file});
            QVERIFY(writer.waitForStarted());
            // Let it commit a few times (a different number each round), then kill it mid-stream.
            const int commits = 1 + round % 7;
            int seen = 0;
            while (seen < commits) {
                QVERIFY(writer.waitForReadyRead(20000));
                // One read can bring several lines, so the count may go past the number wanted.
                seen += int(writer.readAllStandardOutput().count("committed"));
            }
            writer.kill();
            // The child has to be gone before its files are examined, or it could still be writing
            // or holding a lock.
            QVERIFY(writer.waitForFinished(10000));
            // SQLite keeps the old pages in this file during a transaction. It must be checked
            // before the database is opened again, because recovery rolls the pages back and
            // clears the journal away.
            const QFileInfo journal(file + QStringLiteral("-journal"));
            if (journal.exists() && journal.size() > 0) {
                ++interrupted;
            }

            // Access through this new connection brings recovery into play, so the order read
            // below is the one a restarted program would see.
            auto reopened = AppDatabase::open(file);
            SpeedDialStore store(reopened->handle());
            const QList<qint64> order = idsOf(store.list(kUser));
            // Checked before the order, so a lost row is reported as a wrong count.
            QCOMPARE(order.size(), kKillRows);
            QVERIFY2(order == forward || order == backward,
                qPrintable(QStringLiteral("mixed order in round %1").arg(round)));
            QList<qint64> expected;
            for (int i = 0; i < kKillRows; ++i) {
                expected.append(i);
            }
            // The positions must be exactly 0 to 299; a half-applied reorder could leave
            // duplicates even where the ids looked right.
            QCOMPARE(positionsOf(reopened->handle(), kUser), expected);
        }
        qInfo("%d of %d kills landed inside a transaction", interrupted, round);
        // If no kill had hit a transaction, the checks above would have passed without recovery
        // ever being put to the test.
        QVERIFY(interrupted > 0);
    }
};

int main(int argc, char **argv)
{
    // Decided before QTest sees the arguments, since it would not know this flag. The three are
    // the program, the flag and the database path.
    if (argc == 3 && std::strcmp(argv[1], "--reorder-writer") == 0) {
        QCoreApplication app(argc, argv);
        return runReorderWriter(argv[2]);
    }
    // The kill test needs an application object to find the path of its own executable.
    QCoreApplication app(argc, argv);
    TestSpeedDialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_speed_dial_store.moc"
