/*
 * Tests the speed dial controller without widgets, on a real SQLite file in a temporary directory.
 * A provider container is given a store on that file and a session user that tests switch through
 * a plain state provider. Changes go in through the controller; results are read from its state
 * and, where it matters, from the database by a second store or by SQL. The container depends on
 * the database and the database on the directory, so they are set up in that order and taken down
 * in reverse.
 */
#include <QTest>

#include "data/local/app_database.h"
#include "data/local/speed_dial_store.h"
#include "features/dialer/speed_dials_controller.h"
#include "kit/reactive/reactive.h"
#include "services/session/auth_controller.h"

#include <QTemporaryDir>

#include <sqlite3.h>

using namespace tervanis;

namespace {

// Stands for the signed-in user; no value means nobody is signed in. The session key provider
// watches it, so setting it switches the controller to another list.
const kit::StateProvider<std::optional<QString>> testUserProvider {"testUserProvider", std::optional<QString>()};

QStringList labelsOf(const QList<SpeedDial> &dials)
{
    QStringList labels;
    for (const SpeedDial &dial : dials) {
        labels.append(dial.label);
    }
    return labels;
}

} // namespace

class TestSpeedDialsController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<kit::ProviderContainer> m_container;

    SpeedDialsController &controller() { return m_container->notifier(speedDialsProvider); }
    QList<SpeedDial> dials() { return m_container->read(speedDialsProvider); }

    void startWith(std::shared_ptr<SpeedDialStore> store, std::optional<QString> user = QStringLiteral("u1"))
    {
        // Replaces the current container, so a test may call this again after init() to change the
        // store. The session key is overridden with a function and not a value, because it has to
        // follow testUserProvider while the test runs.
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            speedDialStoreProvider.overrideWithValue(std::move(store)),
            testUserProvider.overrideWithValue(user),
            sessionUserKeyProvider.overrideWith([](kit::Ref &ref) { return ref.watch(testUserProvider); }),
        });
    }

    void seed(const QStringList &labels)
    {
        for (const QString &label : labels) {
            // Labels and numbers differ ("A" and "A-num"), and the order of the labels becomes the
            // order of the positions.
            controller().add(label, label + QStringLiteral("-num"));
        }
    }

private slots:
    void init()
    {
        // A new directory for each test, so rows and the trigger made by one test cannot reach the
        // next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_database = AppDatabase::open(m_dir->filePath(QStringLiteral("tervanis.db")));
        startWith(std::make_shared<SpeedDialStore>(m_database->handle()));
    }
    void cleanup()
    {
        // The store in the container holds the raw database handle, so the container has to go
        // before the connection closes, and the connection before its file is deleted.
        m_container.reset();
        m_database.reset();
        m_dir.reset();
    }

    void moveFollowsTheDragConvention_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("expected");
        // The target is a slot counted before the row is taken out. Without A, slot 2 becomes
        // index 1, which gives B, A, C.
        QTest::newRow("first onto the slot after the second") << 0 << 2 << QStringList {"B", "A", "C"};
        QTest::newRow("last to the top") << 2 << 0 << QStringList {"C", "A", "B"};
        // A slot past the end is brought back to the end: with three rows, 99 acts like 3.
        QTest::newRow("to beyond the end goes last") << 0 << 99 << QStringList {"B", "C", "A"};
        // A slot below zero acts like 0, so B goes to the front.
        QTest::newRow("negative to goes first") << 1 << -5 << QStringList {"B", "A", "C"};
        // Valid sources are 0 to 2 here. A wrong source is ignored, unlike a wrong target, which
        // is brought into range.
        QTest::newRow("from out of range does nothing") << 3 << 0 << QStringList {"A", "B", "C"};
        QTest::newRow("negative from does nothing") << -1 << 0 << QStringList {"A", "B", "C"};
        QTest::newRow("onto itself") << 1 << 1 << QStringList {"A", "B", "C"};
    }
    void moveFollowsTheDragConvention()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        seed({"A", "B", "C"});
        controller().move(from, to);
        QCOMPARE(labelsOf(dials()), expected);
        // The new order is what the file holds, not only what the controller shows.
        QCOMPARE(labelsOf(SpeedDialStore(m_database->handle()).list(QStringLiteral("u1"))), expected);
    }

    void addAndEditApplyTheLabelRules_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("storedLabel");
        QTest::addColumn<QString>("storedNumber");
        // Blanks are cut at the ends alone; the one inside "600 100" stays, in the number and in
        // the label taken from it.
        QTest::newRow("empty name takes the trimmed number") << "" << "  600 100  " << "600 100" << "600 100";
        QTest::newRow("blank name takes the trimmed number") << "   " << "201" << "201" << "201";
        QTest::newRow("both trimmed") << "  Ana  " << " 201 " << "Ana" << "201";
    }
    void addAndEditApplyTheLabelRules()
    {
        QFETCH(QString, label);
        QFETCH(QString, number);
        QFETCH(QString, storedLabel);
        QFETCH(QString, storedNumber);
        controller().add(label, number);
        QCOMPARE(dials().size(), 1);
        QCOMPARE(dials().first().label, storedLabel);
        QCOMPARE(dials().first().number, storedNumber);
        QVERIFY(dials().first().extensionId.isEmpty());

        // A second entry makes the position check below mean something: with a single entry,
        // first() would find it wherever the edit had put it.
        controller().add(QStringLiteral("Other"), QStringLiteral("999"));
        const qint64 id = dials().first().id;
        // The untrimmed values go in again, so edit() has to apply the same rules as add().
        controller().edit(id, label, number);
        QCOMPARE(dials().first().label, storedLabel);
        QCOMPARE(dials().first().number, storedNumber);
        QCOMPARE(dials().first().id, id); // position kept
    }

    void blankNumbers()
    {
        // A number of blanks is refused on adding, even with a name.
        controller().add(QStringLiteral("Ana"), QStringLiteral("   "));
        QVERIFY(dials().isEmpty());

        controller().add(QStringLiteral("Ana"), QStringLiteral("201"));
        controller().edit(dials().first().id, QString(), QString());
        // An edit to an empty number stores it as it comes.
        QCOMPARE(dials().first().number, QString());
        // The empty name falls back to the number, which is itself empty, so both end up empty.
        QCOMPARE(dials().first().label, QString());
    }

    void removeRenumbersTheRest()
    {
        seed({"A", "B", "C"});
        // Takes out the middle entry, which would leave positions 0 and 2 if the rest were not
        // renumbered.
        controller().remove(dials().at(1).id);
        QCOMPARE(labelsOf(dials()), (QStringList {"A", "C"}));
        sqlite3_stmt *statement = nullptr;
        // Asks the table directly, because the order of the list would look the same with a gap in
        // the positions.
        QCOMPARE(sqlite3_prepare_v2(m_database->handle(),
                     "SELECT position FROM speed_dials WHERE user_id = 'u1' ORDER BY position", -1, &statement,
                     nullptr),
            SQLITE_OK);
        QList<int> positions;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            positions.append(sqlite3_column_int(statement, 0));
        }
        // A statement left open would keep the connection from closing properly in cleanup().
        sqlite3_finalize(statement);
        QCOMPARE(positions, (QList<int> {0, 1}));
    }

    void toggleExtensionAddsThenRemoves()
    {
        seed({"A"});
        // True means the extension is now starred, false that it is not.
        QVERIFY(controller().toggleExtension(QStringLiteral("ext-7"), QStringLiteral("Marta Gil"), QStringLiteral("207")));
        QCOMPARE(dials().size(), 2);
        QCOMPARE(dials().last().label, QStringLiteral("Marta Gil"));
        QCOMPARE(dials().last().extensionId, QStringLiteral("ext-7"));

        // Starring again removes it whatever its label has become.
        controller().edit(dials().last().id, QStringLiteral("Jefa"), QStringLiteral("207"));
        // The label passed here no longer matches the stored "Jefa", so the entry must be found by
        // its extension id.
        QVERIFY(!controller().toggleExtension(QStringLiteral("ext-7"), QStringLiteral("Marta Gil"), QStringLiteral("207")));
        QCOMPARE(labelsOf(dials()), (QStringList {"A"}));
    }

    void eachUserSeesTheirOwnList()
    {
        seed({"A", "B"});
        // The controller's state follows the session user, so the next read gives the list of
        // "u2".
        m_container->set(testUserProvider, QStringLiteral("u2"));
        QVERIFY(dials().isEmpty());
        controller().add(QStringLiteral("Z"), QStringLiteral("1"));
        m_container->set(testUserProvider, QStringLiteral("u1"));
        QCOMPARE(labelsOf(dials()), (QStringList {"A", "B"}));

        // Nobody signed in: an empty list, every change ignored.
        m_container->set(testUserProvider, std::nullopt);
        QVERIFY(dials().isEmpty());
        controller().add(QStringLiteral("X"), QStringLiteral("2"));
        controller().move(0, 1);
        // Nothing was added, so the result is false, the same as after a removal.
        QVERIFY(!controller().toggleExtension(QStringLiteral("e"), QStringLiteral("n"), QStringLiteral("1")));
        QVERIFY(dials().isEmpty());
        m_container->set(testUserProvider, QStringLiteral("u1"));
        // Had "X" or the move been applied to the last user, it would show up here.
        QCOMPARE(labelsOf(dials()), (QStringList {"A", "B"}));
    }

    void failedReorderKeepsTheOrder()
    {
        seed({"A", "B", "C"});
        // A trigger makes the second position update fail inside the transaction.
        char *error = nullptr;
        // The trigger lives in this test's own database file and goes away with it.
        QCOMPARE(sqlite3_exec(m_database->handle(),
                     "CREATE TRIGGER refuse BEFORE UPDATE OF position ON speed_dials WHEN NEW.position = 1 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     nullptr, nullptr, &error),
            SQLITE_OK);
        // The new order would be B, C, A, which gives C position 1, the value the trigger refuses.
        // The error has to reach the caller.
        QVERIFY_THROWS_EXCEPTION(SqliteError, controller().move(0, 3));
        QCOMPARE(labelsOf(dials()), (QStringList {"A", "B", "C"}));
        // The table too must be as before: the update made ahead of the refused one has been
        // rolled back with it.
        QCOMPARE(labelsOf(SpeedDialStore(m_database->handle()).list(QStringLiteral("u1"))),
            (QStringList {"A", "B", "C"}));
    }

    void withoutDatabaseEverythingIsInert()
    {
        // A store without a handle takes the place of the one from init(). Changes are then
        // dropped without an error, and the list stays empty.
        startWith(std::make_shared<SpeedDialStore>(nullptr));
        controller().add(QStringLiteral("Ana"), QStringLiteral("201"));
        QVERIFY(!controller().toggleExtension(QStringLiteral("e"), QStringLiteral("n"), QStringLiteral("1")));
        QVERIFY(dials().isEmpty());
    }
};

// No widgets are used, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestSpeedDialsController)
#include "tst_speed_dials_controller.moc"
