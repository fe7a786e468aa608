#include "kit/securestore/keychain_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "support/desktop_env.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>
#include <QTest>

#include <memory>

using kit::SecureStore;

// The store contract, run against the real keychain (gnome-keyring on a private bus) and the in-memory double.
class TestKeychainSecureStore : public QObject
{
    Q_OBJECT

private:
    desktoptest::DesktopEnv m_env;

    std::unique_ptr<SecureStore> makeStore(const QString &kind, const QString &service)
    {
        if (kind == QLatin1String("keychain")) {
            return std::make_unique<kit::KeychainSecureStore>(service);
        }
        return std::make_unique<kit::MemorySecureStore>();
    }

    static void addStores()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("keychain") << QStringLiteral("keychain");
        QTest::newRow("memory") << QStringLiteral("memory");
    }

private slots:
    void initTestCase() { QVERIFY(m_env.startKeyring()); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        const QString json = QStringLiteral(R"({"tokens":{"access":"a.b.c","refresh":"r"},"sip":"p@ss;w=rd"})");
        QTest::newRow("keychain json") << QStringLiteral("keychain") << json;
        QTest::newRow("keychain spanish text") << QStringLiteral("keychain") << QStringLiteral("contraseña ñandú €");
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
        QVERIFY(read.has_value());
        QCOMPARE(*read, value);
    }

    void missingEntry_data() { addStores(); }
    void missingEntry()
    {
        QFETCH(QString, kind);
        auto store = makeStore(kind, QStringLiteral("kit-test"));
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
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rl"), secret, desktoptest::sessionRoot()});
        QVERIFY(grep.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(grep.readAllStandardOutput()), QString());
    }

    void failureInjection()
    {
        kit::MemorySecureStore store;
        store.setFailure(kit::SecureStoreFailure::Kind::unavailable);
        try {
            desktoptest::awaitTask(store.read(QStringLiteral("kit.any")));
            QFAIL("read should have failed");
        } catch (const kit::SecureStoreFailure &failure) {
            QCOMPARE(failure.kind(), kit::SecureStoreFailure::Kind::unavailable);
        }
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {}); rc >= 0) {
        return rc;
    }
    QCoreApplication app(argc, argv);
    TestKeychainSecureStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_secure_store.moc"
