/*
 * Checks the providers that keep polling: that they repeat, report failures, recover, and stop
 * when nobody listens. Poll periods are overridden to be short, and the tests wait with QTRY
 * macros on request counts or provider states, not on fixed delays. A response registered later
 * for a path is served first, and once its times() are used up the earlier one answers again,
 * which is how a failure followed by a recovery is scripted. The last two tests need no server:
 * they cover the message status overrides and the matching of dialled digits to contacts.
 */
#include <QTest>
#include <QJsonObject>

#include "data/providers/conversation_providers.h"
#include "data/providers/live_providers.h"
#include "provider_test_env.h"

using namespace tervanis;
using namespace tervanis::testsupport;
using namespace std::chrono_literals;

namespace {
const QString kQueues = QStringLiteral("/api/v1/contact-center/agents/me/queue-stats");
const QString kSla = QStringLiteral("/api/v1/contact-center/wallboard/sla");
const QString kConversations = QStringLiteral("/api/v1/contact-center/conversations/me/active");
const QString kQueue = QStringLiteral("/api/v1/contact-center/queue");
const QString kMessages = QStringLiteral("/api/v1/contact-center/conversations/c1/messages");

// Short periods: the loops run exactly as in the application, only faster.
std::vector<kit::Override> fastPeriods()
{
    // At 150 ms a loop can run about thirty times within the default five-second limit of the QTRY
    // macros, so waiting for three or four polls leaves a wide margin.
    return {chatInboxPollPeriodProvider.overrideWithValue(150ms),
        conversationMessagesPollPeriodProvider.overrideWithValue(150ms),
        queuesLivePeriodProvider.overrideWithValue(150ms), directoryLivePeriodProvider.overrideWithValue(150ms)};
}

QJsonObject queueList(const QString &name)
{
    return dataList({QJsonObject {{"queue_id", name}, {"queue_name", name}}});
}

// The message id is always "m1", so only the content tells which registered response a poll
// delivered.
QJsonObject messageList(const QString &content)
{
    return dataList({QJsonObject {{"id", "m1"}, {"content", content}, {"sender_type", "customer"}}});
}

// Gives an empty string while there is no value or the list is empty, so a QTRY comparison can
// evaluate it repeatedly without touching a missing element.
template<typename V>
QString firstContent(const V &value)
{
    return value.hasValue() && !value.value().isEmpty() ? value.value().first().content : QString();
}
} // namespace

// Polls continue while a test is checking, so running counts are mostly compared with >= or >.
// Exact comparisons are kept for counts captured at a definite moment or after polling has
// stopped.
class TestPolledProviders : public QObject
{
    Q_OBJECT
private slots:
    // The poller emits a counter starting at 0, and its ticks must refresh both the agent's
    // conversations and the queue behind the inbox.
    void inboxPollerRefreshesBothSources()
    {
        ProviderTestEnv t(fastPeriods());
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kConversations).json(dataList({conversationJson("A")}));
        t.env.standIn.on("GET", kQueue).json(dataList({}));
        auto inbox = t.container->listen(inboxProvider, [](const auto &, const auto &) {});
        std::optional<qint64> first;
        // Only the first value is stored, because by the time the test looks the counter may have
        // moved on. The read after it covers a value that was already there when listening began.
        auto poller = t.container->listen(chatInboxPollerProvider, [&first](const auto &, const auto &next) {
            if (!first && next.hasValue()) {
                first = next.value();
            }
        });
        if (!first && t.container->read(chatInboxPollerProvider).hasValue()) {
            first = t.container->read(chatInboxPollerProvider).value();
        }
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, qint64(0));
        QTRY_VERIFY(t.container->read(chatInboxPollerProvider).valueOr(0) >= 2);
        // Three requests stand for the initial load and at least two refreshes, in line with the
        // counter having reached 2.
        QTRY_VERIFY(t.requestsTo(kConversations) >= 3);
        QTRY_VERIFY(t.requestsTo(kQueue) >= 3);
    }

    // Separates two kinds of failure: one before any value ends the stream until it is
    // invalidated, while a later one must not stop the polling.
    void conversationMessagesRecoverAfterRetry()
    {
        ProviderTestEnv t(fastPeriods());
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kMessages).json(messageList("primero"));
        // Registered last and limited to one use, so the first fetch fails and the retry falls
        // back to "primero".
        t.env.standIn.on("GET", kMessages).json(QJsonObject {{"message", "error"}}).status(500).times(1);
        const auto &member = conversationMessagesProvider(QStringLiteral("c1"));
        auto subscription = t.container->listen(member, [](const auto &, const auto &) {});
        QTRY_VERIFY(t.container->read(member).hasError());
        // The first failure ends the stream: it asks nothing more until it is retried.
        const int afterFailure = t.requestsTo(kMessages);
        // Invalidating is the retry: it rebuilds the member and starts its stream again.
        t.container->invalidate(member);
        QTRY_COMPARE(firstContent(t.container->read(member)), QStringLiteral("primero"));
        QVERIFY(t.requestsTo(kMessages) > afterFailure);
        QVERIFY(!t.container->read(member).hasError());

        // A later failure keeps the list; the next poll shows fresh data.
        t.env.standIn.on("GET", kMessages).json(messageList("segundo"));
        t.env.standIn.on("GET", kMessages).json(QJsonObject {{"message", "error"}}).status(500).times(1);
        QTRY_COMPARE(firstContent(t.container->read(member)), QStringLiteral("segundo"));
        QVERIFY(!t.container->read(member).hasError());
    }

    // The queue poll says when its fetches fail (the dashboard shows its banner then): in error from the first failed
    // fetch, polling on all the while, and cleared by the first fetch that succeeds.
    void liveQueuesReportFailuresUntilAFetchSucceeds()
    {
        ProviderTestEnv t(fastPeriods());
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kQueues).json(queueList("Ventas"));
        t.env.standIn.on("GET", kQueues).json(QJsonObject {}).status(500).times(3);
        int errorsBeforeValue = 0;
        int fetchesAtFirstValue = 0;
        // The request count is captured inside the callback, at the moment the first value
        // arrives; read afterwards, it could already include further polls.
        auto subscription = t.container->listen(queuesLiveProvider, [&](const auto &, const auto &next) {
            if (next.hasError() && !next.hasValue()) {
                ++errorsBeforeValue;
            }
            if (next.hasValue() && fetchesAtFirstValue == 0) {
                fetchesAtFirstValue = t.requestsTo(kQueues);
            }
        });
        QVERIFY(t.container->read(queuesLiveProvider).isLoading());
        QTRY_VERIFY(t.container->read(queuesLiveProvider).hasValue());
        // Three failures and one success make four fetches. An error shown only once, or a loop
        // that ended at an error, would break one of these two counts.
        QCOMPARE(fetchesAtFirstValue, 4); // three failed fetches, each one reported
        QCOMPARE(errorsBeforeValue, 3);
        QCOMPARE(t.container->read(queuesLiveProvider).value().first().name, QStringLiteral("Ventas"));
        QVERIFY(!t.container->read(queuesLiveProvider).hasError());
    }

    // Closing one of two subscriptions must leave the loop running; leaving the scope drops the
    // other, and then the provider has to disappear from the container.
    void pollingStopsWhenTheLastWatcherLeaves()
    {
        ProviderTestEnv t(fastPeriods());
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kQueues).json(queueList("Ventas"));
        t.env.standIn.on("GET", kSla).json(QJsonObject {{"data", QJsonObject {}}});
        {
            auto first = t.container->listen(queuesLiveProvider, [](const auto &, const auto &) {});
            auto second = t.container->listen(queuesLiveProvider, [](const auto &, const auto &) {});
            QTRY_VERIFY(t.requestsTo(kQueues) >= 2);
            first.close();
            const int withOneWatcher = t.requestsTo(kQueues);
            QTRY_VERIFY(t.requestsTo(kQueues) > withOneWatcher); // one watcher keeps it polling
        }
        QTRY_VERIFY(!t.container->contains(queuesLiveProvider));
        // The wallboard loop, on the same period, serves as the clock: three of its polls, none of the queues.
        auto clock = t.container->listen(queueSlaLiveProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(t.requestsTo(kSla) >= 1);
        const int stopped = t.requestsTo(kQueues); // a fetch in flight at the stop has arrived by now
        // Going from at least one to at least four wallboard polls spans about three periods, long
        // enough for a surviving queue loop to have sent another request.
        QTRY_VERIFY(t.requestsTo(kSla) >= 4);
        QCOMPARE(t.requestsTo(kQueues), stopped);
    }

    // Each row lists the calls in order, the resulting map from conversation to message to status,
    // and how many times listeners are told.
    void statusOverrides_data()
    {
        using Set = QList<QStringList>; // conversation id, message id, status
        QTest::addColumn<Set>("sets");
        QTest::addColumn<MessageStatusMap>("expected");
        QTest::addColumn<int>("notifications");
        // "seen" is not a known status and is stored as "sent", not dropped, so it still counts as
        // a change.
        QTest::newRow("read, then an unknown status for another message")
            << Set {{"c1", "m1", "read"}, {"c1", "m2", "seen"}}
            << MessageStatusMap {{"c1", {{"m1", "read"}, {"m2", "sent"}}}} << 2;
        // "delivered" replaces "read": the statuses have no ranking, and the last call decides.
        QTest::newRow("the latest event wins") << Set {{"c1", "m1", "read"}, {"c1", "m1", "delivered"}}
                                               << MessageStatusMap {{"c1", {{"m1", "delivered"}}}} << 2;
        QTest::newRow("an empty status is sent")
            << Set {{"c1", "m1", ""}} << MessageStatusMap {{"c1", {{"m1", "sent"}}}} << 1;
        // A missing conversation id or message id makes the call a no-op, without even a
        // notification.
        QTest::newRow("empty ids change nothing")
            << Set {{"", "m1", "read"}, {"c1", "", "read"}} << MessageStatusMap {} << 0;
        QTest::newRow("conversations are kept apart")
            << Set {{"c1", "m1", "read"}, {"c2", "m1", "delivered"}}
            << MessageStatusMap {{"c1", {{"m1", "read"}}}, {"c2", {{"m1", "delivered"}}}} << 2;
    }
    void statusOverrides()
    {
        using Set = QList<QStringList>;
        QFETCH(Set, sets);
        QFETCH(MessageStatusMap, expected);
        QFETCH(int, notifications);
        // A bare container is enough, as these overrides are set locally and nothing is fetched.
        kit::ProviderContainer container;
        QVERIFY(container.read(messageStatusOverridesProvider).isEmpty());
        int notified = 0;
        auto subscription
            = container.listen(messageStatusOverridesProvider, [&notified](const auto &, const auto &) { ++notified; });
        for (const QStringList &set : sets) {
            container.notifier(messageStatusOverridesProvider).set(set[0], set[1], set[2]);
        }
        QCOMPARE(container.read(messageStatusOverridesProvider), expected);
        QCOMPARE(notified, notifications);
    }

    // Typed text is matched against the start of an extension or the digits of a number, over the
    // contact list in matchDialed.
    void matchDialed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // contact id, "" for none
        // "1" begins extension 101, so the empty result shows the minimum of two characters.
        QTest::newRow("one character matches nothing") << "1"
                                                       << "";
        QTest::newRow("two digits that begin an extension") << "20"
                                                            << "ext";
        // Stripped to digits, "+52 (55) 12-34" becomes 52551234, which contains 5512.
        QTest::newRow("digits inside a formatted number") << "5512"
                                                          << "num";
        QTest::newRow("a star only through an extension") << "*7"
                                                          << "star";
        // Numbers are reduced to digits before comparing, so the typed plus finds nothing, even
        // though one contact's number is written with +52.
        QTest::newRow("a plus never matches a number") << "+52"
                                                       << "";
        // Both 101 and 105 begin with 10; the contact that comes first in the list is returned.
        QTest::newRow("the earlier contact wins") << "10"
                                                  << "first";
        QTest::newRow("nothing matches") << "999"
                                         << "";
    }
    void matchDialed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const QList<Contact> contacts {Contact {.id = "first", .extension = "101", .number = "(33) 1010"},
            Contact {.id = "ext", .extension = "2001"},
            Contact {.id = "num", .extension = "300", .number = "+52 (55) 12-34"},
            Contact {.id = "star", .extension = "*72"}, Contact {.id = "second", .extension = "105"}};
        // The namespace is needed: inside this class the plain name means the test slot, which
        // hides the function under test.
        const std::optional<Contact> found = tervanis::matchDialed(contacts, typed);
        QCOMPARE(found ? found->id : QString(), expected);
    }
};

QTEST_MAIN(TestPolledProviders)
#include "tst_polled_providers.moc"
