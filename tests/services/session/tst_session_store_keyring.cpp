/*
 * Repeats the save, load and delete path on KeychainSecureStore with a live keyring, and adds a
 * check that memory-only tests cannot make: whether tokens reach the disk in plain text. main()
 * enters the private session before any Qt application exists, then initTestCase() starts the
 * keyring that the test needs.
 */
#include <QTest>

#include "domain/entities/session.h"
#include "kit/securestore/keychain_secure_store.h"
#include "services/session/session_store.h"
#include "support/desktop_env.h"

#include <QProcess>

using namespace tervanis;

// The session store against a real Secret Service: gnome-keyring on a private session bus.
class TestSessionStoreKeyring : public QObject
{
    Q_OBJECT

    desktoptest::DesktopEnv m_env;

private slots:
    // When this check fails, QtTest runs none of the test functions.
    void initTestCase() { QVERIFY(m_env.startKeyring()); }

    void saveLoadDelete()
    {
        // Must outlive the session store, which works through its address.
        kit::KeychainSecureStore keychain(QStringLiteral("tervanis-test"));
        SecureSessionStore store(&keychain);
        Session session;
        session.userId = QStringLiteral("usr-keyring");
        // Both tokens share the ending "canary-91c2", so one search finds either of them.
        session.tokens = Tokens {QStringLiteral("access-canary-91c2"), QStringLiteral("refresh-canary-91c2"),
            QDateTime::currentDateTimeUtc().addSecs(3600)};

        QVERIFY(desktoptest::awaitTask(store.saveSession(session)));
        QVERIFY(desktoptest::awaitTask(store.hasStoredSession()));
        const std::optional<Session> loaded = desktoptest::awaitTask(store.loadSession());
        QVERIFY(loaded);
        QCOMPARE(loaded->userId, QStringLiteral("usr-keyring"));
        QCOMPARE(loaded->tokens.refreshToken, QStringLiteral("refresh-canary-91c2"));

        // The keyring is encrypted on disk: no file of the session holds a token as it stands.
        QProcess grep;
        // Runs while the entry is still stored; after clearSession() it would prove nothing. With
        // -l, grep prints only the names of matching files, so a failed comparison shows where the
        // token was found.
        grep.start(
            QStringLiteral("grep"), {QStringLiteral("-rl"), QStringLiteral("canary-91c2"), desktoptest::sessionRoot()});
        QVERIFY(grep.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(grep.readAllStandardOutput()), QString());

        desktoptest::awaitTask(store.clearSession());
        QVERIFY(!desktoptest::awaitTask(store.hasStoredSession()));
        QVERIFY(!desktoptest::awaitTask(store.loadSession()));
        desktoptest::awaitTask(store.clearSession()); // deleting a missing entry succeeds
    }
};

int main(int argc, char **argv)
{
    // A result of 0 or more is the exit code and ends main() here; a negative one means that this
    // process goes on to run the tests.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {}); rc >= 0) {
        return rc;
    }
    QCoreApplication app(argc, argv);
    TestSessionStoreKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_store_keyring.moc"
