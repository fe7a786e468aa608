/*
 * Checks how WindowPrefsStore turns stored text into flags, how it treats a failing secure store,
 * and when windowPrefsProvider reads again. The stores built here take no argument: they reach the
 * in-memory store that init installs through setAppSecureStore, so the tests can plant entries or
 * failures in m_store and look at what was written. Loads fall back to defaults on failure,
 * whereas saves hand the error to the caller.
 */
#include "core/window/window_prefs_store.h"
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "support/standin_wait.h"

#include <QTest>

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// Gives a task without a result a value to report, so that waitForTask can handle it. If the task
// throws, the exception leaves through co_await and true is never returned. Taking the task by
// value keeps it alive in the coroutine frame.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// waitForTask for a task without a result.
tervanis::testsupport::TaskOutcome<bool> waitDone(QCoro::Task<> task)
{
    return tervanis::testsupport::waitForTask(finished(std::move(task)));
}

} // namespace

class TestWindowPrefs : public QObject
{
    Q_OBJECT

    std::shared_ptr<kit::MemorySecureStore> m_store;

private slots:
    // Runs before each test function and each data row, so entries and failures set in one do not
    // reach the next.
    void init()
    {
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
    }

    void read_data()
    {
        QTest::addColumn<QString>("closeToTray"); // null: not stored
        QTest::addColumn<QString>("startMinimized");
        QTest::addColumn<QString>("trayHint");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("expectTray");
        QTest::addColumn<bool>("expectMinimized");
        QTest::addColumn<bool>("expectHint");
        // Null strings leave the store empty, which shows the defaults: closing to the tray is on,
        // the other two are off.
        QTest::newRow("empty store") << QString() << QString() << QString() << false << true << false << false;
        QTest::newRow("all set") << "false"
                                 << "true"
                                 << "true" << false << false << true << true;
        // Only the exact text "true" counts as true. A stored text of another kind gives false
        // even for closeToTray, whose default is true.
        QTest::newRow("TRUE is not true") << "TRUE"
                                          << "TRUE"
                                          << "TRUE" << false << false << false << false;
        QTest::newRow("yes is not true") << "yes"
                                         << "yes"
                                         << "1" << false << false << false << false;
        // The entries alone would give false, true, true. Getting the defaults instead proves that
        // the failure decided the result.
        QTest::newRow("unreadable store") << "false"
                                          << "true"
                                          << "true" << true << true << false << false;
    }
    void read()
    {
        QFETCH(QString, closeToTray);
        QFETCH(QString, startMinimized);
        QFETCH(QString, trayHint);
        QFETCH(bool, unreadable);
        // A null closeToTray stands for all three entries being absent.
        if (!closeToTray.isNull()) {
            m_store->setEntry("tervanis.window.closeToTray", closeToTray);
            m_store->setEntry("tervanis.window.startMinimized", startMinimized);
            m_store->setEntry("tervanis.window.trayHintShown", trayHint);
        }
        if (unreadable) {
            m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        }
        const WindowPrefsStore store;
        // The value is dereferenced without a check, so a load must finish with a value even in
        // the unreadable row.
        QTEST(*waitForTask(store.loadCloseToTray()).value, "expectTray");
        QTEST(*waitForTask(store.loadStartMinimized()).value, "expectMinimized");
        QTEST(*waitForTask(store.loadTrayHintShown()).value, "expectHint");
        const auto pair = *waitForTask(store.load()).value;
        QTEST(pair.closeToTray, "expectTray");
        QTEST(pair.startMinimized, "expectMinimized");
    }

    void writesRoundTripAndErrorsReachTheCaller()
    {
        const WindowPrefsStore store;
        QVERIFY(!waitDone(store.saveCloseToTray(false)).error);
        QVERIFY(!waitDone(store.saveStartMinimized(true)).error);
        QVERIFY(!waitDone(store.saveTrayHintShown()).error);
        QCOMPARE(m_store->entries().value("tervanis.window.closeToTray"), QStringLiteral("false"));
        QCOMPARE(m_store->entries().value("tervanis.window.startMinimized"), QStringLiteral("true"));
        QCOMPARE(m_store->entries().value("tervanis.window.trayHintShown"), QStringLiteral("true"));

        // The entries written above stay in place; from here the store refuses access, and both
        // saves must pass that on.
        m_store->setFailure(kit::SecureStoreFailure::Kind::accessDenied);
        QVERIFY(waitDone(store.saveCloseToTray(true)).errorAs<kit::SecureStoreFailure>());
        QVERIFY(waitDone(store.saveTrayHintShown()).errorAs<kit::SecureStoreFailure>());
    }

    void providerReadsAgainWhenInvalidated()
    {
        kit::ProviderContainer container;
        // The first read starts the load, and the macro turns the event loop until the value has
        // arrived.
        QTRY_VERIFY(container.read(windowPrefsProvider).hasValue());
        QCOMPARE(container.read(windowPrefsProvider).value(), (WindowPrefs {true, false}));
        // This separate store object writes to the same secure store, but the provider's value
        // only follows after the invalidate below.
        QVERIFY(!waitDone(WindowPrefsStore().saveStartMinimized(true)).error);
        container.invalidate(windowPrefsProvider);
        // Compares optionals, so a moment without a value counts as not yet equal and the macro
        // tries again.
        QTRY_COMPARE(container.read(windowPrefsProvider).valueOrNull(), std::optional(WindowPrefs {true, true}));
    }
};

QTEST_GUILESS_MAIN(TestWindowPrefs)
#include "tst_window_prefs.moc"
