#include <QTest>

#include "kit/async/owned_sleep.h"

#include <QObject>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What a coroutine waiting on an object's behalf learns, and whether it has run to its end.
struct Waiter
{
    std::optional<bool> elapsed;
    bool ended = false;
};

QCoro::Task<> waitOnBehalfOf(QObject *owner, std::chrono::milliseconds delay, Waiter *waiter)
{
    waiter->elapsed = co_await kit::sleepFor(owner, delay);
    waiter->ended = true;
}

} // namespace

class TestOwnedSleep : public QObject
{
    Q_OBJECT

private slots:
    void aWaitEndsWithItsOwner_data()
    {
        QTest::addColumn<QString>("owner"); // what becomes of the owner
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("elapsed");
        QTest::newRow("lives: the delay passes") << "lives" << 20 << true;
        QTest::newRow("destroyed during the wait") << "destroyed" << 600000 << false;
        QTest::newRow("gone before the wait") << "gone" << 600000 << false;
    }
    void aWaitEndsWithItsOwner()
    {
        // A delay of ten minutes can only end in this test with its owner, and then at once, without the event loop:
        // at exit no loop turns again, and a wait left suspended there is never freed.
        QFETCH(QString, owner);
        QFETCH(int, delayMs);
        QFETCH(bool, elapsed);
        auto object = std::make_unique<QObject>();
        if (owner == u"gone") {
            object.reset();
        }
        Waiter waiter;
        QCoro::Task<> task = waitOnBehalfOf(object.get(), std::chrono::milliseconds(delayMs), &waiter);
        if (owner == u"destroyed") {
            QVERIFY(!waiter.ended);
            object.reset();
        }
        if (owner == u"lives") {
            QTRY_VERIFY(waiter.ended);
        }
        QVERIFY(waiter.ended);
        QVERIFY(task.isReady());
        QCOMPARE(waiter.elapsed, std::optional<bool>(elapsed));
    }

    void anOwnerThatOutlivesTheWaitIsLeftAlone()
    {
        // The wait has let go of its owner once over: the owner's end later calls nothing back.
        auto object = std::make_unique<QObject>();
        Waiter waiter;
        QCoro::Task<> task = waitOnBehalfOf(object.get(), 1ms, &waiter);
        QTRY_VERIFY(waiter.ended);
        QCOMPARE(waiter.elapsed, std::optional<bool>(true));
        waiter.elapsed.reset();
        object.reset();
        QVERIFY(!waiter.elapsed);
    }
};

QTEST_GUILESS_MAIN(TestOwnedSleep)
#include "tst_owned_sleep.moc"
