/*
 * These tests check how kit::Router turns a location into a view, following redirects on the way.
 * Fixture supplies plain routes that count their builds and a redirect read from a map that tests
 * edit while the router is live; guardedConfig supplies a redirect that depends on a
 * FakeAuthState. Outside a running navigation, go() and refresh() finish before they return, so
 * location and view are compared at once. A view that was left is destroyed later, so its end is
 * awaited with the QTRY_ macros.
 */
#include <QTest>
#include <QSignalSpy>

#include <QLabel>
#include <QPointer>

#include "kit/router/router.h"

using kit::RouteError;
using kit::Router;
using kit::RouterConfig;

// Lets the enum travel through addColumn and QFETCH. The macro specialises a global template, so
// it has to stand outside any namespace.
Q_DECLARE_METATYPE(RouteError::Kind)

namespace {

// A view that records which route built it.
class NamedView : public QWidget
{
public:
    // The name is also stored as the object name, where viewName() can read it through a plain
    // QWidget pointer.
    explicit NamedView(QString name) : m_name(std::move(name)) { setObjectName(m_name); }
    QString m_name;
};

// Routes "/a" .. "/h" (and "/" ) whose factories count how often they ran.
struct Fixture
{
    // Keyed by route path. A path gets an entry when its factory first runs, so size() is the
    // number of different routes built.
    QHash<QString, int> builds;
    // Maps a location to the next one, a single hop per entry. It is looked up during navigation,
    // so edits made after the router was built still count.
    QMap<QString, QString> redirects;

    // The lambdas capture this, so the Fixture has to outlive the router and stay at the same
    // address. Tests declare it before the router for that reason.
    RouterConfig config(const QString &initial = QStringLiteral("/"))
    {
        RouterConfig c;
        for (const QString path : {"/", "/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}) {
            // The path is captured by value because the loop variable is gone by the time the
            // factory runs.
            c.routes.append({path, [this, path] {
                                 ++builds[path];
                                 return new NamedView(path);
                             }});
        }
        c.redirect = [this](const QString &location) -> std::optional<QString> {
            if (redirects.contains(location)) {
                return redirects.value(location);
            }
            // No value means the location stands and the chain ends here.
            return std::nullopt;
        };
        c.initialLocation = initial;
        return c;
    }
};

QString viewName(const Router &router)
{
    // Gives an empty string when there is no view, so a failed comparison is reported instead of a
    // null pointer being followed.
    return router.currentView() ? router.currentView()->objectName() : QString();
}

// What the product's sign-in state machine looks like from the router's side.
enum class FakeAuth { unknown, unauthenticated, twoFactorPending, authenticated };

class FakeAuthState : public QObject
{
    Q_OBJECT
public:
    // Tests write this directly to choose a starting state without sending the signal.
    FakeAuth value = FakeAuth::unknown;
    // Stores the value before signalling, because the router's refresh runs during the signal and
    // the guard reads the value then. It signals even when the value is the same, which the "token
    // refresh" row needs.
    void set(FakeAuth next)
    {
        value = next;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

// The four-route guard the application builds on the router.
RouterConfig guardedConfig(FakeAuthState *auth)
{
    // The guard keeps the raw auth pointer, so the auth object has to outlive the router.
    RouterConfig c;
    for (const QString path : {"/", "/splash", "/login", "/2fa"}) {
        c.routes.append({path, [path] { return new NamedView(path); }});
    }
    c.redirect = [auth](const QString &location) -> std::optional<QString> {
        // Redirects to the target unless already there, which ends the chain. Signed out, "/"
        // gives "/login"; asked again about "/login", it gives no value and the router stays.
        const auto unless = [&](const QString &target) -> std::optional<QString> {
            return location == target ? std::nullopt : std::optional<QString>(target);
        };
        switch (auth->value) {
        case FakeAuth::unknown:
            return unless(QStringLiteral("/splash"));
        case FakeAuth::unauthenticated:
            return unless(QStringLiteral("/login"));
        case FakeAuth::twoFactorPending:
            return unless(QStringLiteral("/2fa"));
        case FakeAuth::authenticated:
            // Once signed in, the three sign-in locations lead to the shell at "/", and other
            // locations are left as asked.
            if (location == u"/login" || location == u"/2fa" || location == u"/splash") {
                return QStringLiteral("/");
            }
            return std::nullopt;
        }
        // Each enumerator returns inside the switch, so this is reached only by a value outside
        // the enum.
        return std::nullopt;
    };
    c.initialLocation = QStringLiteral("/");
    return c;
}

} // namespace

// FakeAuth sits in the unnamed namespace above, so this waits until that is closed, and it must
// come before the test tables that use the type.
Q_DECLARE_METATYPE(FakeAuth)

class TestRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialLocationBuildsItsView()
    {
        Fixture f;
        Router router(f.config(QStringLiteral("/b")));
        QCOMPARE(router.location(), QStringLiteral("/b"));
        QCOMPARE(viewName(router), QStringLiteral("/b"));
        QCOMPARE(router.currentWidget(), router.currentView());
        // value() looks up without inserting, so it does not change the size compared next.
        QCOMPARE(f.builds.value("/b"), 1);
        QCOMPARE(f.builds.size(), 1); // no other view was built ahead of time
        QVERIFY(!router.error());
    }

    void redirects_data()
    {
        QTest::addColumn<QStringList>("chain"); // consecutive redirects, first is asked for
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expectedLocation");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<RouteError::Kind>("kind");

        const auto ok = RouteError::Kind::notFound; // unused when not failing
        QTest::newRow("no redirect") << QStringList {"/a"} << 5 << "/a" << false << ok;
        QTest::newRow("one redirect") << QStringList {"/a", "/b"} << 5 << "/b" << false << ok;
        QTest::newRow("chain of three") << QStringList {"/a", "/b", "/c", "/d"} << 5 << "/d" << false << ok;
        // From "/a" to "/f" is five redirects, equal to the limit and still allowed. The next row
        // adds a sixth and fails, and the location then stays at "/a", the one asked for.
        QTest::newRow("exactly at the limit")
            << QStringList {"/a", "/b", "/c", "/d", "/e", "/f"} << 5 << "/f" << false << ok;
        QTest::newRow("one past the limit") << QStringList {"/a", "/b", "/c", "/d", "/e", "/f", "/g"} << 5 << "/a"
                                            << true << RouteError::Kind::redirectLimit;
        QTest::newRow("smaller limit") << QStringList {"/a", "/b", "/c", "/d"} << 2 << "/a" << true
                                       << RouteError::Kind::redirectLimit;
        QTest::newRow("limit zero forbids redirects")
            << QStringList {"/a", "/b"} << 0 << "/a" << true << RouteError::Kind::redirectLimit;
        // Only two redirects, well under the limit of 5, so it is the return to "/a" that must be
        // caught and not the count.
        QTest::newRow("two-step loop") << QStringList {"/a", "/b", "/a"} << 5 << "/a" << true
                                       << RouteError::Kind::redirectLoop;
        // Here the loop is between "/b" and "/c" and does not include the start, so comparing with
        // the first location alone would miss it.
        QTest::newRow("loop entered later")
            << QStringList {"/a", "/b", "/c", "/b"} << 5 << "/a" << true << RouteError::Kind::redirectLoop;
        // The missing route is found after a redirect, yet the location shown is still "/a".
        QTest::newRow("redirect to an unknown location")
            << QStringList {"/a", "/nowhere"} << 5 << "/a" << true << RouteError::Kind::notFound;
    }

    void redirects()
    {
        QFETCH(QStringList, chain);
        QFETCH(int, limit);
        QFETCH(QString, expectedLocation);
        QFETCH(bool, fails);
        QFETCH(RouteError::Kind, kind);

        Fixture f;
        // Starts at "/h", which is in none of the chains, so that going to the first location is a
        // real change.
        RouterConfig config = f.config(QStringLiteral("/h"));
        config.redirectLimit = limit;
        Router router(std::move(config));
        // Links each location to its successor: "/a", "/b", "/c" becomes /a to /b and /b to /c. A
        // chain of one adds nothing.
        for (int i = 0; i + 1 < chain.size(); ++i) {
            f.redirects.insert(chain.at(i), chain.at(i + 1));
        }
        // The spies are made after the router, so the initial navigation is not counted.
        QSignalSpy failed(&router, &Router::navigationFailed);
        QSignalSpy changed(&router, &Router::locationChanged);

        if (fails) {
            // Has to be registered before go() logs the warning. The test also fails if the
            // warning does not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^router: "));
        }
        router.go(chain.first());

        QCOMPARE(router.location(), expectedLocation);
        // A whole chain counts as one change: "/a" to "/d" through "/b" and "/c" signals once,
        // with "/d".
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), expectedLocation);
        QCOMPARE(bool(router.error()), fails);
        QCOMPARE(failed.count(), fails ? 1 : 0);
        if (fails) {
            QCOMPARE(router.error()->kind, kind);
            QCOMPARE(router.error()->location, chain.first());
            QVERIFY(router.error()->chain.startsWith(chain.first()));
            // The error state shows a view that says what went wrong, never a route's view.
            auto *label = qobject_cast<QLabel *>(router.currentView());
            // Leaves the test when the view is not a label, so the next line cannot use a null
            // pointer.
            QVERIFY(label);
            QVERIFY(label->text().contains(chain.first()));
            // Only the routes of the final locations were ever built: nothing along a failed chain.
            QCOMPARE(f.builds.size(), 1);
        } else {
            QCOMPARE(viewName(router), expectedLocation);
            // Intermediate locations of a chain never build their views.
            QCOMPARE(f.builds.value(expectedLocation), 1);
            // The two builds are "/h" from the start and the final location. One would be right
            // only for a chain ending at "/h".
            QCOMPARE(f.builds.size(), expectedLocation == u"/h" ? 1 : 2);
        }
    }

    void unknownLocationThenRecovery()
    {
        Fixture f;
        Router router(f.config(QStringLiteral("/a")));
        // A QPointer turns null when its widget is destroyed, which is how the test sees the old
        // view go.
        QPointer<QWidget> before = router.currentView();

        QTest::ignoreMessage(QtWarningMsg, "router: No route for /missing?x=1");
        router.go(QStringLiteral("/missing?x=1"));
        QVERIFY(router.error());
        QCOMPARE(router.error()->kind, RouteError::Kind::notFound);
        // An unknown location is still reported as the current one, query included.
        QCOMPARE(router.location(), QStringLiteral("/missing?x=1"));
        QTRY_VERIFY(before.isNull()); // the left route's view is destroyed

        router.go(QStringLiteral("/b"));
        QVERIFY(!router.error());
        QCOMPARE(viewName(router), QStringLiteral("/b"));
        // The error view leaves the count at once, while its destruction is only awaited on the
        // next line.
        QCOMPARE(router.count(), 1);
        QTRY_COMPARE(router.findChildren<QLabel *>().size(), 0); // the error view went away
    }

    void customErrorView()
    {
        Fixture f;
        RouterConfig config = f.config();
        std::optional<RouteError> seen;
        // Replaces the default label. The error is copied out so that it can be checked after the
        // navigation is over.
        config.errorView = [&seen](const RouteError &error) {
            seen = error;
            return new NamedView(QStringLiteral("error"));
        };
        Router router(std::move(config));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^router: "));
        router.go(QStringLiteral("/zzz"));
        QCOMPARE(viewName(router), QStringLiteral("error"));
        QVERIFY(seen);
        QCOMPARE(seen->location, QStringLiteral("/zzz"));
    }

    void queryKeepsTheRouteAndItsView()
    {
        Fixture f;
        Router router(f.config(QStringLiteral("/a")));
        QWidget *view = router.currentView();
        // The query plays no part in matching, so this is still route "/a" and its view is kept,
        // while location() reports the full text.
        router.go(QStringLiteral("/a?tab=2"));
        QCOMPARE(router.location(), QStringLiteral("/a?tab=2"));
        QCOMPARE(router.currentView(), view);
        QCOMPARE(f.builds.value("/a"), 1);
    }

    void viewKeptWhileCurrentRebuiltOnReEntry()
    {
        Fixture f;
        Router router(f.config(QStringLiteral("/a")));
        QPointer<QWidget> first = router.currentView();
        QSignalSpy changed(&router, &Router::locationChanged);

        // Going to the current location and refreshing with nothing changed must neither build a
        // view nor signal.
        router.go(QStringLiteral("/a"));
        router.refresh();
        QCOMPARE(router.currentView(), first.data());
        QCOMPARE(f.builds.value("/a"), 1);
        QCOMPARE(changed.count(), 0); // staying put is not a change

        router.go(QStringLiteral("/b"));
        QTRY_VERIFY(first.isNull());
        QCOMPARE(router.count(), 1);

        router.go(QStringLiteral("/a"));
        QCOMPARE(f.builds.value("/a"), 2);
        // The two changes are the move to "/b" and the return to "/a"; the calls before them added
        // none.
        QCOMPARE(changed.count(), 2);
    }

    void refreshReEvaluatesCurrentLocation()
    {
        Fixture f;
        Router router(f.config(QStringLiteral("/a")));
        QSignalSpy changed(&router, &Router::locationChanged);

        f.redirects.insert("/a", "/b"); // the state the redirect reads has changed...
        QCOMPARE(router.location(), QStringLiteral("/a")); // ...but nothing moves until asked
        router.refresh();
        QCOMPARE(router.location(), QStringLiteral("/b"));
        QCOMPARE(changed.count(), 1);

        // A refresh re-evaluates the location now shown, not the one first asked for.
        f.redirects.clear();
        // With the map empty, "/a" would now stay "/a", so remaining on "/b" shows which location
        // was evaluated.
        router.refresh();
        QCOMPARE(router.location(), QStringLiteral("/b"));
    }

    void refreshAfterAnErrorCanRecover()
    {
        Fixture f;
        f.redirects.insert("/a", "/b");
        f.redirects.insert("/b", "/a");
        Router router(f.config(QStringLiteral("/c")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^router: Redirect loop"));
        router.go(QStringLiteral("/a"));
        QCOMPARE(router.error()->kind, RouteError::Kind::redirectLoop);

        // Breaks the loop but keeps /a to /b. The failed navigation left "/a" as the location, so
        // the refresh starts there and lands on "/b".
        f.redirects.remove("/b");
        router.refresh();
        QVERIFY(!router.error());
        QCOMPARE(router.location(), QStringLiteral("/b"));
    }

    void navigationFromInsideNavigationIsQueued()
    {
        Fixture f;
        RouterConfig config = f.config(QStringLiteral("/a"));
        // The factory needs a router that does not exist yet. It captures this pointer by
        // reference and so sees the address assigned below. The router must not start at
        // "/bounce", where the pointer would still be null.
        Router *self = nullptr;
        // A view whose construction asks to go elsewhere (as a screen that finds it has nothing to show).
        config.routes.append({QStringLiteral("/bounce"), [&self] {
                                  self->go(QStringLiteral("/c"));
                                  return new NamedView(QStringLiteral("/bounce"));
                              }});
        Router router(std::move(config));
        self = &router;
        QStringList seen;
        connect(&router, &Router::locationChanged, &router, [&](const QString &location) { seen << location; });

        router.go(QStringLiteral("/bounce"));
        // The inner request waits until "/bounce" is finished and announced, then runs before the
        // outer go() returns. The extra parentheses keep the macro from splitting its argument at
        // the comma.
        QCOMPARE(seen, (QStringList {"/bounce", "/c"}));
        QCOMPARE(viewName(router), QStringLiteral("/c"));
        QCOMPARE(router.count(), 1);
    }

    void viewMayTriggerItsOwnRemoval()
    {
        Fixture f;
        RouterConfig config = f.config(QStringLiteral("/a"));
        Router *self = nullptr;
        bool ranToTheEnd = false;
        config.routes.append({QStringLiteral("/form"), [&] {
                                  auto *view = new NamedView(QStringLiteral("/form"));
                                  // A plain child object stands in for a button: renaming it sends
                                  // a signal, much as a click would.
                                  auto *button = new QObject(view);
                                  // The view is captured by value because it is a local of the
                                  // factory, which has returned when the signal comes. The other
                                  // captures are locals of the test and are still alive.
                                  connect(button, &QObject::objectNameChanged, view, [&, view] {
                                      self->go(QStringLiteral("/b")); // leaves this route
                                      ranToTheEnd = view->objectName() == u"/form"; // view still alive here
                                  });
                                  return view;
                              }});
        Router router(std::move(config));
        self = &router;
        router.go(QStringLiteral("/form"));
        QPointer<QWidget> form = router.currentView();
        // The new name sends the signal at once, so the whole navigation away from the form runs
        // inside this call, in a handler that belongs to the form.
        form->findChild<QObject *>()->setObjectName(QStringLiteral("clicked"));
        QVERIFY(ranToTheEnd);
        QCOMPARE(viewName(router), QStringLiteral("/b"));
        QTRY_VERIFY(form.isNull());
    }

    void nullFactoryResultIsHarmless()
    {
        RouterConfig config;
        // Two ways of giving no widget: a factory that returns null, and below it an empty
        // factory. In both cases the router must still have a current view and report no error.
        config.routes.append({QStringLiteral("/"), [] { return nullptr; }});
        config.routes.append({QStringLiteral("/x"), {}});
        Router router(std::move(config));
        QVERIFY(router.currentView());
        router.go(QStringLiteral("/x"));
        QVERIFY(router.currentView());
        QVERIFY(!router.error());
    }

    // The application's guard: where each location lands in each sign-in state.
    void authGuard_data()
    {
        QTest::addColumn<FakeAuth>("state");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("lands");

        const auto u = FakeAuth::unknown;
        const auto out = FakeAuth::unauthenticated;
        const auto tf = FakeAuth::twoFactorPending;
        const auto in = FakeAuth::authenticated;
        QTest::newRow("unknown: shell goes to splash") << u << "/"
                                                       << "/splash";
        QTest::newRow("unknown: login goes to splash") << u << "/login"
                                                       << "/splash";
        QTest::newRow("unknown: 2fa goes to splash") << u << "/2fa"
                                                     << "/splash";
        QTest::newRow("unknown: splash stays") << u << "/splash"
                                               << "/splash";
        QTest::newRow("signed out: shell goes to login") << out << "/"
                                                         << "/login";
        QTest::newRow("signed out: splash goes to login") << out << "/splash"
                                                          << "/login";
        QTest::newRow("signed out: 2fa goes to login") << out << "/2fa"
                                                       << "/login";
        QTest::newRow("signed out: login stays") << out << "/login"
                                                 << "/login";
        QTest::newRow("two-factor: shell goes to 2fa") << tf << "/"
                                                       << "/2fa";
        QTest::newRow("two-factor: login goes to 2fa") << tf << "/login"
                                                       << "/2fa";
        QTest::newRow("two-factor: 2fa stays") << tf << "/2fa"
                                               << "/2fa";
        // The guard sends "/login" to "/", is asked again about "/" and gives no value, so the
        // chain ends after one redirect.
        QTest::newRow("signed in: login goes to shell") << in << "/login"
                                                        << "/";
        QTest::newRow("signed in: 2fa goes to shell") << in << "/2fa"
                                                      << "/";
        QTest::newRow("signed in: splash goes to shell") << in << "/splash"
                                                         << "/";
        QTest::newRow("signed in: shell stays") << in << "/"
                                                << "/";
    }

    void authGuard()
    {
        QFETCH(FakeAuth, state);
        QFETCH(QString, asked);
        QFETCH(QString, lands);

        FakeAuthState auth;
        auth.value = state;
        // Building the router already sends "/" through the guard, so go() below may start from a
        // redirected place: in the unknown state it starts from "/splash".
        Router router(guardedConfig(&auth));
        router.go(asked);
        QCOMPARE(router.location(), lands);
        QCOMPARE(viewName(router), lands);
        QVERIFY(!router.error());
    }

    // The sign-in state changes under the user's eyes; the router follows through its refresh signal.
    void authGuardFollowsStateChanges_data()
    {
        QTest::addColumn<QList<FakeAuth>>("states");
        QTest::addColumn<QStringList>("lands"); // location after each state, the start state first

        using A = FakeAuth;
        // The two lists are read in step: after state i the router must be at location i.
        QTest::newRow("restore fails") << QList<A> {A::unknown, A::unauthenticated}
                                       << QStringList {"/splash", "/login"};
        QTest::newRow("restore succeeds") << QList<A> {A::unknown, A::authenticated} << QStringList {"/splash", "/"};
        QTest::newRow("login with second factor") << QList<A> {A::unauthenticated, A::twoFactorPending,
            A::authenticated} << QStringList {"/login", "/2fa", "/"};
        QTest::newRow("second factor abandoned") << QList<A> {A::unauthenticated, A::twoFactorPending,
            A::unauthenticated} << QStringList {"/login", "/2fa", "/login"};
        QTest::newRow("logout") << QList<A> {A::authenticated, A::unauthenticated} << QStringList {"/", "/login"};
        // The state is the same each time but the signal still comes, so each refresh must leave
        // the view in place.
        QTest::newRow("token refresh keeps the shell")
            << QList<A> {A::authenticated, A::authenticated, A::authenticated} << QStringList {"/", "/", "/"};
    }

    void authGuardFollowsStateChanges()
    {
        QFETCH(QList<FakeAuth>, states);
        QFETCH(QStringList, lands);

        FakeAuthState auth;
        auth.value = states.first();
        Router router(guardedConfig(&auth));
        // Ties the signal to a refresh, so the navigation runs inside auth.set() and the loop
        // below needs no waiting.
        router.refreshOn(&auth, &FakeAuthState::changed);
        // This location comes from building the router, as no signal has been sent yet.
        QCOMPARE(router.location(), lands.first());

        for (int i = 1; i < states.size(); ++i) {
            // Kept only to compare addresses; it is not followed after the state change, when the
            // router may have dropped that view.
            QWidget *before = router.currentView();
            auth.set(states.at(i));
            QCOMPARE(router.location(), lands.at(i));
            QCOMPARE(viewName(router), lands.at(i));
            // Staying on a route keeps its view: the shell keeps its state while the user stays signed in.
            QCOMPARE(router.currentView() == before, lands.at(i) == lands.at(i - 1));
        }
    }
};

// The classes with Q_OBJECT are defined in this .cpp, so the code moc generates for them has to be
// included after them.
QTEST_MAIN(TestRouter)
#include "tst_router.moc"
