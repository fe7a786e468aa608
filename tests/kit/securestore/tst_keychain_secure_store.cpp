/*
 * Runs the secure store contract as Qt Test cases. The basic checks go through makeStore, which
 * picks the keychain or the in-memory store from the row's kind, while other cases hold
 * readSecretServiceBatch against the keychain's single reads. The read-ahead cases put a counting
 * store behind the wrapper and judge by its counters which side answered. main enters a private
 * session first, and initTestCase then has to start the keyring before a keychain case can run.
 * The keychain cases share that keyring, so they keep apart by service name and key.
 */
#include "kit/securestore/keychain_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/securestore/read_ahead_secure_store.h"
#include "kit/securestore/secret_service_batch.h"
#include "support/desktop_env.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>
#include <QTest>

#include <memory>

using kit::SecureStore;

namespace {

using StoredValues = QHash<QString, std::optional<QString>>;

// Counts what reaches the store behind a read-ahead.
class CountingStore : public kit::MemorySecureStore
{
public:
    // Single and batched reads are counted apart, so a test can tell which path supplied a value.
    int reads = 0;
    int batches = 0;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return kit::MemorySecureStore::read(std::move(key));
    }
    // Counts one batch however many keys it holds. The base class's read is called by its
    // qualified name, which bypasses the override above and leaves reads alone; an unqualified
    // call would add one read per key.
    QCoro::Task<StoredValues> readMany(QStringList keys) override
    {
        ++batches;
        StoredValues values;
        for (const QString &key : std::as_const(keys)) {
            // A key the store lacks goes in with nullopt, so the result has an entry for each
            // requested key.
            values.insert(key, co_await kit::MemorySecureStore::read(key));
        }
        co_return values;
    }
};

} // namespace

// The store contract, run against the real keychain (gnome-keyring on a private bus) and the in-memory double.
class TestKeychainSecureStore : public QObject
{
    Q_OBJECT

private:
    desktoptest::DesktopEnv m_env;

    // Only the kind "keychain" gives the real store; any other text falls through to a new, empty
    // memory store, for which the service has no meaning. A misspelt row would therefore test the
    // double.
    std::unique_ptr<SecureStore> makeStore(const QString &kind, const QString &service)
    {
        if (kind == QLatin1String("keychain")) {
            return std::make_unique<kit::KeychainSecureStore>(service);
        }
        return std::make_unique<kit::MemorySecureStore>();
    }

    // Stays outside the private slots, where Qt Test would run it as a case of its own. The column
    // name must match the QFETCH in the cases that use these rows.
    static void addStores()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("keychain") << QStringLiteral("keychain");
        QTest::newRow("memory") << QStringLiteral("memory");
    }

private slots:
    // If this check fails, Qt Test runs none of the cases, so no keychain case starts without its
    // keyring.
    void initTestCase() { QVERIFY(m_env.startKeyring()); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        const QString json = QStringLiteral(R"({"tokens":{"access":"a.b.c","refresh":"r"},"sip":"p@ss;w=rd"})");
        QTest::newRow("keychain json") << QStringLiteral("keychain") << json;
        QTest::newRow("keychain spanish text") << QStringLiteral("keychain") << QStringLiteral("contraseña ñandú €");
        // The outer blanks and the inner newline would show up any trimming on the way in or out.
        QTest::newRow("keychain blanks and newline") << QStringLiteral("keychain") << QStringLiteral(" a\nb ");
        QTest::newRow("memory json") << QStringLiteral("memory") << json;
    }
    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        auto store = makeStore(kind, QStringLiteral("kit-test"));
        desktoptest::awaitTask(store->write(QStringLiteral("kit.roundtrip"), value));
        const auto read = desktoptest::awaitTask(store->read(QStringLiteral("kit.roundtrip")));
        // A failed check returns from the case, so the next line never dereferences an empty
        // optional.
        QVERIFY(read.has_value());
        QCOMPARE(*read, value);
    }

    void missingEntry_data() { addStores(); }
    void missingEntry()
    {
        QFETCH(QString, kind);
        auto store = makeStore(kind, QStringLiteral("kit-test"));
        // Absence is reported as nullopt, neither as a failure nor as an empty string.
        QCOMPARE(desktoptest::awaitTask(store->read(QStringLiteral("kit.never-written"))), std::nullopt);
        // Deleting what is not there succeeds, so a logout never stops half-way.
        desktoptest::awaitTask(store->remove(QStringLiteral("kit.never-written")));
    }

    void overwriteThenRemove_data() { addStores(); }
    void overwriteThenRemove()
    {
        QFETCH(QString, kind);
        auto store = makeStore(kind, QStringLiteral("kit-test"));
        const QString key = QStringLiteral("kit.overwrite");
        desktoptest::awaitTask(store->write(key, QStringLiteral("first")));
        desktoptest::awaitTask(store->write(key, QStringLiteral("second")));
        QCOMPARE(desktoptest::awaitTask(store->read(key)), std::optional<QString>(QStringLiteral("second")));
        // Reading does not consume the value.
        QCOMPARE(desktoptest::awaitTask(store->read(key)), std::optional<QString>(QStringLiteral("second")));
        desktoptest::awaitTask(store->remove(key));
        QCOMPARE(desktoptest::awaitTask(store->read(key)), std::nullopt);
    }

    // Only the first service writes the key. Reading it through the second must find nothing, and
    // removing it there must leave the first one's value in place, so both lookup and deletion are
    // bound to the service.
    void servicesAreSeparate()
    {
        kit::KeychainSecureStore first(QStringLiteral("kit-test-a"));
        kit::KeychainSecureStore second(QStringLiteral("kit-test-b"));
        desktoptest::awaitTask(first.write(QStringLiteral("kit.shared-key"), QStringLiteral("from a")));
        QCOMPARE(desktoptest::awaitTask(second.read(QStringLiteral("kit.shared-key"))), std::nullopt);
        desktoptest::awaitTask(second.remove(QStringLiteral("kit.shared-key")));
        QCOMPARE(desktoptest::awaitTask(first.read(QStringLiteral("kit.shared-key"))),
            std::optional<QString>(QStringLiteral("from a")));
    }

    void nothingWrittenInTheClear()
    {
        const QString secret = QStringLiteral("plaintext-canary-7d1f");
        kit::KeychainSecureStore store(QStringLiteral("kit-test"));
        desktoptest::awaitTask(store.write(QStringLiteral("kit.canary"), secret));
        // The keyring file is encrypted; no file under HOME may hold the secret as it stands.
        QProcess grep;
        // With -l grep prints just the names of matching files, so empty output means no match.
        // The exit code is left out of it, since grep returns 1 when nothing matches.
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rl"), secret, desktoptest::sessionRoot()});
        // Without this check, a grep that never started or is still running would also show empty
        // output and pass.
        QVERIFY(grep.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(grep.readAllStandardOutput()), QString());
    }

    // One exchange with the Secret Service finds exactly what the keychain's own reads find, for text kept in
    // every form the keychain writes and for keys it never wrote.
    void batchReadMatchesKeychainReads()
    {
        const QString service = QStringLiteral("kit-batch");
        kit::KeychainSecureStore keychain(service);
        const QHash<QString, QString> written {{QStringLiteral("kit.batch.json"), QStringLiteral(R"({"a":"b.c"})")},
            {QStringLiteral("kit.batch.spanish"), QStringLiteral("contraseña ñandú €")},
            {QStringLiteral("kit.batch.lines"), QStringLiteral(" a\nb ")},
            {QStringLiteral("kit.batch.long"), QString(70, QLatin1Char('x'))}};
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            desktoptest::awaitTask(keychain.write(it.key(), it.value()));
        }
        // The same key under another service is not this store's.
        desktoptest::awaitTask(kit::KeychainSecureStore(QStringLiteral("kit-batch-other"))
                .write(QStringLiteral("kit.batch.absent"), QStringLiteral("elsewhere")));
        QStringList keys = written.keys();
        // Now four written keys and one that exists only under the other service, five in all.
        keys << QStringLiteral("kit.batch.absent");

        const auto batch = desktoptest::awaitTask(kit::readSecretServiceBatch(service, keys));
        // The outer optional says whether the service answered at all; the inner ones say whether
        // a key has a value. It has to be checked before the batch is dereferenced.
        QVERIFY2(batch.has_value(), "the Secret Service did not answer the batch");
        // QHash::value gives nullopt for a key that is not in the hash, so the comparisons below
        // cannot tell a left-out key from an absent one. The size can: five entries are due, the
        // absent key included.
        QCOMPARE(batch->size(), keys.size());
        for (const QString &key : std::as_const(keys)) {
            QCOMPARE(batch->value(key), desktoptest::awaitTask(keychain.read(key)));
        }
        QCOMPARE(batch->value(QStringLiteral("kit.batch.absent")), std::nullopt);
        QCOMPARE(desktoptest::awaitTask(keychain.readMany(keys)), *batch);
    }

    // A first start: the service keeps nothing, and the batch says so for every key (without a session).
    // A key written and then removed is absent again.
    void batchReadOfAServiceThatKeepsNothing()
    {
        const QString service = QStringLiteral("kit-batch-empty");
        kit::KeychainSecureStore keychain(service);
        desktoptest::awaitTask(keychain.write(QStringLiteral("kit.batch.gone"), QStringLiteral("v")));
        desktoptest::awaitTask(keychain.remove(QStringLiteral("kit.batch.gone")));
        const QStringList keys {QStringLiteral("kit.batch.gone"), QStringLiteral("kit.batch.never")};
        const auto batch = desktoptest::awaitTask(kit::readSecretServiceBatch(service, keys));
        QVERIFY2(batch.has_value(), "the Secret Service did not answer the batch");
        QCOMPARE(batch->size(), keys.size());
        for (const QString &key : keys) {
            // Needed beside the next check, which would also pass if the key were missing from the
            // batch.
            QVERIFY2(batch->contains(key), qPrintable(key));
            QCOMPARE(batch->value(key), std::nullopt);
        }
        QCOMPARE(desktoptest::awaitTask(keychain.readMany(keys)), *batch);
    }

    // Where the keychain keeps its entries in KWallet, the Secret Service is not asked in its place.
    void batchReadLeavesOtherBackendsToTheKeychain()
    {
        qputenv("QTKEYCHAIN_BACKEND", "kwallet5");
        const auto batch = desktoptest::awaitTask(
            kit::readSecretServiceBatch(QStringLiteral("kit-batch"), {QStringLiteral("kit.batch.json")}));
        // Unset before the result is checked: a failing QVERIFY returns at once, and the variable
        // would stay set for the cases that follow in this process.
        qunsetenv("QTKEYCHAIN_BACKEND");
        QVERIFY(!batch.has_value());
    }

    // Each fetched answer serves one read. The batch holds a, b and missing; a and missing are
    // read from it with reads still 0, the second read of a goes to the store (1), and so does b
    // after the drop (2).
    void readAheadHandsEachValueOutOnce()
    {
        auto store = std::make_shared<CountingStore>();
        store->setEntry(QStringLiteral("a"), QStringLiteral("1"));
        store->setEntry(QStringLiteral("b"), QStringLiteral("2"));
        kit::ReadAheadSecureStore ahead(store);
        ahead.readAhead({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("missing")});
        // Checked without awaiting anything, so the batch has to be started within the readAhead
        // call itself.
        QCOMPARE(store->batches, 1);
        // Changed behind the batch's back: the first read still gets what was fetched, the next the store's.
        store->setEntry(QStringLiteral("a"), QStringLiteral("changed"));
        QCOMPARE(desktoptest::awaitTask(ahead.read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(desktoptest::awaitTask(ahead.read(QStringLiteral("missing"))), std::nullopt);
        // Known absence counts as an answer too: reading the missing key did not reach the store.
        QCOMPARE(store->reads, 0);
        QCOMPARE(desktoptest::awaitTask(ahead.read(QStringLiteral("a"))),
            std::optional<QString>(QStringLiteral("changed")));
        QCOMPARE(store->reads, 1);
        // Dropped: the store answers.
        ahead.dropReadAhead();
        // The value is "2" from either source, so only the counter below proves that the fetched
        // copy was dropped.
        QCOMPARE(desktoptest::awaitTask(ahead.read(QStringLiteral("b"))), std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(store->reads, 2);
    }

    void readAheadYieldsToWritesAndFailures_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("written") << QStringLiteral("write");
        QTest::newRow("removed") << QStringLiteral("remove");
        QTest::newRow("batch failed") << QStringLiteral("fail");
    }
    // In each row the fetched answer is unusable by the time of the last read, which must go to
    // the store exactly once. For "write", the batch fetched "old" but the read has to return
    // "new".
    void readAheadYieldsToWritesAndFailures()
    {
        QFETCH(QString, change);
        auto store = std::make_shared<CountingStore>();
        store->setEntry(QStringLiteral("k"), QStringLiteral("old"));
        kit::ReadAheadSecureStore ahead(store);
        if (change == QLatin1String("fail")) {
            // Set before readAhead so that the batch itself fails; readAhead must not pass that
            // failure on to its caller.
            store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        }
        ahead.readAhead({QStringLiteral("k")});
        std::optional<QString> expected = QStringLiteral("old");
        if (change == QLatin1String("write")) {
            desktoptest::awaitTask(ahead.write(QStringLiteral("k"), QStringLiteral("new")));
            expected = QStringLiteral("new");
        } else if (change == QLatin1String("remove")) {
            desktoptest::awaitTask(ahead.remove(QStringLiteral("k")));
            expected = std::nullopt;
        } else {
            // The store works again and still holds "old", so the failed batch must not be
            // remembered as a failure or as an absent key.
            store->setFailure(std::nullopt);
        }
        QCOMPARE(desktoptest::awaitTask(ahead.read(QStringLiteral("k"))), expected);
        QCOMPARE(store->reads, 1);
    }

    void failureInjection()
    {
        kit::MemorySecureStore store;
        store.setFailure(kit::SecureStoreFailure::Kind::unavailable);
        try {
            desktoptest::awaitTask(store.read(QStringLiteral("kit.any")));
            // Reached only if the read did not throw.
            QFAIL("read should have failed");
        } catch (const kit::SecureStoreFailure &failure) {
            QCOMPARE(failure.kind(), kit::SecureStoreFailure::Kind::unavailable);
        }
    }
};

int main(int argc, char **argv)
{
    // A result of 0 or more is the finished run's exit code; a negative one means the tests are to
    // run here, in this process.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {}); rc >= 0) {
        return rc;
    }
    QCoreApplication app(argc, argv);
    TestKeychainSecureStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_secure_store.moc"
