#include <QTest>

#include "kit/reactive/reactive.h"
#include "kit/reactive/signal_stream.h"

#include <QCoro/QCoroSignal>

#include <deque>
#include <stdexcept>

// A request the test answers by hand: the loader awaits it, the test calls answer() or fail().
class Pending : public QObject
{
    Q_OBJECT
public:
    int value = 0;
    bool failed = false;
    void answer(int v)
    {
        value = v;
        Q_EMIT done();
    }
    void fail()
    {
        failed = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// A service that reports changes by a signal, as the telephony engine does.
class Reporter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void reported(int value);
};

namespace {

std::deque<QPointer<Pending>> g_requests;
int g_fetches = 0;
bool g_streamEnded = false;

QCoro::Task<int> fetch()
{
    ++g_fetches;
    auto *request = new Pending;
    g_requests.push_back(request);
    co_await qCoro(request, &Pending::done);
    request->deleteLater();
    if (request->failed) {
        throw std::runtime_error("fetch failed");
    }
    co_return request->value;
}

Pending &request(size_t index)
{
    return *g_requests.at(index);
}

struct EndMarker
{
    ~EndMarker() { g_streamEnded = true; }
};

const kit::StateProvider<int> scopeProvider {"scopeProvider", 1};

const kit::FutureProvider<int> loaderProvider {
    "loaderProvider", [](kit::Ref &) -> QCoro::Task<int> { co_return co_await fetch(); }};
// Restarts whenever the watched scope changes.
const kit::FutureProvider<int> scopedLoaderProvider {"scopedLoaderProvider", [](kit::Ref &ref) -> QCoro::Task<int> {
                                                         const int scope = ref.watch(scopeProvider);
                                                         co_return scope * 100 + co_await fetch();
                                                     }};

// Polls: fetch, yield, wait. Failures of later fetches are skipped, as a live list does.
const kit::AutoDisposeStreamProvider<int> pollProvider {
    "pollProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<int> {
        EndMarker marker;
        for (;;) {
            co_yield co_await fetch();
            co_await ref.sleep(std::chrono::milliseconds(5));
        }
    }};
// Counts ticks without waiting on anything but the sleep.
const kit::AutoDisposeStreamProvider<int> tickProvider {
    "tickProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<int> {
        EndMarker marker;
        for (int tick = 0;; ++tick) {
            ++g_fetches;
            co_yield tick;
            co_await ref.sleep(std::chrono::milliseconds(5));
        }
    }};

const kit::AutoDisposeStreamProviderFamily<QString, QString> messagesProvider {
    "messagesProvider", [](kit::Ref &, const QString &conversation) -> QCoro::AsyncGenerator<QString> {
        const int n = co_await fetch(); // a failure here is the stream's error
        QString text = conversation + QString::number(n);
        co_yield text;
    }};

// Awaits two loaders, as a merge of two lists does; fails when the first fails.
const kit::FutureProvider<int> sumProvider {"sumProvider", [](kit::Ref &ref) -> QCoro::Task<int> {
                                                const int a = co_await ref.watchFuture(loaderProvider);
                                                const int b = co_await ref.watchFuture(scopedLoaderProvider);
                                                co_return a + b;
                                            }};

int g_familyLoads = 0;
const kit::AutoDisposeFutureProviderFamily<QString, QString> tagsProvider {
    "tagsProvider", [](kit::Ref &, const QString &conversation) -> QCoro::Task<QString> {
        ++g_familyLoads;
        co_return conversation + QStringLiteral(":tags");
    }};

// Polls as a live list does: a failed fetch is reported and the last data kept until the next poll, which comes
// only after a long pause here, so that only a restart polls again within a test.
const kit::StreamProvider<int> feedProvider {"feedProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<int> {
    for (;;) {
        std::optional<int> value;
        std::exception_ptr failure;
        try {
            value = co_await fetch();
        } catch (...) {
            failure = std::current_exception();
        }
        if (value) {
            co_yield *value;
        } else {
            kit::publishStreamFailure<int>(ref, failure);
        }
        co_await ref.sleep(std::chrono::hours(1));
    }
}};
// Left loading by the tests: a request of its own is out.
const kit::FutureProvider<int> slowLoaderProvider {
    "slowLoaderProvider", [](kit::Ref &) -> QCoro::Task<int> { co_return co_await fetch(); }};

std::weak_ptr<Reporter> g_reporter;
const kit::Provider<std::shared_ptr<Reporter>> reporterProvider {"reporterProvider", [](kit::Ref &) {
    auto reporter = std::make_shared<Reporter>();
    g_reporter = reporter;
    return reporter;
}};
// Holds the reporter for as long as it listens, as a stream of an engine's reports does.
const kit::StreamProvider<int> reportsProvider {"reportsProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<int> {
    EndMarker marker;
    const std::shared_ptr<Reporter> reporter = ref.watch(reporterProvider);
    kit::SignalStream<int> reports(ref, reporter.get(), &Reporter::reported);
    while (std::optional<int> value = co_await reports.next()) {
        co_yield *value;
    }
}};

} // namespace

class TestAsyncProviders : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        g_requests.clear();
        g_fetches = 0;
        g_familyLoads = 0;
        g_streamEnded = false;
    }

    // The stream follows the signal, and ends when its container goes: it must not keep the service it listens
    // to, nor itself, waiting for a signal that never comes.
    void signalStreamFollowsAndEndsWithTheContainer()
    {
        auto container = std::make_unique<kit::ProviderContainer>();
        QVERIFY(container->read(reportsProvider).isLoading());
        const std::shared_ptr<Reporter> reporter = g_reporter.lock();
        QVERIFY(reporter);
        Q_EMIT reporter->reported(1);
        Q_EMIT reporter->reported(2);
        QTRY_VERIFY(container->read(reportsProvider).hasValue() && container->read(reportsProvider).value() == 2);
        QVERIFY(!g_streamEnded);
        container->dispose();
        container.reset();
        QTRY_VERIFY(g_streamEnded);
        QCOMPARE(reporter.use_count(), 1L);
    }

    void loaderReportsLoadingThenData()
    {
        kit::ProviderContainer container;
        auto value = container.read(loaderProvider);
        QVERIFY(value.isLoading());
        QVERIFY(!value.hasValue());
        QVERIFY(!value.isRefreshing());
        request(0).answer(7);
        QTRY_VERIFY(container.read(loaderProvider).hasValue());
        QCOMPARE(container.read(loaderProvider).value(), 7);
        QVERIFY(!container.read(loaderProvider).isLoading());
        QCOMPARE(g_fetches, 1); // kept: a second read does not fetch again
    }

    void reloadKeepsPreviousDataThenError()
    {
        kit::ProviderContainer container;
        QList<kit::AsyncValue<int>> seen;
        auto sub = container.listen(
            loaderProvider, [&](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &n) { seen << n; });
        request(0).answer(7);
        QTRY_COMPARE(seen.size(), 1);

        container.invalidate(loaderProvider); // watched: refetches at once
        QCOMPARE(g_fetches, 2);
        const auto refreshing = container.read(loaderProvider);
        QVERIFY(refreshing.isLoading());
        QVERIFY(refreshing.isRefreshing());
        QCOMPARE(refreshing.value(), 7);
        QCOMPARE(refreshing.when([](int v) { return v; }, [](std::exception_ptr) { return -1; }, [] { return 0; }), 7);
        QCOMPARE(
            refreshing.when([](int v) { return v; }, [](std::exception_ptr) { return -1; }, [] { return 0; }, false),
            0);

        request(1).fail();
        QTRY_VERIFY(container.read(loaderProvider).hasError());
        const auto failed = container.read(loaderProvider);
        QVERIFY(!failed.isLoading());
        QCOMPARE(failed.value(), 7); // the previous data is still there for a keep-data view
        QVERIFY(failed.errorAs<std::runtime_error>() != nullptr);
        QCOMPARE(failed.when([](int) { return 1; }, [](std::exception_ptr) { return -1; }, [] { return 0; }), -1);

        container.invalidate(loaderProvider);
        QVERIFY(container.read(loaderProvider).isRefreshing()); // loading, carrying the error
        request(2).answer(8);
        QTRY_COMPARE(container.read(loaderProvider).valueOr(0), 8);
        QVERIFY(!container.read(loaderProvider).hasError());
    }

    // Invalidated while a fetch is out, the loader waits for it, drops its outdated answer and then fetches
    // once more, however many invalidations came meanwhile: a burst costs at most two loads.
    void invalidationBurstWhileLoadingCostsOneMoreLoad_data()
    {
        QTest::addColumn<int>("burst");
        QTest::addColumn<bool>("outdatedFails");
        QTest::addColumn<bool>("containerGoes");
        QTest::newRow("one invalidation") << 1 << false << false;
        QTest::newRow("a burst of twenty") << 20 << false << false;
        QTest::newRow("a burst, the outdated fetch fails") << 20 << true << false;
        QTest::newRow("the container goes while the restart waits") << 20 << false << true;
    }
    void invalidationBurstWhileLoadingCostsOneMoreLoad()
    {
        QFETCH(int, burst);
        QFETCH(bool, outdatedFails);
        QFETCH(bool, containerGoes);
        auto container = std::make_unique<kit::ProviderContainer>();
        QList<int> data;
        auto sub = container->listen(loaderProvider, [&](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &n) {
            if (n.hasValue() && !n.isLoading()) {
                data << n.value();
            }
        });
        request(0).answer(1);
        QTRY_COMPARE(data, QList<int> {1});

        container->invalidate(loaderProvider); // nothing is out: fetches at once
        QCOMPARE(g_fetches, 2);
        for (int i = 0; i < burst; ++i) {
            container->invalidate(loaderProvider);
        }
        QCOMPARE(g_fetches, 2); // held back while the outdated fetch is out
        QVERIFY(container->read(loaderProvider).isRefreshing());
        QCOMPARE(container->read(loaderProvider).value(), 1);

        QPointer<Pending> outdated = g_requests.at(1);
        if (containerGoes) {
            sub.close();
            container.reset();
        }
        if (outdatedFails) {
            outdated->fail();
        } else {
            outdated->answer(2);
        }
        QTRY_VERIFY(!outdated); // the outdated computation has finished
        if (containerGoes) {
            QCOMPARE(g_fetches, 2); // nothing starts for a gone container
            QCOMPARE(data, QList<int> {1});
            return;
        }
        QCOMPARE(g_fetches, 3); // the newest fetch starts as the outdated one ends
        const auto waiting = container->read(loaderProvider);
        QVERIFY(waiting.isRefreshing()); // the outdated answer was dropped, data or error
        QVERIFY(!waiting.hasError());
        QCOMPARE(waiting.value(), 1);

        request(2).answer(3);
        QTRY_COMPARE(container->read(loaderProvider).valueOr(0), 3);
        QCOMPARE(data, (QList<int> {1, 3}));
        QCOMPARE(g_fetches, 3);
    }

    void watchedChangeRestartsRunningLoader()
    {
        kit::ProviderContainer container;
        auto sub
            = container.listen(scopedLoaderProvider, [](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &) {});
        container.set(scopeProvider, 2);
        QCOMPARE(g_fetches, 2);
        request(1).answer(5);
        request(0).answer(9);
        QTRY_COMPARE(container.read(scopedLoaderProvider).valueOr(0), 205);
        QCoreApplication::processEvents();
        QCOMPARE(container.read(scopedLoaderProvider).value(), 205);
    }

    void loaderAwaitsOtherLoaders()
    {
        kit::ProviderContainer container;
        auto sub = container.listen(sumProvider, [](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &) {});
        QVERIFY(container.read(sumProvider).isLoading());
        request(0).answer(1);
        QTRY_COMPARE(g_fetches, 2);
        request(1).answer(2);
        QTRY_COMPARE(container.read(sumProvider).valueOr(0), 103);

        container.invalidate(loaderProvider);
        QVERIFY(container.read(sumProvider).isRefreshing()); // follows its source, keeping the old sum
        QCOMPARE(container.read(sumProvider).value(), 103);
        request(2).fail();
        QTRY_VERIFY(container.read(sumProvider).hasError());
        QVERIFY(container.read(sumProvider).errorAs<std::runtime_error>());

        container.invalidate(loaderProvider);
        request(3).answer(5);
        QTRY_COMPARE(container.read(sumProvider).valueOr(0), 107);
        QVERIFY(!container.read(sumProvider).hasError());
        QCOMPARE(g_fetches, 4); // the second source was not fetched again
    }

    void readFutureAwaitsDataWithoutDependency()
    {
        kit::ProviderContainer container;
        std::optional<int> got;
        bool failed = false;
        auto await = [&]() -> QCoro::Task<> {
            try {
                got = co_await container.readFuture(pollProvider); // auto-disposed: kept alive while awaited
            } catch (const std::runtime_error &) {
                failed = true;
            }
        };
        await();
        QCOMPARE(g_fetches, 1);
        QCoreApplication::processEvents();
        QVERIFY(container.contains(pollProvider));
        request(0).answer(4);
        QTRY_COMPARE(got.value_or(0), 4);

        QTRY_VERIFY(!container.contains(pollProvider)); // nobody waits any more: dropped

        auto awaitLoader = [&]() -> QCoro::Task<> {
            try {
                got = co_await container.readFuture(loaderProvider);
            } catch (const std::runtime_error &) {
                failed = true;
            }
        };
        got.reset();
        awaitLoader();
        QTRY_VERIFY(!g_requests.empty() && g_requests.back());
        g_requests.back()->fail();
        QTRY_VERIFY(failed);
        QVERIFY(!got);
    }

    void streamDeliversLatestAndStopsWhenUnwatched()
    {
        kit::ProviderContainer container;
        QList<int> ticks;
        auto sub = container.listen(
            tickProvider, [&](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &n) { ticks << n.value(); });
        QCOMPARE(container.read(tickProvider).value(), 0); // the first event arrives at once
        QTRY_VERIFY(ticks.size() >= 3);
        QCOMPARE(ticks.mid(0, 3), (QList<int> {1, 2, 3}));
        sub.close();
        QTRY_VERIFY(g_streamEnded); // cancelled: the generator has ended and can fetch nothing more
        const int fetches = g_fetches;
        QTRY_VERIFY(!container.contains(tickProvider));
        QCoreApplication::processEvents();
        QCOMPARE(g_fetches, fetches);
    }

    void cancelledStreamDropsResultInFlight()
    {
        kit::ProviderContainer container;
        int deliveries = 0;
        auto sub = container.listen(
            pollProvider, [&](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &) { ++deliveries; });
        QVERIFY(container.read(pollProvider).isLoading()); // loading until the first event
        QCOMPARE(g_fetches, 1);
        sub.close();
        QTRY_VERIFY(!container.contains(pollProvider));
        request(0).answer(1); // arrives after the cancellation
        QTRY_VERIFY(g_streamEnded);
        QCOMPARE(deliveries, 0);
        QCOMPARE(g_fetches, 1);
    }

    void invalidatingStreamRestartsIt()
    {
        kit::ProviderContainer container;
        auto sub = container.listen(pollProvider, [](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &) {});
        request(0).answer(1);
        QTRY_COMPARE(container.read(pollProvider).valueOr(0), 1);
        QTRY_COMPARE(g_fetches, 2); // polling: the second fetch is waiting
        container.invalidate(pollProvider);
        QCOMPARE(g_fetches, 3); // the new stream fetches at once
        QVERIFY(container.read(pollProvider).isRefreshing());
        request(1).answer(99); // the old stream's poll: dropped
        request(2).answer(3);
        QTRY_COMPARE(container.read(pollProvider).valueOr(0), 3);
        QTRY_VERIFY(g_streamEnded);
        QCOMPARE(container.read(pollProvider).value(), 3);
    }

    void streamErrorIsError()
    {
        kit::ProviderContainer container;
        const auto &member = messagesProvider(QStringLiteral("c1"));
        auto sub = container.listen(member, [](const kit::AsyncValue<QString> &, const kit::AsyncValue<QString> &) {});
        request(0).fail();
        QTRY_VERIFY(container.read(member).hasError());
        container.invalidate(messagesProvider); // family-wide: the retry restarts the member
        request(1).answer(4);
        QTRY_COMPARE(container.read(member).valueOr({}), QStringLiteral("c14"));
    }

    void autoDisposedFamilyMembersComeAndGo()
    {
        kit::ProviderContainer container;
        {
            auto a = container.listen(tagsProvider(QStringLiteral("a")),
                [](const kit::AsyncValue<QString> &, const kit::AsyncValue<QString> &) {});
            auto b = container.listen(tagsProvider(QStringLiteral("b")),
                [](const kit::AsyncValue<QString> &, const kit::AsyncValue<QString> &) {});
            QCOMPARE(container.read(tagsProvider(QStringLiteral("b"))).value(), QStringLiteral("b:tags"));
            QCOMPARE(g_familyLoads, 2);
        }
        QTRY_VERIFY(!container.contains(tagsProvider(QStringLiteral("a"))));
        QTRY_VERIFY(!container.contains(tagsProvider(QStringLiteral("b"))));
        auto again = container.listen(tagsProvider(QStringLiteral("a")),
            [](const kit::AsyncValue<QString> &, const kit::AsyncValue<QString> &) {});
        QCOMPARE(g_familyLoads, 3); // fetched anew on the next watch
    }

    void readFutureEndsWhenTheContainerGoes_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("disposed while loading") << false << false;
        QTest::newRow("destroyed while loading") << true << false;
        // The answer has woken the waiter, which has not run yet when the container goes.
        QTest::newRow("destroyed before the answer is taken") << true << true;
        QTest::newRow("disposed before the answer is taken") << false << true;
    }
    void readFutureEndsWhenTheContainerGoes()
    {
        QFETCH(bool, destroyed);
        QFETCH(bool, answeredFirst);
        auto container = std::make_unique<kit::ProviderContainer>();
        std::optional<int> got;
        bool cancelled = false;
        bool ended = false;
        auto await = [&]() -> QCoro::Task<> {
            try {
                got = co_await container->readFuture(loaderProvider);
            } catch (const kit::ProviderCancelled &) {
                cancelled = true;
            }
            ended = true;
        };
        await();
        QCOMPARE(g_requests.size(), size_t(1));
        if (answeredFirst) {
            request(0).answer(4);
        }
        if (destroyed) {
            container.reset();
        } else {
            container->dispose();
        }
        QTRY_VERIFY(ended);
        QVERIFY(cancelled);
        QVERIFY(!got);
        if (!answeredFirst) {
            request(0).answer(1); // the loader's own request ends too, touching nothing
        }
        QTRY_VERIFY(g_requests.at(0).isNull());
    }

    // Results that failed load again once asked to, each as cheaply as it can: one watched now fetches at once, one
    // nobody watches fetches only when it is next read; results holding data and loads still out are left alone.
    void failedResultsLoadAgain_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("hadData"); // the failure came on a reload, over data
        QTest::addColumn<bool>("watched");
        QTest::newRow("loader, watched: at once") << false << false << true;
        QTest::newRow("loader, not watched: at its next read") << false << false << false;
        QTest::newRow("loader that kept its data, watched") << false << true << true;
        QTest::newRow("loader that kept its data, not watched") << false << true << false;
        QTest::newRow("poll that reported a failure, watched: polls at once") << true << true << true;
        QTest::newRow("poll that reported a failure, not watched: at its next read") << true << true << false;
        QTest::newRow("poll whose first fetch failed, watched") << true << false << true;
    }
    void failedResultsLoadAgain()
    {
        QFETCH(bool, stream);
        QFETCH(bool, hadData);
        QFETCH(bool, watched);
        kit::ProviderContainer container;
        // Bystanders: one holds data, one is still loading.
        QVERIFY(container.read(scopedLoaderProvider).isLoading());
        request(0).answer(5);
        QTRY_COMPARE(container.read(scopedLoaderProvider).valueOr(0), 105);
        QVERIFY(container.read(slowLoaderProvider).isLoading());

        const auto run = [&](const auto &failing) {
            std::optional<kit::Subscription> watch;
            if (watched) {
                watch = container.listen(failing, [](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &) {});
            } else {
                QVERIFY(container.read(failing).isLoading());
            }
            if (hadData) {
                g_requests.back()->answer(7);
                QTRY_COMPARE(container.read(failing).valueOr(0), 7);
                container.invalidate(failing); // loads or polls again, and that fails
                QVERIFY(container.read(failing).isRefreshing());
            }
            g_requests.back()->fail();
            QTRY_VERIFY(container.read(failing).hasError());
            QVERIFY(!container.read(failing).isLoading());
            QCOMPARE(container.read(failing).hasValue(), hadData);
            const int fetches = g_fetches;

            container.reloadFailed();
            if (watched) {
                QCOMPARE(g_fetches, fetches + 1);
            } else {
                QCOMPARE(g_fetches, fetches); // nothing is asked until someone reads it
                QVERIFY(container.read(failing).isLoading());
                QCOMPARE(g_fetches, fetches + 1);
            }
            QCOMPARE(container.read(failing).hasValue(), hadData); // shown while it loads again
            container.reloadFailed(); // loading: not asked twice
            QCOMPARE(g_fetches, fetches + 1);
            g_requests.back()->answer(42);
            QTRY_COMPARE(container.read(failing).valueOr(0), 42);
            QVERIFY(!container.read(failing).hasError());
            container.reloadFailed(); // holds data now: nothing more
            QCOMPARE(g_fetches, fetches + 1);
        };
        if (stream) {
            run(feedProvider);
        } else {
            run(loaderProvider);
        }
        QCOMPARE(container.read(scopedLoaderProvider).value(), 105);
        QVERIFY(container.read(slowLoaderProvider).isLoading());
        QCOMPARE(request(1).value, 0); // the slow one's request is still the first and only one
        QVERIFY(!request(1).failed);
        // Its load ends here, so nothing is left waiting on a request once the row is over.
        request(1).answer(1);
        QTRY_VERIFY(!container.read(slowLoaderProvider).isLoading());
        QTRY_VERIFY(g_requests.at(1).isNull());
    }

    // A loader built on a failed one fails with it; asked to load again, the two cost the one fetch that failed.
    void failedLoaderUnderAnotherLoadsOnce()
    {
        kit::ProviderContainer container;
        auto sub = container.listen(sumProvider, [](const kit::AsyncValue<int> &, const kit::AsyncValue<int> &) {});
        request(0).fail();
        QTRY_VERIFY(container.read(sumProvider).hasError());
        QVERIFY(container.read(loaderProvider).hasError());
        QCOMPARE(g_fetches, 1);

        container.reloadFailed();
        QCOMPARE(g_fetches, 2);
        QVERIFY(container.read(sumProvider).isLoading());
        request(1).answer(1);
        QTRY_COMPARE(g_fetches, 3); // then what it waited for, the second loader
        request(2).answer(2);
        QTRY_COMPARE(container.read(sumProvider).valueOr(0), 1 + 102);
        QVERIFY(!container.read(sumProvider).hasError());
        QCOMPARE(g_fetches, 3);
    }

    void disposingContainerDropsRunningLoader()
    {
        auto container = std::make_unique<kit::ProviderContainer>();
        QVERIFY(container->read(loaderProvider).isLoading());
        container.reset();
        request(0).answer(1); // must not touch the gone container
        QTRY_VERIFY(g_requests.at(0).isNull());
    }
};

QTEST_GUILESS_MAIN(TestAsyncProviders)
#include "tst_async_providers.moc"
