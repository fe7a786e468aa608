/*
 * Pins down when and to whom the event stream delivers. add() only queues an event for those
 * listening at that moment, and the callbacks run on a later turn of the event loop. Cancelling
 * takes effect at once, even for events already queued, while closing lets the queued events
 * through before the done callbacks. The listeners append to string lists, which the QTRY checks
 * compare while they run the loop.
 */
#include <QTest>
#include <QJsonObject>

#include "services/realtime/realtime_event_stream.h"

using tervanis::RealtimeEvent;
using tervanis::RealtimeEventStream;

// The broadcast behind the realtime channel: subscribers rely on its delivery rules.
class TestRealtimeEventStream : public QObject
{
    Q_OBJECT

    static RealtimeEvent event(const QString &type) { return RealtimeEvent {type, QJsonObject {{"n", type}}}; }

private slots:
    void deliversLaterToListenersPresentWhenAdded()
    {
        RealtimeEventStream stream;
        QStringList first;
        QStringList second;
        QStringList late;
        // The returned subscription must be kept: when it is destroyed, the listener is removed.
        auto a = stream.listen([&](const RealtimeEvent &e) { first << e.type; });
        auto b = stream.listen([&](const RealtimeEvent &e) { second << e.type; });

        stream.add(event("uno"));
        stream.add(event("dos"));
        QVERIFY2(first.isEmpty(), "delivery must wait for a later turn of the event loop");
        auto c = stream.listen([&](const RealtimeEvent &e) { late << e.type; });

        QTRY_COMPARE(first, (QStringList {"uno", "dos"}));
        // A plain comparison, as the second listener must have both events by the time the first
        // one has them.
        QCOMPARE(second, (QStringList {"uno", "dos"}));
        QVERIFY2(late.isEmpty(), "a listener added after an event was put must not receive it");

        stream.add(event("tres"));
        QTRY_COMPARE(late, QStringList {"tres"});
    }

    void cancelledListenerGetsNothingMore()
    {
        RealtimeEventStream stream;
        QStringList kept;
        QStringList cancelled;
        // Declared empty ahead of the canceller, whose callback refers to it, and filled in
        // afterwards.
        RealtimeEventStream::Subscription gone;
        // Registered first, so it cancels the later listener while an event is being delivered.
        auto canceller = stream.listen([&](const RealtimeEvent &) { gone.cancel(); });
        gone = stream.listen([&](const RealtimeEvent &e) { cancelled << e.type; });
        auto keep = stream.listen([&](const RealtimeEvent &e) { kept << e.type; });

        stream.add(event("uno"));
        QTRY_COMPARE(kept, QStringList {"uno"});
        QVERIFY(cancelled.isEmpty());
        QVERIFY(!gone.isActive());

        // Cancelled between the put and the delivery.
        stream.add(event("dos"));
        // "dos" is already queued for this listener and must still be dropped. The witness joins
        // after "tres", so "cuatro" is the first event it may see; once that arrives, the earlier
        // deliveries are over and the check on kept is conclusive.
        keep.cancel();
        stream.add(event("tres"));
        auto witness = stream.listen([&](const RealtimeEvent &e) { cancelled << e.type; });
        stream.add(event("cuatro"));
        QTRY_COMPARE(cancelled, QStringList {"cuatro"});
        QCOMPARE(kept, QStringList {"uno"});

        // The canceller and the witness are left. The scoped listener raises the count to 3 and
        // leaving its block takes it back to 2.
        QCOMPARE(stream.listenerCount(), 2);
        {
            auto scoped = stream.listen([](const RealtimeEvent &) {});
            QCOMPARE(stream.listenerCount(), 3);
        }
        QCOMPARE(stream.listenerCount(), 2);
    }

    void closeEndsEveryStreamAfterPendingEvents()
    {
        auto stream = std::make_unique<RealtimeEventStream>();
        QStringList log;
        auto a = stream->listen([&](const RealtimeEvent &e) { log << "a:" + e.type; }, [&] { log << "a:done"; });
        auto b = stream->listen([&](const RealtimeEvent &e) { log << "b:" + e.type; }, [&] { log << "b:done"; });

        stream->add(event("uno"));
        stream->close();
        // Put after the close, so it must vanish without reaching either listener.
        stream->add(event("ignored"));
        // The owner may go away right after closing; the pending deliveries still happen.
        stream.reset();

        // The order is fixed: the pending event goes to both listeners before the first of them is
        // told that the stream is done.
        QTRY_COMPARE(log, (QStringList {"a:uno", "b:uno", "a:done", "b:done"}));
        QVERIFY(!a.isActive());
    }

    void listeningToAClosedStreamEndsAtOnce()
    {
        RealtimeEventStream stream;
        stream.close();
        bool done = false;
        auto subscription = stream.listen([](const RealtimeEvent &) {}, [&] { done = true; });
        // The handle is inactive as soon as listen() returns, while the done callback may still
        // need a turn of the event loop.
        QVERIFY(!subscription.isActive());
        QTRY_VERIFY(done);
    }

    void throwingListenerDoesNotStopOthers()
    {
        QTemporaryDir home;
        qputenv("APPDATA", home.path().toUtf8());
        RealtimeEventStream stream;
        QStringList got;
        // Registered first, so it throws before the other listener has its turn. The second event
        // shows that the stream also carries on after a throw.
        auto bad = stream.listen([](const RealtimeEvent &) { throw std::runtime_error("listener roto"); });
        auto good = stream.listen([&](const RealtimeEvent &e) { got << e.type; });
        stream.add(event("uno"));
        stream.add(event("dos"));
        QTRY_COMPARE(got, (QStringList {"uno", "dos"}));
    }
};

// An event loop without a GUI is enough here, as no widgets are involved.
QTEST_GUILESS_MAIN(TestRealtimeEventStream)
#include "tst_realtime_event_stream.moc"
