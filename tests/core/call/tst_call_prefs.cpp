/*
 * Checks how the auto-answer switch and its delay are read from and written to the secure store.
 * Before each test `init()` installs a fresh in-memory store as the application's store, and the
 * `CallPrefsStore` objects made later work on it. Tests put raw text in through `m_store` and read
 * it back with `loadPrefs()`, or save through `runToEnd()` and look at the entries. The last test
 * takes the same path through the cached provider.
 */
#include <QTest>

#include "core/call/call_prefs.h"
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "support/standin_wait.h"

using namespace tervanis;
using testsupport::waitForTask;

namespace {

const QString kAutoAnswer = QString::fromLatin1(CallPrefsStore::autoAnswerKey);
const QString kDelay = QString::fromLatin1(CallPrefsStore::autoAnswerDelayKey);

// A store whose reads of one key fail, to show that the other key is still read.
class OneKeyFailingStore : public kit::MemorySecureStore
{
public:
    // Compared at every read, so a test can move the failure to another key between two loads.
    QString failingKey;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (key == failingKey) {
            // This function is a coroutine, so the exception is kept in the task and reaches the
            // reader when the task is awaited, not at the call.
            throw kit::SecureStoreFailure(kit::SecureStoreFailure::Kind::unavailable, QStringLiteral("locked"));
        }
        co_return co_await kit::MemorySecureStore::read(key);
    }
};

// Result shared by the waiting test and the coroutine: `finished` is set on success and on failure
// alike, and `error` stays null unless the task threw.
struct Finished
{
    bool finished = false;
    std::exception_ptr error;
};

// Both parameters are taken by value, so the coroutine keeps the task and the result alive even if
// `runToEnd()` stops waiting first.
QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<Finished> out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set last, because `runToEnd()` copies the result as soon as it sees this flag; `error` must
    // already be in place.
    out->finished = true;
}

// Processes events until the task ends or 30 seconds pass. A timeout is not reported separately:
// it shows as `finished == false`, which is why callers check that field.
Finished runToEnd(QCoro::Task<> task)
{
    auto out = std::make_shared<Finished>();
    auto runner = collect(std::move(task), out);
    (void)QTest::qWaitFor([&out] { return out->finished; }, 30000);
    return *out;
}

CallPrefs loadPrefs()
{
    const auto outcome = waitForTask(CallPrefsStore().load());
    // A failed load becomes {true, -1}, a pair that no test expects, so it cannot be mistaken for
    // the defaults {false, 0}.
    return outcome.value.value_or(CallPrefs {true, -1});
}

} // namespace

class TestCallPrefs : public QObject
{
    Q_OBJECT

    std::shared_ptr<kit::MemorySecureStore> m_store;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
    }

    void nothingStoredGivesOffAndNoDelay() { QCOMPARE(loadPrefs(), (CallPrefs {false, 0})); }

    void storedTextsReadAsTheyShould_data()
    {
        QTest::addColumn<QString>("autoAnswer");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<bool>("expectedOn");
        QTest::addColumn<int>("expectedDelay");
        QTest::newRow("on, seven seconds") << "true" << "7" << true << 7;
        // Only the exact lower-case text "true" turns the switch on; the delay is still read when
        // the switch is off, here as 3.
        QTest::newRow("capitals are not true") << "TRUE" << "3" << false << 3;
        QTest::newRow("one is not true") << "1" << "0" << false << 0;
        QTest::newRow("above ten clamps") << "true" << "15" << true << 10;
        QTest::newRow("negative clamps to zero") << "true" << "-2" << true << 0;
        QTest::newRow("letters give zero") << "true" << "abc" << true << 0;
        // The text is not rounded or cut to 2: whatever is not a whole number counts as 0.
        QTest::newRow("a fraction gives zero") << "false" << "2.5" << false << 0;
        QTest::newRow("empty gives zero") << "true" << "" << true << 0;
        // 99999999999 does not fit in a 32-bit int, whose largest value is 2147483647. Parsing it
        // as one would fail and give 0, while the expected result is the upper limit of 10.
        QTest::newRow("a huge number still clamps") << "true" << "99999999999" << true << 10;
    }
    void storedTextsReadAsTheyShould()
    {
        QFETCH(QString, autoAnswer);
        QFETCH(QString, delay);
        QFETCH(bool, expectedOn);
        QFETCH(int, expectedDelay);
        m_store->setEntry(kAutoAnswer, autoAnswer);
        m_store->setEntry(kDelay, delay);
        QCOMPARE(loadPrefs(), (CallPrefs {expectedOn, expectedDelay}));
    }

    void oneUnreadableKeyLeavesTheOtherRead()
    {
        auto store = std::make_shared<OneKeyFailingStore>();
        // Replaces the store from `init()`, so `m_store` plays no part in this test.
        setAppSecureStore(store);
        store->setEntry(kAutoAnswer, QStringLiteral("true"));
        store->setEntry(kDelay, QStringLiteral("4"));

        store->failingKey = kAutoAnswer;
        QCOMPARE(loadPrefs(), (CallPrefs {false, 4}));
        store->failingKey = kDelay;
        QCOMPARE(loadPrefs(), (CallPrefs {true, 0}));
    }

    void saveWritesTheSwitchAndNeverTheDelay()
    {
        QVERIFY(runToEnd(CallPrefsStore().saveAutoAnswer(true)).finished);
        QCOMPARE(m_store->entries().value(kAutoAnswer), QStringLiteral("true"));
        QVERIFY(runToEnd(CallPrefsStore().saveAutoAnswer(false)).finished);
        QCOMPARE(m_store->entries().value(kAutoAnswer), QStringLiteral("false"));
        QVERIFY(!m_store->entries().contains(kDelay));
    }

    void aFailedWriteReachesTheCaller()
    {
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        // Loading replaces an unreadable value with its default, but saving must hand the
        // exception on, or the caller would take the switch as stored.
        const auto outcome = runToEnd(CallPrefsStore().saveAutoAnswer(true));
        QVERIFY(outcome.finished);
        QVERIFY(outcome.error);
    }

    void cachedLoaderShowsTheSavedSwitchAfterInvalidation()
    {
        m_store->setEntry(kDelay, QStringLiteral("3"));
        kit::ProviderContainer container;
        // The provider loads asynchronously, so its value is polled for while events are
        // processed.
        QTRY_VERIFY(container.read(callPrefsProvider).hasValue());
        QCOMPARE(container.read(callPrefsProvider).value(), (CallPrefs {false, 3}));

        QVERIFY(runToEnd(container.read(callPrefsStoreProvider)->saveAutoAnswer(true)).finished);
        // Kept until invalidated: the settings switch invalidates it after saving.
        QCOMPARE(container.read(callPrefsProvider).value(), (CallPrefs {false, 3}));
        container.invalidate(callPrefsProvider);
        // The reload is asynchronous too. Comparing optionals lets a poll that finds no value yet
        // count as a mismatch and try again.
        QTRY_COMPARE(container.read(callPrefsProvider).valueOrNull(), std::optional<CallPrefs>(CallPrefs {true, 3}));
        container.dispose();
    }
};

QTEST_GUILESS_MAIN(TestCallPrefs)
#include "tst_call_prefs.moc"
