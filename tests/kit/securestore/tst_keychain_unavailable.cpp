/*
 * Checks that the keychain store reports a failure when its session bus has no Secret Service.
 * main asks for a bare bus, and a single data-driven case then tries a read, a write or a remove
 * per row. Each must throw an "unavailable" failure with a message, after which the session's home
 * is searched for the text the write row tried to store.
 */
#include "kit/securestore/keychain_secure_store.h"
#include "support/desktop_env.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>
#include <QTest>

#include <functional>

using Kind = kit::SecureStoreFailure::Kind;

// A session bus without a Secret Service: every operation fails as "unavailable", never silently and never
// by writing somewhere else.
class TestKeychainUnavailable : public QObject
{
    Q_OBJECT

private slots:
    void everyOperationFails_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("read") << 0;
        QTest::newRow("write") << 1;
        QTest::newRow("remove") << 2;
    }
    void everyOperationFails()
    {
        QFETCH(int, operation);
        kit::KeychainSecureStore store(QStringLiteral("kit-test"));
        const QString key = QStringLiteral("kit.key");
        try {
            switch (operation) {
            case 0:
                desktoptest::awaitTask(store.read(key));
                break;
            case 1:
                desktoptest::awaitTask(store.write(key, QStringLiteral("secret")));
                break;
            // Row value 2, remove, lands here.
            default:
                desktoptest::awaitTask(store.remove(key));
                break;
            }
            // Reached only when the chosen operation did not throw.
            QFAIL("the operation should have failed");
        } catch (const kit::SecureStoreFailure &failure) {
            QCOMPARE(failure.kind(), Kind::unavailable);
            QVERIFY(!failure.message().isEmpty());
        }
        QProcess grep;
        grep.start(QStringLiteral("grep"),
            {QStringLiteral("-rl"), QStringLiteral("secret"), desktoptest::sessionRoot() + QStringLiteral("/home")});
        // An unfinished grep has printed nothing yet, so its empty output would prove nothing.
        QVERIFY(grep.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(grep.readAllStandardOutput()), QString());
    }
};

int main(int argc, char **argv)
{
    // A negative result means the tests run in this process, on the bare bus.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = false, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QCoreApplication app(argc, argv);
    TestKeychainUnavailable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_unavailable.moc"
