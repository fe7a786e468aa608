/*
 * Checks how a provider container builds, caches, rebuilds and disposes values that are computed
 * synchronously. The providers are constants at namespace scope and only describe how a value is
 * made. The values live in the container that each test creates as a local, so one test's state
 * does not reach the next. Build callbacks and dispose hooks write to globals, which init()
 * resets, and the tests compare these with the values read to tell a cached result from a
 * recomputed one. Deferred work, such as timers, waiting callbacks and the dropping of unwatched
 * providers, needs a turn of the event loop, so those tests run it themselves.
 */
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "kit/reactive/reactive.h"

#include <memory>

namespace {

// Raised once per run of the matching build callback. Comparing a count before and after a step
// shows whether a value was computed again or only looked up, which the value itself cannot show.
int g_doubledBuilds = 0;
int g_leafBuilds = 0;
int g_readerBuilds = 0;
// Names in the order the dispose hooks ran. A test's container is a local, so its hooks can still
// append after the last check; init() clears what they leave behind.
QStringList g_disposals;

struct Plain
{
    int v = 0; // no operator==: every new value counts as a change
};

// Argument of a family keyed by id alone: two of these with the same id pick the same member even
// when their titles differ.
struct Conversation
{
    QString id;
    QString title;
};

// Starts at 1 unless a container overrides it, so doubledProvider starts at 2 and positiveProvider
// at true.
const kit::StateProvider<int> counterProvider {"counterProvider", 1};
const kit::Provider<int> doubledProvider {"doubledProvider", [](kit::Ref &ref) {
                                              ++g_doubledBuilds;
                                              return ref.watch(counterProvider) * 2;
                                          }};
// Stands between the counter and leafProvider to absorb changes. Going from 1 to 2 to 3 gives true
// each time, so the leaf is left alone; going to -1 gives false and lets the change through.
const kit::Provider<bool> positiveProvider {
    "positiveProvider", [](kit::Ref &ref) { return ref.watch(counterProvider) > 0; }};
const kit::Provider<QString> leafProvider {"leafProvider", [](kit::Ref &ref) {
                                               ++g_leafBuilds;
                                               return ref.watch(positiveProvider) ? QStringLiteral("positive")
                                                                                  : QStringLiteral("not positive");
                                           }};
// Takes the counter with read instead of watch, so it gets the value at build time and no link
// that would rebuild it later.
const kit::Provider<int> readerProvider {"readerProvider", [](kit::Ref &ref) {
                                             ++g_readerBuilds;
                                             return ref.read(counterProvider);
                                         }};

const kit::StateProvider<Plain> plainProvider {"plainProvider", Plain {}};
// Starts null, so setting the first real pointer already counts as a change.
const kit::StateProvider<std::shared_ptr<int>> pointerProvider {"pointerProvider", std::shared_ptr<int> {}};
const kit::StateProvider<QString> folderProvider {"folderProvider", QStringLiteral("inbox")};

// Has no value of its own: reading it throws unless the container was given an override. The text
// is handed on unchanged as the message of the error.
const kit::Provider<QObject *> platformProvider {
    "platformProvider", kit::MustOverride {QStringLiteral("override en main()")}};

struct Levels
{
    double mic = 1.0;
    bool operator==(const Levels &) const = default;
};
// A notifier whose starting state can be chosen at construction, so that an override can supply
// one that starts elsewhere.
class AudioLevels : public kit::Notifier<Levels>
{
public:
    // Needed by audioLevelsProvider, which is declared with a name and no factory; the state then
    // starts at the default mic level of 1.0.
    AudioLevels() = default;
    explicit AudioLevels(Levels initial) : m_initial(initial) { }
    // Returns the starting state, not the latest one, so a rebuild discards whatever setMic()
    // stored.
    Levels build(kit::Ref &) override { return m_initial; }
    void setMic(double mic) { setState(Levels {mic}); }

private:
    Levels m_initial;
};
const kit::NotifierProvider<AudioLevels> audioLevelsProvider {"audioLevelsProvider"};

// Starts at "unknown" and moves on in a task scheduled from build, as a controller restoring a session does.
class Auth : public kit::Notifier<QString>
{
public:
    QString build(kit::Ref &ref) override
    {
        // The timer below captures this and has no context object that would cancel it. The flag,
        // shared by the timer and the dispose hook, keeps it from calling setState() on a notifier
        // that is gone. Each build makes its own flag, so a timer left from an earlier computation
        // does nothing either.
        auto alive = std::make_shared<bool>(true);
        ref.onDispose([alive] { *alive = false; });
        // Even with no delay the callback waits for the event loop, so build() has returned
        // "unknown" first and listeners then see "signed in" as a change.
        QTimer::singleShot(0, [this, alive] {
            if (*alive) {
                setState(QStringLiteral("signed in"));
            }
        });
        return QStringLiteral("unknown");
    }
};
const kit::NotifierProvider<Auth> authProvider {"authProvider"};

// A chain for disposal order: top watches middle watches base; lone depends on nothing.
const kit::Provider<int> baseProvider {"baseProvider", [](kit::Ref &ref) {
                                           // Registered again by each computation, so the name is
                                           // added whenever one ends, by a rebuild or an
                                           // invalidation as well as by the end of the container.
                                           ref.onDispose([] { g_disposals << "base"; });
                                           return 1;
                                       }};
const kit::Provider<int> middleProvider {"middleProvider", [](kit::Ref &ref) {
                                             ref.onDispose([] { g_disposals << "middle"; });
                                             return ref.watch(baseProvider) + 1;
                                         }};
// The chain adds one at each step: base gives 1, middle 2 and top 3.
const kit::Provider<int> topProvider {"topProvider", [](kit::Ref &ref) {
                                          ref.onDispose([] { g_disposals << "top"; });
                                          return ref.watch(middleProvider) + 1;
                                      }};
const kit::Provider<int> loneProvider {"loneProvider", [](kit::Ref &ref) {
                                           ref.onDispose([] { g_disposals << "lone"; });
                                           return 0;
                                       }};

// Watches the counter through listen: the hook records changes only.
QList<QPair<int, int>> g_heard;
const kit::Provider<int> listenerProvider {
    "listenerProvider", [](kit::Ref &ref) {
        // Each entry pairs the old value with the new: setting the counter from 1 to 2 adds {1,
        // 2}, and setting 2 again adds nothing.
        ref.listen(counterProvider, [](const int &prev, const int &next) { g_heard << qMakePair(prev, next); });
        return 0;
    }};

int g_memberBuilds = 0;
// Keyed by the value of the name. The build count is shared by the whole family, so two members
// built once each make 2.
const kit::ValueProviderFamily<QString, QString> greetingProvider {
    "greetingProvider", [](kit::Ref &, const QString &name) {
        ++g_memberBuilds;
        return QStringLiteral("hola ") + name;
    }};
// The title comes from the argument the member was first made with, since a later argument with
// the same id finds that member instead of making one.
const kit::ValueProviderFamily<QString, Conversation, kit::KeyById> conversationTitleProvider {
    "conversationTitleProvider", [](kit::Ref &, const Conversation &c) { return c.title; }};
// Keyed by the address of the row, not its content. The build dereferences the row, so a null
// pointer must not be used as the argument once the member is read.
const kit::ValueProviderFamily<int, std::shared_ptr<const Plain>, kit::KeyByIdentity> rowProvider {
    "rowProvider", [](kit::Ref &, const std::shared_ptr<const Plain> &row) { return row->v; }};

int g_autoBuilds = 0;
bool g_autoDisposed = false;
// Leaves the container once its last listener has gone, unlike the plain providers above. It also
// watches the counter, so a change there ends one computation and starts another.
const kit::AutoDisposeProvider<int> autoProvider {"autoProvider", [](kit::Ref &ref) {
                                                      ++g_autoBuilds;
                                                      ref.onDispose([] { g_autoDisposed = true; });
                                                      return ref.watch(counterProvider);
                                                  }};

// cycleA's callback names cycleB before its definition, and a const object can be declared ahead
// only with extern. Neither callback runs until a read, when both objects have been constructed.
extern const kit::Provider<int> cycleB;
// Building this one asks for cycleB, which asks for this one again while it is still being built.
const kit::Provider<int> cycleA {"cycleA", [](kit::Ref &ref) { return ref.watch(cycleB) + 1; }};
const kit::Provider<int> cycleB {"cycleB", [](kit::Ref &ref) { return ref.watch(cycleA) + 1; }};

} // namespace

// Each private slot is a test. A slot ending in _data fills the rows on which the slot of the same
// name is run.
class TestProviderContainer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. A new global counter or
    // log has to be reset here, or the exact counts below would depend on the order of the tests.
    void init()
    {
        g_doubledBuilds = g_leafBuilds = g_readerBuilds = g_memberBuilds = g_autoBuilds = 0;
        g_autoDisposed = false;
        g_disposals.clear();
        g_heard.clear();
    }

    void watchRebuildsDependent()
    {
        kit::ProviderContainer container;
        QList<QPair<int, int>> seen;
        // Listening builds the provider at once, which is the first of the two builds counted
        // below; the second follows the set to 5. The reads find the value ready and add none.
        auto sub = container.listen(doubledProvider, [&](const int &p, const int &n) { seen << qMakePair(p, n); });
        QCOMPARE(container.read(doubledProvider), 2);
        container.set(counterProvider, 5);
        QCOMPARE(container.read(doubledProvider), 10);
        QCOMPARE(seen, (QList<QPair<int, int>> {{2, 10}}));
        QCOMPARE(g_doubledBuilds, 2);
    }

    void unwatchedDependentRecomputesOnNextRead()
    {
        kit::ProviderContainer container;
        QCOMPARE(container.read(doubledProvider), 2);
        // With no listener a change only leaves the dependent out of date. The value for 3 is
        // never computed: the two builds are those for 1 and 4, giving 2 and 8.
        container.set(counterProvider, 3);
        container.set(counterProvider, 4);
        QCOMPARE(container.read(doubledProvider), 8);
        QCOMPARE(g_doubledBuilds, 2);
    }

    void equalValueDoesNotRebuildDependents()
    {
        kit::ProviderContainer container;
        // The listener builds the leaf and keeps it current, so the count reaches 2 right after
        // the set to -1, before anything reads it.
        auto sub = container.listen(leafProvider, [](const QString &, const QString &) {});
        QCOMPARE(g_leafBuilds, 1);
        container.set(counterProvider, 2); // positive stays true
        container.set(counterProvider, 3);
        QCOMPARE(g_leafBuilds, 1);
        container.set(counterProvider, -1);
        QCOMPARE(g_leafBuilds, 2);
        QCOMPARE(container.read(leafProvider), QStringLiteral("not positive"));
    }

    // Work waiting for a provider runs on the turn after its first read (or after the call, when it exists),
    // never from inside the read, and not once its context or the container is gone.
    void whenCreatedFollowsTheFirstRead()
    {
        kit::ProviderContainer container;
        QStringList ran;
        QObject context;
        // On the heap so that it can be deleted between the registration and the read that would
        // release its callback.
        auto *gone = new QObject;
        container.whenCreated(doubledProvider, &context, [&] { ran << QStringLiteral("waiting"); });
        container.whenCreated(doubledProvider, gone, [&] { ran << QStringLiteral("gone"); });
        // Gives a callback queued too early the chance to run. The build count of 0 also shows
        // that waiting for a provider does not create it.
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        QCOMPARE(g_doubledBuilds, 0);
        delete gone;
        QCOMPARE(container.read(doubledProvider), 2);
        // The read has made the provider but must not call back from inside itself: a caller in
        // the middle of a read would otherwise run foreign code.
        QVERIFY(ran.isEmpty());
        // The provider exists by now, so this is queued straight away, behind "waiting", which the
        // read released earlier; the order is part of the check.
        container.whenCreated(doubledProvider, &context, [&] { ran << QStringLiteral("after"); });
        QCoreApplication::processEvents();
        QCOMPARE(ran, (QStringList {"waiting", "after"}));
        // Read again: nothing runs twice.
        container.read(doubledProvider);
        QCoreApplication::processEvents();
        QCOMPARE(ran.size(), 2);

        // Here leafProvider is never read, so the callback is still waiting when dispose() is
        // called and has to be dropped with the container.
        kit::ProviderContainer disposed;
        disposed.whenCreated(leafProvider, &context, [&] { ran << QStringLiteral("disposed"); });
        disposed.dispose();
        QCoreApplication::processEvents();
        QCOMPARE(ran.size(), 2);
    }

    void readCreatesNoDependency()
    {
        kit::ProviderContainer container;
        auto sub = container.listen(readerProvider, [](const int &, const int &) {});
        container.set(counterProvider, 7);
        QCOMPARE(g_readerBuilds, 1);
        // The value taken at the first build. Had the set caused a rebuild, this would be 7.
        QCOMPARE(container.read(readerProvider), 1);
    }

    void listenFiresOnChangesOnly()
    {
        kit::ProviderContainer container;
        QList<QPair<QString, QString>> seen;
        auto sub
            = container.listen(folderProvider, [&](const QString &p, const QString &n) { seen << qMakePair(p, n); });
        QVERIFY(seen.isEmpty()); // never at start
        // Equal to the initial value by content, though it is a separate QString, so nobody is
        // called.
        container.set(folderProvider, QStringLiteral("inbox"));
        QVERIFY(seen.isEmpty());
        container.set(folderProvider, QStringLiteral("sent"));
        container.set(folderProvider, QStringLiteral("sent"));
        container.set(folderProvider, QStringLiteral("inbox"));
        QCOMPARE(seen, (QList<QPair<QString, QString>> {{"inbox", "sent"}, {"sent", "inbox"}}));
        // After this the callback is no longer called: the set to "drafts" changes the value but
        // leaves the list at two entries.
        sub.close();
        container.set(folderProvider, QStringLiteral("drafts"));
        QCOMPARE(seen.size(), 2);
    }

    void equalityRules()
    {
        kit::ProviderContainer container;
        int plainChanges = 0;
        int pointerChanges = 0;
        auto a = container.listen(plainProvider, [&](const Plain &, const Plain &) { ++plainChanges; });
        auto b = container.listen(
            pointerProvider, [&](const std::shared_ptr<int> &, const std::shared_ptr<int> &) { ++pointerChanges; });
        container.set(plainProvider, Plain {0}); // same content, but no value equality: a change
        QCOMPARE(plainChanges, 1);
        // From null to this object is the first change, and setting it again is none. Another
        // allocation holding the same 1 is the second, because pointers are compared and not what
        // they point to.
        auto shared = std::make_shared<int>(1);
        container.set(pointerProvider, shared);
        container.set(pointerProvider, shared); // same object
        QCOMPARE(pointerChanges, 1);
        container.set(pointerProvider, std::make_shared<int>(1)); // equal content, another object
        QCOMPARE(pointerChanges, 2);
    }

    void refListenInsideProviderOnChangesOnly()
    {
        kit::ProviderContainer container;
        QCOMPARE(container.read(listenerProvider), 0);
        QVERIFY(g_heard.isEmpty());
        container.set(counterProvider, 2);
        container.set(counterProvider, 2);
        QCOMPARE(g_heard, (QList<QPair<int, int>> {{1, 2}}));
        container.invalidate(listenerProvider); // the old computation's listen ends with it
        // Nobody watches listenerProvider, so this read is what builds it again and registers a
        // new hook; without it the set to 3 would go unheard. A hook left over from the old
        // computation would record {2, 3} twice.
        QCOMPARE(container.read(listenerProvider), 0);
        container.set(counterProvider, 3);
        QCOMPARE(g_heard, (QList<QPair<int, int>> {{1, 2}, {2, 3}}));
    }

    void stateCellInvalidationRestoresInitial_data()
    {
        QTest::addColumn<bool>("overridden");
        QTest::addColumn<QString>("initial");
        QTest::newRow("declared initial") << false << "inbox";
        QTest::newRow("overridden initial") << true << "archive";
    }
    void stateCellInvalidationRestoresInitial()
    {
        QFETCH(bool, overridden);
        QFETCH(QString, initial);
        std::vector<kit::Override> overrides;
        if (overridden) {
            // On a state provider the override replaces the starting value only: it can still be
            // set, and an invalidation returns to "archive", not to the declared "inbox".
            overrides.push_back(folderProvider.overrideWithValue(QStringLiteral("archive")));
        }
        kit::ProviderContainer container(std::move(overrides));
        QCOMPARE(container.read(folderProvider), initial);
        container.set(folderProvider, QStringLiteral("sent"));
        QCOMPARE(container.read(folderProvider), QStringLiteral("sent"));
        QStringList seen;
        // Subscribed after the set to "sent", so the return to the initial value is the only
        // change it can see.
        auto sub = container.listen(folderProvider, [&](const QString &, const QString &n) { seen << n; });
        container.invalidate(folderProvider);
        QCOMPARE(container.read(folderProvider), initial);
        QCOMPARE(seen, QStringList {initial});
    }

    void overrides()
    {
        // Declared before the container, so it is destroyed after it; the container is given only
        // a bare pointer to it.
        QObject service;
        // Overriding the counter is enough to change what depends on it: doubledProvider keeps its
        // own callback and gives 40 * 2 = 80. The notifier is overridden by a factory, which makes
        // the object and hands over its ownership.
        kit::ProviderContainer container(
            {platformProvider.overrideWithValue(&service), counterProvider.overrideWithValue(40),
                audioLevelsProvider.overrideWith([] { return std::make_unique<AudioLevels>(Levels {0.25}); })});
        QCOMPARE(container.read(platformProvider), &service);
        QCOMPARE(container.read(doubledProvider), 80);
        QCOMPARE(container.read(audioLevelsProvider).mic, 0.25);
        container.notifier(audioLevelsProvider).setMic(0.5);
        QCOMPARE(container.read(audioLevelsProvider).mic, 0.5);

        kit::ProviderContainer plain; // the same providers without overrides keep their own values
        QCOMPARE(plain.read(doubledProvider), 2);
        QCOMPARE(plain.read(audioLevelsProvider).mic, 1.0);
    }

    void mustOverrideThrowsNamingTheProvider()
    {
        kit::ProviderContainer container;
        for (int attempt = 0; attempt < 2; ++attempt) { // the error stays, it is not a one-off
            try {
                container.read(platformProvider);
                QFAIL("expected an error");
            } catch (const kit::UnimplementedProviderError &e) {
                QCOMPARE(e.message(), QStringLiteral("override en main()"));
                QCOMPARE(QString::fromUtf8(e.provider()), QStringLiteral("platformProvider"));
                QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("platformProvider")));
            }
        }
    }

    void notifierStartsThenMovesOnInScheduledTask()
    {
        kit::ProviderContainer container;
        QStringList seen;
        auto sub = container.listen(authProvider, [&](const QString &, const QString &n) { seen << n; });
        // The event loop has not run since listen() built the notifier, so its timer is still
        // pending. QTRY_COMPARE below runs the loop until the change arrives.
        QCOMPARE(container.read(authProvider), QStringLiteral("unknown"));
        QTRY_COMPARE(seen, QStringList {QStringLiteral("signed in")});
    }

    void invalidatedNotifierStartsOver()
    {
        kit::ProviderContainer container;
        // The reference is used again after the invalidation, which resets the state but keeps the
        // notifier object.
        auto &levels = container.notifier(audioLevelsProvider);
        levels.setMic(0.5);
        // The order matters: the pending rebuild resets the state to 1.0 before 0.75 is stored. If
        // it came after setMic(), the read would find 1.0 and the change would be lost.
        container.invalidate(audioLevelsProvider); // nobody watches: rebuilt on next use
        levels.setMic(0.75); // the same object, rebuilt first, then changed
        QCOMPARE(container.read(audioLevelsProvider).mic, 0.75);
        container.invalidate(audioLevelsProvider);
        QCOMPARE(container.read(audioLevelsProvider).mic, 1.0);
    }

    void dependencyCycleIsAnError()
    {
        kit::ProviderContainer container;
        QVERIFY_THROWS_EXCEPTION(kit::ProviderError, container.read(cycleA));
    }

    void disposalRunsDependentsFirst()
    {
        {
            // In a scope of its own, so that the container is destroyed and the hooks have run
            // before the checks below.
            kit::ProviderContainer container;
            QCOMPARE(container.read(baseProvider), 1); // created first, still disposed last of its chain
            QCOMPARE(container.read(loneProvider), 0);
            QCOMPARE(container.read(topProvider), 3);
            QVERIFY(g_disposals.isEmpty());
        }
        // Also guards the comparisons below: indexOf() gives -1 for a missing name, which would
        // pass as coming first. Where "lone" falls is left open, as nothing ties it to the chain.
        QCOMPARE(g_disposals.size(), 4);
        QVERIFY(g_disposals.indexOf("top") < g_disposals.indexOf("middle"));
        QVERIFY(g_disposals.indexOf("middle") < g_disposals.indexOf("base"));
    }

    void onDisposeRunsOnRebuild()
    {
        kit::ProviderContainer container;
        container.read(topProvider);
        container.invalidate(baseProvider); // watched by middle: rebuilt at once, to an equal value
        // One entry for two computations: the hook of the ended one has run, while that of the new
        // one waits for its own end.
        QCOMPARE(g_disposals, QStringList {"base"});
        QCOMPARE(container.read(topProvider), 3); // equal value: nothing above it was rebuilt
        QCOMPARE(g_disposals, QStringList {"base"});
        container.invalidate(topProvider); // nobody watches it: dropped now, recomputed on read
        QCOMPARE(g_disposals, (QStringList {"base", "top"}));
        QCOMPARE(container.read(topProvider), 3);
    }

    void familyKeys()
    {
        kit::ProviderContainer container;
        // by value
        QCOMPARE(&greetingProvider(QStringLiteral("ana")), &greetingProvider(QString::fromLatin1("ana")));
        // Members are picked without a container, so their addresses can be compared before any
        // value is read.
        QVERIFY(&greetingProvider(QStringLiteral("ana")) != &greetingProvider(QStringLiteral("luis")));
        QCOMPARE(container.read(greetingProvider(QStringLiteral("ana"))), QStringLiteral("hola ana"));
        QCOMPARE(container.read(greetingProvider(QStringLiteral("ana"))), QStringLiteral("hola ana"));
        // Two reads through separately made equal keys share one member and one cached value.
        QCOMPARE(g_memberBuilds, 1);
        // by id: same id shares the member, whatever else differs
        const Conversation first {QStringLiteral("c1"), QStringLiteral("first")};
        const Conversation renamed {QStringLiteral("c1"), QStringLiteral("renamed")};
        const auto *member = &conversationTitleProvider(first);
        QCOMPARE(&conversationTitleProvider(renamed), member);
        // Asked for under the new title, but the member was made from the first conversation and
        // still gives that title. Fields outside the id do not refresh it.
        QCOMPARE(container.read(conversationTitleProvider(renamed)), QStringLiteral("first"));
        // by identity: an equal row read anew is a new member
        auto row = std::make_shared<const Plain>(Plain {7});
        auto sameContent = std::make_shared<const Plain>(Plain {7});
        QCOMPARE(&rowProvider(row), &rowProvider(row));
        QVERIFY(&rowProvider(row) != &rowProvider(sameContent));
        QCOMPARE(container.read(rowProvider(sameContent)), 7);
    }

    void invalidatingFamilyInvalidatesEveryMember()
    {
        kit::ProviderContainer container;
        int changes = 0;
        auto a = container.listen(
            greetingProvider(QStringLiteral("a")), [&](const QString &, const QString &) { ++changes; });
        auto b = container.listen(
            greetingProvider(QStringLiteral("b")), [&](const QString &, const QString &) { ++changes; });
        QCOMPARE(g_memberBuilds, 2);
        // Both members are watched, so each is rebuilt at once and the count goes from 2 to 4.
        // Invalidating a single member further down adds just one.
        container.invalidate(greetingProvider);
        QCOMPARE(g_memberBuilds, 4);
        QCOMPARE(changes, 0); // rebuilt to equal values: nobody is told
        container.invalidate(greetingProvider(QStringLiteral("a")));
        QCOMPARE(g_memberBuilds, 5);
    }

    void autoDisposedWhenLastListenerLeaves()
    {
        kit::ProviderContainer container;
        auto first = container.listen(autoProvider, [](const int &, const int &) {});
        auto second = container.listen(autoProvider, [](const int &, const int &) {});
        first.close();
        // Lets a drop wrongly scheduled by the first close take effect before the check; the
        // second subscription has to hold the provider on its own.
        QCoreApplication::processEvents();
        QVERIFY(container.contains(autoProvider));
        second.close();
        // The drop may take a turn of the event loop after the last close, so this waits for it
        // instead of checking at once.
        QTRY_VERIFY(!container.contains(autoProvider));
        QVERIFY(g_autoDisposed);
        // a later watch computes it anew, with the current state of what it watches
        container.set(counterProvider, 9);
        auto again = container.listen(autoProvider, [](const int &, const int &) {});
        QCOMPARE(container.read(autoProvider), 9);
        // One build for the first two listeners together and one for the new watch. Setting the
        // counter while the provider was gone built nothing.
        QCOMPARE(g_autoBuilds, 2);
    }

    void autoDisposedDependencyLivesWhileWatched()
    {
        kit::ProviderContainer container;
        const kit::Provider<int> *holder = nullptr;
        // Static so that it outlives the container, which is declared earlier: a plain local would
        // be destroyed before it.
        static const kit::Provider<int> watchingAuto {
            "watchingAuto", [](kit::Ref &ref) { return ref.watch(autoProvider) + 1; }};
        holder = &watchingAuto;
        {
            auto sub = container.listen(*holder, [](const int &, const int &) {});
            container.set(counterProvider, 5); // rebuilds both; the auto one keeps its element
            QCoreApplication::processEvents();
            QVERIFY(container.contains(autoProvider));
            // One build when the listener came and one for the set to 5. Had the provider been
            // dropped and made anew during the rebuild of its watcher, the count could be higher.
            QCOMPARE(g_autoBuilds, 2);
        }
        // the watcher is kept alive (not auto-disposed), so its dependency stays too
        QCoreApplication::processEvents();
        QVERIFY(container.contains(autoProvider));
        container.invalidate(*holder); // unwatched now: dropped, and it no longer needs the auto provider
        container.dispose();
        QVERIFY(g_autoDisposed);
    }
};

// Supplies a QCoreApplication, and with it the event loop that the timers and processEvents()
// need, without requiring a display.
QTEST_GUILESS_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
