/*
 * Runs SecureSessionStore over a credential store held in memory, so a test can plant, inspect or
 * break the stored entries directly. The store turns most failures into plain "nothing there"
 * results, so the tests also read the crash reporter's log to see that the cause was recorded.
 * init() rebuilds all shared state before each test function and each data row. waitForTask runs
 * each coroutine to its end and hands back an outcome with an optional value and an error.
 */
#include <QTest>

#include "domain/entities/session.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/session/session_store.h"
#include "support/standin_wait.h"

#include <QTemporaryDir>

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// The time in the tokens is 3600 seconds ahead of the call, so two calls give different sessions:
// compare single fields, not whole objects.
Session sampleSession()
{
    Session session;
    session.userId = QStringLiteral("usr-1");
    session.email = QStringLiteral("ana@demo.test");
    session.tokens = Tokens {QStringLiteral("access-secret-1"), QStringLiteral("refresh-secret-1"),
        QDateTime::currentDateTimeUtc().addSecs(3600)};
    SessionExtension extension;
    extension.id = QStringLiteral("ext-1");
    extension.extension = QStringLiteral("1001");
    extension.sipPassword = QStringLiteral("sip-secret-1");
    extension.isActive = true;
    session.extension = extension;
    return session;
}

// Gives a task without a result the value true, so it can be waited for like the others. An
// exception in the inner task leaves through co_await, skips the co_return and ends up as the
// outcome's error.
QCoro::Task<bool> completes(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

// The session store over the in-memory credential store: what is stored, and how failures read.
class TestSessionStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Declared before m_store, which is given its address: members are destroyed in reverse order,
    // so the store goes first.
    kit::MemorySecureStore m_memory;
    std::unique_ptr<SecureSessionStore> m_store;

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Set before the reporter is reset, so the reset already sees the temporary directory.
        qputenv("APPDATA", m_home->path().toUtf8());
        CrashReporter::resetForTests();
        // Assigning in place keeps the address the same while dropping the entries and any failure
        // set by the test before.
        m_memory = kit::MemorySecureStore();
        m_store = std::make_unique<SecureSessionStore>(&m_memory);
    }
    void cleanup()
    {
        CrashReporter::resetForTests();
        qunsetenv("APPDATA");
    }

    void roundTrip()
    {
        // The value is itself optional, so comparing with a filled optional also fails when the
        // task ended in an error.
        QCOMPARE(waitForTask(m_store->saveSession(sampleSession())).value, std::optional<bool>(true));
        QVERIFY(m_memory.entries().contains("tervanis.session"));
        // The star unwraps the outcome; the optional that remains says whether a session was
        // found.
        const std::optional<Session> loaded = *waitForTask(m_store->loadSession()).value;
        QVERIFY(loaded);
        QCOMPARE(loaded->tokens.refreshToken, QStringLiteral("refresh-secret-1"));
        QCOMPARE(loaded->extension->sipPassword, QStringLiteral("sip-secret-1"));
        QCOMPARE(waitForTask(m_store->hasStoredSession()).value, std::optional<bool>(true));

        QVERIFY(!waitForTask(completes(m_store->clearSession())).error);
        QCOMPARE(waitForTask(m_store->hasStoredSession()).value, std::optional<bool>(false));
        // Deleting what is not there is a success, so logout never stops on it.
        QVERIFY(!waitForTask(completes(m_store->clearSession())).error);
    }

    // Only the empty text counts as no record. The other rows exist yet cannot be loaded, so true
    // from hasStoredSession() does not promise that loadSession() returns a session. For example,
    // "[1,2]" is valid JSON but no object: it exists, loads as nothing and logs a parse entry.
    void storedRecords_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty text") << QString() << false << "sin sesión guardada en el llavero";
        QTest::newRow("bad json") << QStringLiteral("{\"tokens\":") << true << "SessionStore.load(parse)";
        QTest::newRow("not an object") << QStringLiteral("[1,2]") << true << "SessionStore.load(parse)";
        QTest::newRow("empty refresh token")
            << QStringLiteral(R"({"userId":"u","tokens":{"accessToken":"a","refreshToken":""}})") << true
            << "SessionStore.load(parse)";
    }
    void storedRecords()
    {
        QFETCH(QString, stored);
        QFETCH(bool, exists);
        QFETCH(QString, logged);
        m_memory.setEntry("tervanis.session", stored);
        const auto loaded = waitForTask(m_store->loadSession());
        // A bad record must come back as an empty value, not as an error; this is checked first
        // because the value is dereferenced next.
        QVERIFY(!loaded.error);
        QCOMPARE(loaded.value->has_value(), false);
        QCOMPARE(waitForTask(m_store->hasStoredSession()).value, std::optional<bool>(exists));
        QVERIFY(CrashReporter::readRecent().contains(logged));
        QCOMPARE(m_memory.entries().value("tervanis.session"), stored); // an unreadable record is left in place
    }

    void storeFailuresReadAsNothing()
    {
        m_memory.setFailure(kit::SecureStoreFailure::Kind::unavailable);
        QCOMPARE(waitForTask(m_store->saveSession(sampleSession())).value, std::optional<bool>(false));
        QVERIFY(!waitForTask(m_store->loadSession()).value->has_value());
        QCOMPARE(waitForTask(m_store->hasStoredSession()).value, std::optional<bool>(false));
        QVERIFY(!waitForTask(completes(m_store->saveEmail("a@b.c"))).error);
        QCOMPARE(*waitForTask(m_store->loadEmail()).value, std::nullopt);
        // Only the deletion reports its failure.
        QVERIFY(waitForTask(completes(m_store->clearSession())).errorAs<kit::SecureStoreFailure>());
        // The results above look the same as an empty store, so the log is what tells a broken
        // store apart. The passed source name shows which entry is missing.
        const QString log = CrashReporter::readRecent();
        for (const char *source : {"SessionStore.save", "SessionStore.load(read)", "SessionStore.saveEmail"}) {
            QVERIFY2(log.contains(QLatin1String(source)), source);
        }
    }

    void email()
    {
        QCOMPARE(*waitForTask(m_store->loadEmail()).value, std::nullopt);
        // The leading space and the capitals would expose any trimming or case folding.
        QVERIFY(!waitForTask(completes(m_store->saveEmail(" Ana@Demo.test"))).error);
        QCOMPARE(*waitForTask(m_store->loadEmail()).value, std::optional<QString>(" Ana@Demo.test")); // as entered
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_session_store.moc"
