/*
 * Checks which screen the router shows for each auth state. A table test calls the guard function
 * alone; the others work the real screens with typed keys and clicks, and wait with the QTRY
 * macros for the route to follow the state. The fixture supplies the container, the store and the
 * platform the controller talks to, and tests that need a router first make a container in it. The
 * last two put the root view in a MainWindow and also check its first-frame signals or the shell's
 * layout.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "features/auth/auth_screen_fixture.h"

#include "app/app_router.h"
#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "core/i18n/locale_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/providers/shell_selections.h"
#include "features/auth/login_screen.h"
#include "features/auth/splash_screen.h"
#include "features/auth/two_factor_screen.h"
#include "features/shell/app_shell.h"
#include "features/shell/widgets/nav_rail.h"
#include "kit/router/router.h"
#include "shared/auth_form_views.h"
#include "support/container_settle.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QLineEdit>

using namespace tervanis;

namespace {

// The first account goes from the password straight to the shell; the second stops at the
// two-factor step.
const QString kAgentEmail = QStringLiteral("agente@demo.tervanis.test");
const QString kTwoFactorEmail = QStringLiteral("dosfactores@demo.tervanis.test");
const QString kPassword = QStringLiteral("Demo-1234");

// A plain enum fits a test table column; stateOf() builds the matching AuthState only when the row
// runs.
enum class Kind { unknown, signedOut, pending, signedIn };

// The signed-in case holds a default-constructed Session, so the table tests the guard on the kind
// of state and not on a session's contents.
AuthState stateOf(Kind kind)
{
    switch (kind) {
    case Kind::unknown:
        return AuthUnknown {};
    case Kind::signedOut:
        return Unauthenticated {};
    case Kind::pending:
        return TwoFactorPending {QStringLiteral("p"), QDateTime::currentDateTimeUtc(), kTwoFactorEmail};
    case Kind::signedIn:
        return Authenticated {Session {}};
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return AuthUnknown {};
}

// Types key by key, clicks submit and returns at once. The sign-in finishes on the event loop, so
// callers must wait for the new location. The login screen has to be the router's current view
// when this is called.
void signInThrough(LoginScreen *login, const QString &email)
{
    QTest::keyClicks(login->emailField()->input(), email);
    QTest::keyClicks(login->passwordField()->input(), kPassword);
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
}

} // namespace

// Lets a Kind travel through the test table as a QVariant. The macro specialises a Qt template, so
// it stands at global scope and ahead of the table that uses the type.
Q_DECLARE_METATYPE(Kind)

// The four routes and the guard, driven by the real auth controller against the demo platform.
class TestAppRouter : public QObject
{
    Q_OBJECT

    test::AuthScreenFixture m_fx;

    // Reads the provider from the fixture's current container on each call, so after another
    // makeContainer() it gives the new container's router.
    std::shared_ptr<kit::Router> router() { return m_fx.container->read(routerProvider); }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row too, so the 14 guard rows start and
    // stop the fixture 14 times.
    void init() { QVERIFY(m_fx.start()); }
    void cleanup() { m_fx.stop(); }

    // Unknown, signed out and pending each have one route of their own, and the other paths tried
    // lead back to it. Signed in is the reverse: the three sign-in routes lead to the shell, while
    // other paths pass, even one that is not the shell.
    void guardSendsEachStateToItsRoute_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected"); // empty: the navigation proceeds
        QTest::newRow("unknown, shell") << Kind::unknown << "/"
                                        << "/splash";
        QTest::newRow("unknown, login") << Kind::unknown << "/login"
                                        << "/splash";
        QTest::newRow("unknown, splash") << Kind::unknown << "/splash"
                                         << "";
        QTest::newRow("signed out, shell") << Kind::signedOut << "/"
                                           << "/login";
        QTest::newRow("signed out, 2fa") << Kind::signedOut << "/2fa"
                                         << "/login";
        QTest::newRow("signed out, login") << Kind::signedOut << "/login"
                                           << "";
        QTest::newRow("pending, login") << Kind::pending << "/login"
                                        << "/2fa";
        QTest::newRow("pending, shell") << Kind::pending << "/"
                                        << "/2fa";
        QTest::newRow("pending, 2fa") << Kind::pending << "/2fa"
                                      << "";
        QTest::newRow("signed in, login") << Kind::signedIn << "/login"
                                          << "/";
        QTest::newRow("signed in, 2fa") << Kind::signedIn << "/2fa"
                                        << "/";
        QTest::newRow("signed in, splash") << Kind::signedIn << "/splash"
                                           << "/";
        QTest::newRow("signed in, shell") << Kind::signedIn << "/"
                                          << "";
        QTest::newRow("signed in, elsewhere") << Kind::signedIn << "/settings"
                                              << "";
    }
    void guardSendsEachStateToItsRoute()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        // No redirect becomes a null QString, which compares equal to the empty text in the row.
        // Pending at /login yields /2fa, while pending at /2fa yields nothing and matches "".
        QCOMPARE(authRedirect(stateOf(kind), location).value_or(QString()), expected);
    }

    void routeFollowsTheAuthStateFromSplashToShellAndBack()
    {
        // With false as the last argument the router is still on the splash when first read; with
        // the defaults, as in the next test, it is already on the login route.
        m_fx.makeContainer({}, {}, false);
        const auto r = router();
        // The controller looks at the stored session a moment later, so the first screen is the splash.
        QCOMPARE(r->location(), kSplashLocation);
        QVERIFY(qobject_cast<SplashScreen *>(r->currentView()));
        r->go(kLoginLocation);
        QCOMPARE(r->location(), kSplashLocation);

        QTRY_COMPARE(r->location(), kLoginLocation); // nothing stored
        auto *login = qobject_cast<LoginScreen *>(r->currentView());
        QVERIFY(login);
        // The guard sends this back to the route already shown, so the router must keep the
        // existing view instead of building a second login screen.
        r->go(kShellLocation);
        QCOMPARE(r->location(), kLoginLocation);
        QCOMPARE(r->currentView(), login); // the same screen, typed text and all

        r->resize(1000, 760);
        // The qualified call reaches QWidget's show() whatever Router itself declares under that
        // name.
        r->QWidget::show();
        signInThrough(login, kTwoFactorEmail);
        QTRY_COMPARE(r->location(), kTwoFactorLocation);
        // findChild() looks only below the object it is called on, so the two-factor screen is
        // expected inside the route's view, unlike the login screen, which is the view itself.
        auto *twoFactor = r->currentView()->findChild<TwoFactorScreen *>();
        QVERIFY(twoFactor);
        QCOMPARE(twoFactor->emailLabel()->text(), kTwoFactorEmail);

        QTest::keyClicks(twoFactor->codeField()->input(), testsupport::PlatformDemo::twoFactorCode());
        QTest::mouseClick(twoFactor->verifyButton(), Qt::LeftButton);
        QTRY_COMPARE(r->location(), kShellLocation);
        QWidget *shell = r->currentView();
        QVERIFY(qobject_cast<AppShell *>(shell));
        // The signed-in page keeps the realtime channel open.
        QTRY_COMPARE(m_fx.standIn->webSocketCount(), 1);
        r->go(kLoginLocation);
        QCOMPARE(r->location(), kShellLocation);

        // A token refresh replaces the state; the user stays where they are, on the same view.
        const int refreshes = int(m_fx.standIn->requestsTo(QStringLiteral("/api/v1/auth/refresh")).size());
        bool refreshed = false;
        // The lambda captures nothing and takes references as parameters. The coroutine frame
        // keeps its parameters, whereas captures would die with the temporary closure at the end
        // of this statement, while the coroutine may still be suspended.
        [](AuthController &c, bool &done) -> QCoro::Task<> {
            co_await c.refreshTokens();
            done = true;
        }(m_fx.container->notifier(authControllerProvider), refreshed);
        QTRY_VERIFY(refreshed);
        // Comparing with the count taken before keeps earlier refresh requests out of the result:
        // exactly one more must have reached the platform.
        QCOMPARE(int(m_fx.standIn->requestsTo(QStringLiteral("/api/v1/auth/refresh")).size()), refreshes + 1);
        QVERIFY(m_fx.state().is<Authenticated>());
        QCOMPARE(r->location(), kShellLocation);
        QCOMPARE(r->currentView(), shell);

        bool signedOut = false;
        [](AuthController &c, bool &done) -> QCoro::Task<> {
            co_await c.logout();
            done = true;
        }(m_fx.container->notifier(authControllerProvider), signedOut);
        QTRY_VERIFY(signedOut);
        QTRY_COMPARE(r->location(), kLoginLocation);
        QVERIFY(qobject_cast<LoginScreen *>(r->currentView()));
        // Leaving the shell must also close its realtime channel, so the count goes from 1 back to
        // 0.
        QTRY_COMPARE(m_fx.standIn->webSocketCount(), 0);
    }

    void backOnTheTwoFactorScreenReturnsToLogin()
    {
        m_fx.makeContainer();
        const auto r = router();
        QCOMPARE(r->location(), kLoginLocation);
        signInThrough(qobject_cast<LoginScreen *>(r->currentView()), kTwoFactorEmail);
        QTRY_COMPARE(r->location(), kTwoFactorLocation);
        auto *twoFactor = r->currentView()->findChild<TwoFactorScreen *>();
        QVERIFY(twoFactor);
        QTest::mouseClick(twoFactor->backButton(), Qt::LeftButton);
        QTRY_COMPARE(r->location(), kLoginLocation);
        // Back has to drop the pending sign-in, not just switch screens: with the state still
        // pending, the guard would send /login to /2fa again.
        QVERIFY(m_fx.state().is<Unauthenticated>());
    }

    void rememberedSessionOpensOnTheShell()
    {
        m_fx.makeContainer();
        signInThrough(qobject_cast<LoginScreen *>(router()->currentView()), kAgentEmail);
        QTRY_COMPARE(router()->location(), kShellLocation);
        // The shell can appear before the session is saved, and the second container can restore
        // only what is in the store, so the entry is waited for before the first container goes.
        QTRY_VERIFY(m_fx.store->entries().contains(QStringLiteral("tervanis.session")));
        testsupport::disposeAndSettle(m_fx.container);

        // A second start on the fixture's same store: the splash comes first, then the shell, with
        // nothing typed.
        m_fx.makeContainer({}, {}, false);
        QCOMPARE(router()->location(), kSplashLocation);
        QTRY_COMPARE(router()->location(), kShellLocation);
    }

    // What start-up leaves for after the first page waits for that page to be up: painted when the window shows it,
    // shown by the router when the window is hidden (to the tray) and so paints nothing. Once either way.
    void firstPageUpWhetherPaintedOrNot_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("window shown") << true;
        QTest::newRow("window hidden") << false;
    }
    void firstPageUpWhetherPaintedOrNot()
    {
        QFETCH(bool, shown);
        kit::ProviderContainer &container = m_fx.makeContainer({}, {}, false);
        // TervanisApp is given no container, so the scope has to be in place before the root view
        // is built.
        kit::ProviderScope scope(container);
        MainWindow window;
        QStringList painted;
        QStringList up;
        // Both handlers are connected before the root view is set, so an early signal is not
        // missed.
        connect(&window, &MainWindow::firstFramePainted, this,
            [&window, &painted] { painted.append(window.rootView()->router()->location()); });
        connect(&window, &MainWindow::firstPageUp, this, [&window, &up, &painted] {
            // The plus sign records the order of the signals. It is added only if a frame was
            // painted before the page was reported up, so the shown window must give the login
            // location with a plus and the hidden one without.
            up.append(window.rootView()->router()->location() + (painted.isEmpty() ? QString() : QStringLiteral("+")));
        });
        window.resize(1280, 800);
        if (shown) {
            window.show();
        }
        window.setRootView(new TervanisApp);
        QTRY_COMPARE(window.rootView()->router()->location(), kLoginLocation);
        // Painted: right after the frame; unseen: once the page is there.
        QTRY_COMPARE(up, QStringList {kLoginLocation + (shown ? QStringLiteral("+") : QString())});
        QCOMPARE(painted, shown ? QStringList {kLoginLocation} : QStringList {});
        // Later pages, paints and hides change nothing.
        window.show();
        // In the hidden run this is the first paint, which fills the list without reporting the
        // page again. In the shown run the list already holds its one entry, so the wait passes at
        // once.
        QTRY_COMPARE(painted, QStringList {kLoginLocation});
        window.hide();
        // Runs what the hide left on the event loop, so that a second firstPageUp would be counted
        // before the size is checked.
        testsupport::settleLoop();
        QCOMPARE(up.size(), 1);
    }

    // The real root: window, root view and router in the application's container, signed in by typing.
    void rootSignsInThroughTheLoginScreen()
    {
        kit::ProviderContainer &container = m_fx.makeContainer({}, {}, false);
        kit::ProviderScope scope(container);
        {
            // The inner block destroys the window before the container is disposed at the end of
            // the test.
            MainWindow window;
            // The first frame that counts is the first with a page in it: the sign-in page, not the splash.
            QStringList firstFrames;
            connect(&window, &MainWindow::firstFramePainted, this,
                [&window, &firstFrames] { firstFrames.append(window.rootView()->router()->location()); });
            window.setRootView(new TervanisApp);
            window.resize(1280, 800);
            window.show();
            kit::Router *r = window.rootView()->router();
            QVERIFY(r);
            QTRY_COMPARE(r->location(), kLoginLocation);
            QTRY_COMPARE(firstFrames, QStringList {kLoginLocation});
            auto *login = qobject_cast<LoginScreen *>(r->currentView());
            QVERIFY(login);
            QVERIFY(login->isVisible());
            QVERIFY(login->brandPanel()->isVisible());
            signInThrough(login, kAgentEmail);
            QTRY_COMPARE(r->location(), kShellLocation);
            QVERIFY(m_fx.state().is<Authenticated>());
            QVERIFY(r->currentView()->isVisible());
            QCOMPARE(m_fx.engine->registrations.size(), 1); // the demo agent's extension is active

            // The shell: a 1280-px window is laid out with the rail, the list pane and the detail pane, and the
            // rail offers what the demo agent may use.
            auto *shell = qobject_cast<AppShell *>(r->currentView());
            QVERIFY(shell);
            QTRY_COMPARE(shell->windowSize(), WindowSize::expanded);
            QTRY_VERIFY(shell->body()->rail()->isVisible());
            QVERIFY(shell->body()->detailPane()->isVisible());
            QVERIFY(!shell->body()->compactBar()->isVisible());
            const QStringList expectedStart {QStringLiteral("Teclado"), QStringLiteral("Recientes"),
                QStringLiteral("Contactos"), QStringLiteral("Buzón"), QStringLiteral("Correo"), QStringLiteral("SMS"),
                QStringLiteral("WhatsApp"), QStringLiteral("Chat web"), QStringLiteral("Chat interno"), QStringLiteral("Video"),
                QStringLiteral("-"),
                QStringLiteral("Contact Center")};
            // mid() compares only the first 12 labels, so what lies between "Contact Center" and
            // the last entry is left open; the last one is checked by itself.
            QTRY_COMPARE(shell->body()->rail()->itemLabels().mid(0, expectedStart.size()), expectedStart);
            QCOMPARE(shell->body()->rail()->itemLabels().last(), QStringLiteral("Ajustes"));
            QCOMPARE(shell->body()->rail()->avatar()->initials(), QStringLiteral("AD"));

            // At the window's first size the rail shows whole: every label at full length, no scroll bar.
            window.resize(MainWindow::defaultSize());
            // Going from 1280 x 800 to the default size moves the shell from expanded to large,
            // and the rail then takes its wide width. Both are waited for, because labels measured
            // at the old width would prove nothing.
            QTRY_COMPARE(shell->windowSize(), WindowSize::large);
            NavRail *rail = shell->body()->rail();
            QTRY_COMPARE(rail->width(), NavRail::wideWidth);
            auto *scroll = rail->findChild<QScrollArea *>();
            QVERIFY(scroll);
            // The scroll bar check that follows does not wait, so this line has to hold until the
            // content fits the viewport.
            QTRY_VERIFY(scroll->widget()->height() <= scroll->viewport()->height());
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
            for (RailItem *item : rail->findChildren<RailItem *>()) {
                QVERIFY2(!item->labelElided(), qPrintable(item->entry().label));
            }

            // Pictures of the whole window at that size, and of the conversations section with nothing open, in
            // both modes and in English.
            container.set(navSectionProvider, NavSection::chat);
            const struct
            {
                const char *tag;
                AppThemeMode mode;
                const char *locale;
            } looks[] = {{"light", AppThemeMode::light, "es"}, {"dark", AppThemeMode::dark, "es"},
                {"light-en", AppThemeMode::light, "en"}};
            for (const auto &look : looks) {
                container.set(themeModeProvider, look.mode);
                container.set(localeProvider, QLocale(QString::fromLatin1(look.locale)));
                // Gives each change of mode and locale 600 ms of event loop to reach the widgets
                // before they are measured and pictured; the three looks add 1.8 s to the test.
                QTest::qWait(600);
                // Checked again for each look, because the labels change with the locale and the
                // English ones must fit the same width.
                for (RailItem *item : rail->findChildren<RailItem *>()) {
                    QVERIFY2(!item->labelElided(), qPrintable(item->entry().label));
                }
                // The tag ends the picture's name, so the third look gives
                // shell/default-window-light-en. An empty result from snapshot() fails the test.
                QVERIFY(!tervanis::test::snapshot(
                    &window, QStringLiteral("shell/default-window-") + QLatin1String(look.tag))
                             .isEmpty());
            }
            // The last look leaves English set, so mode and locale return to light and Spanish
            // before the window goes.
            container.set(themeModeProvider, AppThemeMode::light);
            container.set(localeProvider, QLocale(QStringLiteral("es")));
        }
        testsupport::disposeAndSettle(m_fx.container);
    }
};

QTEST_MAIN(TestAppRouter)
#include "tst_app_router.moc"
