/*
 * Shows a real AppShell over a provider container whose telephony engine, platform service,
 * session and remote lists are replaced, then checks the layout, the dialogs, the toasts and the
 * operations that reach the engine. A shell test calls makeShell, feeds line lists in through
 * publish and polls with the QTRY macros, since reactions come through the event loop. The store,
 * engine and platform are new for each test, while the toast backend lives for the whole run, so
 * toast counts are taken relative to an earlier reading. The tests of the section factories and of
 * the session reset use a bare container of their own. Teardown order matters: queued events
 * first, then the widgets, then the container they read from.
 */
#include <QTest>
#include <QApplication>
#include <QSignalSpy>

#include "core/storage/app_secure_store.h"
#include "core/call/call_prefs.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/session_scoped_caches.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"
#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/dtmf_pad.h"
#include "features/call/call_modal.h"
#include "features/call/compact_call_screen.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/wrap_up_dialog.h"
#include "features/dialer/dialer_center.h"
#include "features/shell/app_shell.h"
#include "features/shell/section_view.h"
#include "features/shell/widgets/nav_rail.h"
#include "kit/async/fire_and_forget.h"
#include "kit/desktop/fake_notifications.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/notifications/notification_prefs.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "services/update/update_service.h"
#include "shared/state_views.h"
#include "support/container_settle.h"
#include "support/fake_telephony_engine.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>

using namespace tervanis;

namespace {

// The lines the engine was asked to answer, from its record of operations.
QStringList answeredLines(const testsupport::FakeTelephonyEngine &engine)
{
    QStringList lines;
    for (const QString &operation : engine.operations) {
        // The prefix is seven characters long, so "answer L1" yields "L1". Order and repeats are
        // kept: a line answered twice appears twice and fails a comparison with a one-entry list.
        if (operation.startsWith(QStringLiteral("answer "))) {
            lines << operation.mid(7);
        }
    }
    return lines;
}

// Stands in for the desktop: the two coroutines finish without suspending, and only requests to
// come to the front leave a trace. The container gets it as a bare pointer, so it has to outlive
// the container.
class FakePlatform : public PlatformService
{
public:
    // Starts at zero for each test, because init builds a new object. The tests read it as the
    // sign that the shell has reacted to the start of an incoming call.
    int broughtToFront = 0;

    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> bringToFront() override
    {
        ++broughtToFront;
        co_return;
    }
    void setPresence(const QString &) override { }
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &) override { return {}; }
    void setLaunchAtStartup(bool) override { }
    bool isLaunchAtStartupEnabled() const override { return false; }
    void setPreventSleep(bool) override { }
};

// Fills only these four fields. Anything else keeps the default of ActiveCall, so a test that
// depends on the direction, such as those that click in the incoming overlay, sets it on the
// result.
ActiveCall line(const QString &id, CallState state, const QString &name = {}, const QString &number = {})
{
    ActiveCall call;
    call.id = id;
    call.state = state;
    call.remoteName = name;
    call.remoteNumber = number;
    return call;
}

// Handed to sessionProvider as a fixed value, which gives the shell a signed-in agent with no
// login step.
Session agentSession()
{
    Session session;
    session.userId = QStringLiteral("u-1");
    session.fullName = QStringLiteral("Ana Demo");
    session.roleCode = QStringLiteral("agent");
    return session;
}

// Reads a dynamic property, so a view that does not carry it gives an empty string, the same as a
// null view. sectionTable uses that empty result to skip its comparison.
QString sectionShown(QWidget *view)
{
    return view ? view->property("navSection").toString() : QString();
}

} // namespace

// QTest keeps data columns as QVariant, so both enums need a metatype before addColumn and QFETCH
// can use them. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(tervanis::WindowSize)
Q_DECLARE_METATYPE(tervanis::NavSection)

class TestAppShell : public QObject
{
    Q_OBJECT

    std::shared_ptr<kit::MemorySecureStore> m_store;
    // The same object is given to the container, so a signal emitted here is what the shell's
    // providers hear, and what the shell asks for ends up in its records.
    std::shared_ptr<testsupport::FakeTelephonyEngine> m_engine;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<kit::FakeNotifications> m_toasts;
    std::unique_ptr<QWidget> m_unfocusedWindow;
    // Declared before the shell, which holds a bare pointer to it: members are destroyed in
    // reverse order, so the shell goes first even when cleanup has not run.
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<AppShell> m_shell;

    // Builds the container and then the shell on it; the width picks the layout, the height is
    // fixed. Call it once per test, since a second call would destroy the container while the
    // earlier shell still points to it. The returned reference is good until cleanup. Anything the
    // shell should find in the store is written before this call.
    AppShell &makeShell(int width = 1280)
    {
        // The three list providers complete at once with empty lists, so the shell gets an answer
        // for each without a request to a server.
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(m_engine),
            platformServiceProvider.overrideWithValue(m_platform.get()),
            sessionProvider.overrideWithValue(std::optional<Session>(agentSession())),
            voicemailsProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<VoicemailMessage>> { co_return QList<VoicemailMessage>(); }),
            outboundCampaignsProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<OutboundCampaign>> { co_return QList<OutboundCampaign>(); }),
            myEmbeddedPagesProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<EmbeddedPage>> { co_return QList<EmbeddedPage>(); }),
            // No release on offer: the banner stays out of the layout.
            updateStatusProvider.overrideWith([](kit::Ref &) -> QCoro::AsyncGenerator<UpdateStatus> {
                co_yield UpdateStatus {QStringLiteral("1.0.50"), std::nullopt};
            }),
        });
        m_shell = std::make_unique<AppShell>(m_container.get());
        m_shell->resize(width, 720);
        m_shell->show();
        return *m_shell;
    }

    // Each list is the complete state of the engine, not a change to it: a line left out has
    // ended, and an empty list ends whatever was there.
    void publish(const QList<ActiveCall> &lines) { Q_EMIT m_engine->callsChanged(lines); }

    // Writes under the keys of CallPrefsStore, as text for both the switch and the delay. The
    // tests call it before makeShell, so the values are in place whenever the shell comes to read
    // them.
    void setAutoAnswer(const QString &on, const QString &delay)
    {
        m_store->setEntry(QString::fromLatin1(CallPrefsStore::autoAnswerKey), on);
        m_store->setEntry(QString::fromLatin1(CallPrefsStore::autoAnswerDelayKey), delay);
    }

private Q_SLOTS:
    // Runs once, before the first test. The notifier is a single instance for the process, so its
    // window and toast backend are set up here and shared by the tests, unlike the objects made in
    // init.
    void initTestCase()
    {
        m_toasts = std::make_unique<kit::FakeNotifications>();
        // Never shown, so never focused: the incoming-call toast is raised.
        m_unfocusedWindow = std::make_unique<QWidget>();
        bool ready = false;
        // A coroutine lambda called on the spot: the closure is a temporary that dies with this
        // statement, so the pointers and the flag come in as parameters, which live in the
        // coroutine's frame, and not as captures.
        [](QWidget *window, kit::Notifications *backend, bool &done) -> QCoro::Task<> {
            co_await DesktopNotifier::instance().init(window, backend);
            done = true;
        }(m_unfocusedWindow.get(), m_toasts.get(), ready);
        QTRY_VERIFY(ready);
    }

    // Comes while the window and the toast backend, which the notifier received as bare pointers,
    // still exist; both are destroyed later, with this object.
    void cleanupTestCase() { DesktopNotifier::instance().reset(); }

    // Runs before every test function and again before every data row. A new store keeps
    // preferences written by one row from reaching the next, and it is installed before any shell
    // is built.
    void init()
    {
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
        m_engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        m_platform = std::make_unique<FakePlatform>();
    }

    void cleanup()
    {
        // Line lists still queued for the line stream are delivered while it lives: a stream disposed with such
        // an event pending would be resumed after its end.
        QCoreApplication::sendPostedEvents();
        // The shell goes before the container, since it and its child widgets were built on a bare
        // pointer to it.
        m_shell.reset();
        testsupport::disposeAndSettle(m_container);
    }

    // --- Layout ---

    void widthClassAtTheBoundaries_data()
    {
        // The rows sit in pairs on both sides of the three limits, 599/600, 1023/1024 and
        // 1599/1600, so a limit that moves by a single pixel fails a row.
        QTest::addColumn<int>("width");
        QTest::addColumn<WindowSize>("expected");
        QTest::newRow("599 compact") << 599 << WindowSize::compact;
        QTest::newRow("600 medium") << 600 << WindowSize::medium;
        QTest::newRow("1023 medium") << 1023 << WindowSize::medium;
        QTest::newRow("1024 expanded") << 1024 << WindowSize::expanded;
        QTest::newRow("1599 expanded") << 1599 << WindowSize::expanded;
        QTest::newRow("1600 large") << 1600 << WindowSize::large;
    }
    void widthClassAtTheBoundaries()
    {
        QFETCH(int, width);
        QFETCH(WindowSize, expected);
        AppShell &shell = makeShell(width);
        // The size class is waited for first; most of the checks below read the layout directly
        // and count on this wait.
        QTRY_COMPARE(shell.windowSize(), expected);
        QCOMPARE(shell.windowSizeScope()->size(), expected);
        ShellBody *body = shell.body();

        const bool compact = expected == WindowSize::compact;
        QCOMPARE(body->compactBar()->isVisible(), compact);
        QCOMPARE(body->railHolder()->isVisible(), !compact);
        QCOMPARE(body->detailPane()->isVisible(), !compact);
        // In the compact layout the list pane fills the window, for example 599 pixels at width
        // 599. In the others it has a fixed width, whatever the window's.
        if (compact) {
            QCOMPARE(body->listPane()->width(), width);
        } else {
            QCOMPARE(body->listPane()->width(), ShellBody::listPaneWidth);
            // Labels belong to the large class alone: at 1599 the rail still shows none, at 1600
            // it does.
            QCOMPARE(body->rail()->showsLabels(), expected == WindowSize::large);
            // Given time to settle, unlike the pane width, which is checked at once.
            QTRY_COMPARE(body->railHolder()->width(), body->rail()->railWidth());
        }
        // Asks only that a picture was produced; it is not compared with an earlier one.
        QVERIFY(!test::snapshot(&shell, QStringLiteral("shell/app_shell_%1").arg(width)).isEmpty());
    }

    void drillInReplacesTheListOnlyInNarrowLayouts_data()
    {
        // One width inside each class. Medium counts as narrow here: at 800 the rail is visible,
        // yet the detail still takes the place of the list.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("listShown");
        QTest::newRow("compact") << 500 << false;
        QTest::newRow("medium") << 800 << false;
        QTest::newRow("expanded") << 1280 << true;
        QTest::newRow("large") << 1700 << true;
    }
    void drillInReplacesTheListOnlyInNarrowLayouts()
    {
        QFETCH(int, width);
        QFETCH(bool, listShown);
        AppShell &shell = makeShell(width);
        ShellBody *body = shell.body();
        // The class has to be settled before the drill-in is set, or the first arrangement could
        // still be that of another layout.
        QTRY_COMPARE(shell.windowSize(), windowSizeFor(width));
        QVERIFY(body->centerView()->isVisible());

        m_container->set(drillInProvider, true);
        // Only the arrival of the detail view is polled. Once it shows, the list must already be
        // in its final state, so that is compared without waiting.
        QTRY_COMPARE(body->detailView()->isVisible(), true);
        QCOMPARE(body->centerView()->isVisible(), listShown);
        if (listShown) {
            // The parent tells which pane holds the view: a visible detail view alone would not
            // show that it had moved.
            QCOMPARE(body->detailView()->parentWidget(), body->detailPane());
        } else {
            // The detail view takes the list pane; in the medium layout the space beside it stays empty.
            QCOMPARE(body->detailView()->parentWidget(), body->listPane());
        }

        // Going back matters in the two narrow rows, where the list was hidden. In the wide rows
        // it was visible throughout, and this passes straight away.
        m_container->set(drillInProvider, false);
        QTRY_VERIFY(body->centerView()->isVisible());
    }

    // The drill-in is set once, while both views fit, and is not touched again. At 800 it must
    // hide the list, and at 1700 the list must come back beside the detail, so the layout has to
    // be worked out again from the same state at each resize.
    void layoutFollowsAResize()
    {
        AppShell &shell = makeShell(1280);
        ShellBody *body = shell.body();
        QTRY_COMPARE(shell.windowSize(), WindowSize::expanded);
        m_container->set(drillInProvider, true);
        shell.resize(800, 720);
        QTRY_COMPARE(shell.windowSize(), WindowSize::medium);
        QTRY_VERIFY(body->detailView()->isVisible());
        QVERIFY(!body->centerView()->isVisible());
        shell.resize(1700, 720);
        QTRY_COMPARE(shell.windowSize(), WindowSize::large);
        QTRY_VERIFY(body->centerView()->isVisible());
        QVERIFY(body->detailView()->isVisible());
        QTRY_COMPARE(body->railHolder()->width(), NavRail::wideWidth);
    }

    // At 1280 the rail starts at its narrow width. Collapsing is measured as a holder width of 0,
    // and undoing it must restore the narrow width, not the wide one.
    void collapsingTheRailHidesIt()
    {
        AppShell &shell = makeShell(1280);
        ShellBody *body = shell.body();
        QTRY_COMPARE(body->railHolder()->width(), NavRail::narrowWidth);
        m_container->set(navRailCollapsedProvider, true);
        QTRY_COMPARE(body->railHolder()->width(), 0);
        m_container->set(navRailCollapsedProvider, false);
        QTRY_COMPARE(body->railHolder()->width(), NavRail::narrowWidth);
    }

    void sectionTable_data()
    {
        QTest::addColumn<NavSection>("section");
        QTest::addColumn<NavSection>("shown");
        // Rows come from the list of sections itself, so a section added there is tested without a
        // change here. Queue and agentStatus expect the views of contactCenter; any other section
        // expects its own.
        for (const NavSection section : allNavSections()) {
            const bool contactCentre = section == NavSection::queue || section == NavSection::agentStatus;
            QTest::newRow(qPrintable(toText(section))) << section << (contactCentre ? NavSection::contactCenter : section);
        }
    }
    void sectionTable()
    {
        QFETCH(NavSection, section);
        QFETCH(NavSection, shown);
        // The factories take no container argument, so the scope is set up before they are called.
        // It is declared after the container and is therefore destroyed before it.
        kit::ProviderContainer container;
        kit::ProviderScope scope(container);
        std::unique_ptr<QWidget> center(sectionCenter(section));
        std::unique_ptr<QWidget> detail(sectionDetail(section));
        std::unique_ptr<QWidget> expectedCenter(sectionCenter(shown));
        std::unique_ptr<QWidget> expectedDetail(sectionDetail(shown));
        QVERIFY(center && detail);
        // The list and the detail must be two widgets, not one handed out twice: each is owned by
        // its own pointer here, and a shared one would be deleted twice.
        QVERIFY(center.get() != detail.get());
        // Compares the text of the class names, not the addresses. For queue this sets its view
        // against the one built for contactCenter, which is what shows the redirection.
        QCOMPARE(center->metaObject()->className(), expectedCenter->metaObject()->className());
        QCOMPARE(detail->metaObject()->className(), expectedDetail->metaObject()->className());
        // A class name cannot tell sections apart when one class serves several, so a view that
        // names its section is checked on that too. In the queue row the expected text is that of
        // contactCenter.
        if (!sectionShown(center.get()).isEmpty()) {
            QCOMPARE(sectionShown(center.get()), toText(shown));
            QCOMPARE(sectionShown(detail.get()), toText(shown));
        }
        // The views go first: one left on a disposed container would refresh on the loop's next turn.
        center.reset();
        detail.reset();
        expectedCenter.reset();
        expectedDetail.reset();
        testsupport::disposeAndSettle(container);
    }

    void builtSectionsShowTheirViews_data()
    {
        // The names are written out because sectionTable compares the factories with themselves
        // and would accept a wrong view as long as it was wrong on both sides. The class name
        // includes the namespace, and a view without Q_OBJECT would report its base class.
        QTest::addColumn<NavSection>("section");
        QTest::addColumn<QString>("center");
        QTest::addColumn<QString>("detail");
        QTest::newRow("dialer") << NavSection::dialer << "tervanis::DialerCenter" << "tervanis::DialerDetail";
        QTest::newRow("contacts") << NavSection::contacts << "tervanis::ContactsCenter" << "tervanis::ContactsDetail";
        QTest::newRow("email") << NavSection::email << "tervanis::EmailCenter" << "tervanis::EmailDetail";
        QTest::newRow("chat") << NavSection::chat << "tervanis::ChatCenter" << "tervanis::ChatDetail";
        QTest::newRow("apps") << NavSection::apps << "tervanis::AppsCenter" << "tervanis::AppsDetail";
        QTest::newRow("settings") << NavSection::settings << "tervanis::SettingsCenter" << "tervanis::SettingsDetail";
    }
    void builtSectionsShowTheirViews()
    {
        QFETCH(NavSection, section);
        QFETCH(QString, center);
        QFETCH(QString, detail);
        kit::ProviderContainer container;
        kit::ProviderScope scope(container);
        std::unique_ptr<QWidget> centerView(sectionCenter(section));
        std::unique_ptr<QWidget> detailView(sectionDetail(section));
        QCOMPARE(QString::fromLatin1(centerView->metaObject()->className()), center);
        QCOMPARE(QString::fromLatin1(detailView->metaObject()->className()), detail);
        centerView.reset();
        detailView.reset();
        testsupport::disposeAndSettle(container);
    }

    // Takes the path of a running shell, from navSectionProvider to the centre view, where
    // sectionTable calls the factories directly.
    void agentStatusAndQueueShowTheContactCentrePanes()
    {
        AppShell &shell = makeShell(1280);
        for (NavSection section : {NavSection::agentStatus, NavSection::queue}) {
            m_container->set(navSectionProvider, section);
            QTRY_COMPARE(shell.body()->centerView()->objectName(), QStringLiteral("contactCenterCenter"));
        }
    }

    void footerShowsTheVersionFallback()
    {
        AppShell &shell = makeShell(1280);
        // Only the start of the text is fixed; what follows the last separator is left open.
        QVERIFY(shell.footerText().startsWith(QStringLiteral("Tervanis · v1.0.50 · ")));
        auto *label = shell.findChild<QWidget *>(QStringLiteral("brandFooter"))->findChild<QLabel *>();
        QCOMPARE(label->text(), shell.footerText());

        // A running build with a version shows that version, not the fallback.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4"));
        // The text is asked for again after the version changed, so footerText has to work it out
        // on each call and not return what the label was given.
        QVERIFY(shell.footerText().startsWith(QStringLiteral("Tervanis · v2.3.4 · ")));
        // The application version belongs to the whole process, so it is emptied again for the
        // tests that follow.
        QCoreApplication::setApplicationVersion(QString());
    }

    // --- Shell state across users ---

    void aChangeOfUserResetsTheSelectionsButNotThePreferences()
    {
        // Needs no shell, since the reset works on the container alone. Each value that must be
        // cleared is first set to something other than what is expected afterwards; otherwise a
        // provider still at its default would pass without having been reset.
        kit::ProviderContainer container;
        container.set(navSectionProvider, NavSection::email);
        container.set(drillInProvider, true);
        container.set(channelFilterProvider, QStringLiteral("whatsapp"));
        container.set(selectedContactProvider, std::optional<QString>(QStringLiteral("c-9")));
        container.set(selectedRecentProvider, std::optional<QString>(QStringLiteral("r-9")));
        container.set(selectedQueueProvider, std::optional<QString>(QStringLiteral("q-9")));
        container.set(selectedRoomProvider, std::optional<QString>(QStringLiteral("room-9")));
        container.set(selectedVideoProvider, std::optional<QString>(QStringLiteral("v-9")));
        container.set(selectedVoicemailProvider, std::optional<QString>(QStringLiteral("vm-9")));
        container.set(navRailCollapsedProvider, true);
        container.set(agentStatusProvider, QStringLiteral("paused"));
        container.set(dialedProvider, QStringLiteral("555 0101"));
        container.set(recentFilterProvider, QStringLiteral("perdidas"));

        clearSessionScopedCaches(container);

        QCOMPARE(container.read(navSectionProvider), NavSection::dialer);
        QCOMPARE(container.read(drillInProvider), false);
        QCOMPARE(container.read(channelFilterProvider), QString());
        QCOMPARE(container.read(selectedContactProvider), std::nullopt);
        QCOMPARE(container.read(selectedRecentProvider), std::nullopt);
        QCOMPARE(container.read(selectedQueueProvider), std::nullopt);
        QCOMPARE(container.read(selectedRoomProvider), std::nullopt);
        QCOMPARE(container.read(selectedVideoProvider), std::nullopt);
        QCOMPARE(container.read(selectedVoicemailProvider), std::nullopt);
        // From here on come the values that outlive the user, except the dialled number: the
        // collapsed rail, the agent status and the filter of recent calls keep what was set above.
        QCOMPARE(container.read(navRailCollapsedProvider), true);
        QCOMPARE(container.read(agentStatusProvider), QStringLiteral("paused"));
        // The dialled number was typed by the user who leaves: it goes with them.
        QCOMPARE(container.read(dialedProvider), QString());
        QCOMPARE(container.read(recentFilterProvider), QStringLiteral("perdidas"));
        testsupport::disposeAndSettle(container);
    }

    // --- Incoming call ---

    void callerText_data()
    {
        // Blanks around both texts do not count. With the name "1001" and the number " 1001 " the
        // two are equal once trimmed, so the text is "1001" and not "1001 · 1001"; two blanks
        // leave nothing to show and give the fallback text.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and number") << "Ana Ruiz" << "+34 600 1" << "Ana Ruiz · +34 600 1";
        QTest::newRow("both blank") << "  " << "" << "Número desconocido";
        QTest::newRow("name equals number") << "1001" << " 1001 " << "1001";
        QTest::newRow("name only, trimmed") << "  Ana " << "" << "Ana";
        QTest::newRow("number only") << "" << "600123" << "600123";
    }
    void callerText()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        AppShell &shell = makeShell(1280);
        Q_UNUSED(shell);
        // Starts away from where an incoming call leads, in email with a detail open, so that the
        // section and drill-in checks at the end can only pass if the shell moved.
        m_container->set(navSectionProvider, NavSection::email);
        m_container->set(drillInProvider, true);
        // The history also holds toasts from earlier tests and rows, so only the increase says
        // anything.
        const int toastsBefore = int(m_toasts->history().size());

        publish({line(QStringLiteral("L1"), CallState::incoming, name, number)});

        // Waiting for the count comes before reading the last entry, which until then would be the
        // toast of an earlier row.
        QTRY_COMPARE(int(m_toasts->history().size()), toastsBefore + 1);
        QCOMPARE(m_toasts->history().last().body, expected);
        QCOMPARE(m_toasts->history().last().title, QStringLiteral("Llamada entrante"));
        QTRY_COMPARE(m_platform->broughtToFront, 1);
        // Read without waiting: by the time the window has been asked to the front, the section
        // must have changed and the detail been closed.
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contactCenter);
        QCOMPARE(m_container->read(drillInProvider), false);
    }

    void theToastButtonsActOnTheCall()
    {
        makeShell(1280);
        publish({line(QStringLiteral("L1"), CallState::incoming, QStringLiteral("Ana"))});
        QTRY_VERIFY(!m_toasts->visible().isEmpty());
        // The highest id among the visible toasts, taken as the one this call raised.
        const uint id = m_toasts->visible().lastKey();
        QVERIFY(m_toasts->invoke(id, QStringLiteral("call:accept")));
        QTRY_COMPARE(answeredLines(*m_engine), QStringList {QStringLiteral("L1")});
    }

    // A toast left over from a line that is no longer the ringing one does nothing to the call now current.
    void aLeftoverToastLeavesTheCurrentCallAlone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("accept") << QStringLiteral("call:accept");
        QTest::newRow("reject") << QStringLiteral("call:reject");
    }
    void aLeftoverToastLeavesTheCurrentCallAlone()
    {
        QFETCH(QString, action);
        makeShell(1280);
        const ActiveCall first = line(QStringLiteral("L1"), CallState::incoming, QStringLiteral("Ana"));
        publish({first});
        QTRY_VERIFY(!m_toasts->visible().isEmpty());
        const uint id = m_toasts->visible().lastKey();
        // L1 is still in the list, still ringing, but L2 becomes the current call. The id kept
        // above therefore belongs to a toast whose line is no longer the current one.
        publish({first, line(QStringLiteral("L2"), CallState::incoming, QStringLiteral("Luis"))});
        // The controller may hold no call yet; the empty ActiveCall then just fails to match and
        // the poll goes on, with no access to an empty optional.
        QTRY_COMPARE(m_container->read(callControllerProvider).value_or(ActiveCall {}).id, QStringLiteral("L2"));
        const int operationsBefore = int(m_engine->operations.size());

        QVERIFY(m_toasts->invoke(id, action));
        // Then the window's own answer, which does reach the engine: only that one may show.
        kit::fireAndForget(m_container->notifier(callControllerProvider).accept());
        QTRY_VERIFY(int(m_engine->operations.size()) > operationsBefore);
        // The whole tail of the record must be this one entry. An "answer L1", a hang-up or a
        // second answer caused by the old toast would make the list differ.
        QCOMPARE(m_engine->operations.mid(operationsBefore), QStringList {QStringLiteral("answer L2")});
    }

    void onlyTheStartOfRingingRaisesAnything()
    {
        makeShell(1280);
        const int toastsBefore = int(m_toasts->history().size());
        const ActiveCall first = line(QStringLiteral("L1"), CallState::incoming, QStringLiteral("Ana"));
        publish({first});
        QTRY_COMPARE(m_platform->broughtToFront, 1);
        QTRY_COMPARE(int(m_toasts->history().size()), toastsBefore + 1);

        // An update that leaves the line ringing, then a second ringing call that becomes the current one.
        m_container->set(navSectionProvider, NavSection::email);
        // Same id and state with another name: an update, not a new start of ringing.
        publish({line(QStringLiteral("L1"), CallState::incoming, QStringLiteral("Ana María"))});
        const ActiveCall second = line(QStringLiteral("L2"), CallState::incoming, QStringLiteral("Luis"));
        publish({first, second});
        QTRY_COMPARE(m_container->read(callControllerProvider).value_or(ActiveCall {}).id, QStringLiteral("L2"));
        QCOMPARE(m_container->read(navSectionProvider), NavSection::email);
        QCOMPARE(m_platform->broughtToFront, 1);

        // Something that does raise, to know the two changes above have been handled.
        publish({line(QStringLiteral("L2"), CallState::confirmed, QStringLiteral("Luis"))});
        // With L2 answered nothing rings any more, so L3 is a new start. The totals then stand at
        // two, one for L1 and one for L3; a reaction to the renamed L1 or to the ringing L2 would
        // make them higher.
        publish({line(QStringLiteral("L3"), CallState::incoming, QStringLiteral("Eva"))});
        QTRY_COMPARE(m_platform->broughtToFront, 2);
        QTRY_COMPARE(int(m_toasts->history().size()), toastsBefore + 2);
        QCOMPARE(m_toasts->history().last().body, QStringLiteral("Eva"));
    }

    void withIncomingCallToastsOffTheShellStillReacts()
    {
        makeShell(1280);
        // Switches off the toast only. The request to come to the front and the change of section
        // must still happen, and the first of them also marks the moment when the missing toast
        // can be checked.
        m_container->notifier(notificationPrefsProvider).setIncomingCall(false);
        m_container->set(navSectionProvider, NavSection::recents);
        const int toastsBefore = int(m_toasts->history().size());
        publish({line(QStringLiteral("L1"), CallState::incoming, QStringLiteral("Ana"))});
        QTRY_COMPARE(m_platform->broughtToFront, 1);
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contactCenter);
        QCOMPARE(int(m_toasts->history().size()), toastsBefore);
    }

    void autoAnswerWithoutDelayAnswersAtOnce()
    {
        setAutoAnswer(QStringLiteral("true"), QStringLiteral("0"));
        makeShell(1280);
        // The spy exists before the call is published, so the signal cannot be missed. Its first
        // argument is the line id, its second whether the line was answered.
        QSignalSpy settled(m_shell.get(), &AppShell::autoAnswerSettled);
        publish({line(QStringLiteral("L1"), CallState::incoming)});
        QTRY_COMPARE(answeredLines(*m_engine), QStringList {QStringLiteral("L1")});
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(settled.at(0).at(1).toBool(), true);
    }

    void autoAnswerAfterTheDelayWhileStillRinging()
    {
        setAutoAnswer(QStringLiteral("true"), QStringLiteral("1"));
        makeShell(1280);
        QSignalSpy settled(m_shell.get(), &AppShell::autoAnswerSettled);
        publish({line(QStringLiteral("L1"), CallState::incoming)});
        // Checked straight after publishing, before the event loop is given a turn.
        QCOMPARE(answeredLines(*m_engine), QStringList {}); // waits first
        // An upper limit in milliseconds, not the expected time: wait returns as soon as the
        // signal comes.
        QVERIFY(settled.wait(15000));
        QCOMPARE(settled.at(0).at(1).toBool(), true);
        QCOMPARE(answeredLines(*m_engine), QStringList {QStringLiteral("L1")});
    }

    void aCallerWhoHangsUpDuringTheDelayIsNotAnswered()
    {
        setAutoAnswer(QStringLiteral("true"), QStringLiteral("1"));
        makeShell(1280);
        QSignalSpy settled(m_shell.get(), &AppShell::autoAnswerSettled);
        publish({line(QStringLiteral("L1"), CallState::incoming)});
        // The caller is gone before the delay is over. The wait must still end with a signal, here
        // L1 and false, so that the test has something to wait for before it checks that nothing
        // was answered.
        publish({});
        QVERIFY(settled.wait(15000));
        QCOMPARE(settled.at(0).at(0).toString(), QStringLiteral("L1"));
        QCOMPARE(settled.at(0).at(1).toBool(), false);
        QCOMPARE(answeredLines(*m_engine), QStringList {});
    }
    // --- Call screens in their slots ---

    void callScreensByLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << 480 << true;
        QTest::newRow("expanded") << 1280 << false;
    }
    void callScreensByLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        AppShell &shell = makeShell(width);
        QTRY_COMPARE(shell.windowSize() == WindowSize::compact, compact);
        // The call appears already answered, without having rung, so only the in-call views are
        // due and the incoming overlay has to stay hidden.
        publish({line("L1", CallState::confirmed, "Ana", "201")});
        CallBar *bar = shell.body()->callBar();
        if (compact) {
            QTRY_VERIFY(shell.compactCallScreen()->isVisible());
            // The compact screen takes the whole body, while the wider layout shows a bar as wide
            // as the body and of fixed height. Exactly one of the two may be visible.
            QCOMPARE(shell.compactCallScreen()->geometry().size(), shell.body()->size());
            QVERIFY(!bar->isVisible());
        } else {
            QTRY_COMPARE(bar->height(), CallBar::barHeight);
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->width(), shell.body()->width());
            QVERIFY(!shell.compactCallScreen()->isVisible());
        }
        QVERIFY(!shell.incomingOverlay()->isVisible());
        QVERIFY(!test::snapshot(&shell, QStringLiteral("shell/in-call-%1").arg(width)).isEmpty());
    }

    void incomingOverlayCoversTheWholeShell()
    {
        AppShell &shell = makeShell();
        ActiveCall ringing = line("L1", CallState::incoming, "Ana", "201");
        // Set by hand because the helper leaves the direction at its default.
        ringing.direction = CallDirection::inbound;
        publish({ringing});
        QTRY_VERIFY(shell.incomingOverlay()->isVisible());
        // The overlay's geometry is compared with the shell's own rectangle, so it must cover the
        // rail as well as the panes.
        QCOMPARE(shell.incomingOverlay()->geometry(), shell.rect());
        QTest::mouseClick(shell.incomingOverlay()->acceptButton(), Qt::LeftButton);
        QTRY_VERIFY(answeredLines(*m_engine).contains(QStringLiteral("L1")));
    }

    void endedCallOpensTheWrapUpOnce()
    {
        AppShell &shell = makeShell();
        publish({line("L1", CallState::confirmed, "Ana", "201")});
        // Published right after the live call, with no turn of the event loop in between: the end
        // of L1 must be noticed even so.
        publish({});
        QTRY_VERIFY(WrapUpDialog::openIn(&shell));
        // Opening the dialog uses up the pending wrap-up. If it stayed set, the same call could
        // bring up a second one.
        QVERIFY(!m_container->read(pendingWrapUpProvider));
        // The subject is the number, even though the line also has the name "Ana".
        QCOMPARE(WrapUpDialog::openIn(&shell)->subjectLabel()->text(), QStringLiteral("201"));
        QCOMPARE(CallModal::openIn(&shell).size(), 1);
    }

    // Once the wrap-up is gone, however it was closed, the keyboard is back where the agent works: in the dialer,
    // digits typed at once fill its number and Enter calls it; elsewhere the shell keeps the in-app keys.
    void wrapUpGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<bool>("dialer");
        QTest::newRow("skip, dialer") << "skip" << true;
        QTest::newRow("close button, dialer") << "close" << true;
        QTest::newRow("escape, dialer") << "escape" << true;
        QTest::newRow("skip, contact centre") << "skip" << false;
    }
    void wrapUpGivesTheKeyboardBack()
    {
        QFETCH(QString, closedBy);
        QFETCH(bool, dialer);
        AppShell &shell = makeShell();
        m_container->set(navSectionProvider, dialer ? NavSection::dialer : NavSection::contactCenter);
        // Qt reports a focus widget only while one of its windows is active, so the focus checks
        // below depend on this.
        QApplication::setActiveWindow(&shell);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        publish({line("L1", CallState::confirmed, "Ana", "201")});
        publish({});
        WrapUpDialog *wrapUp = nullptr;
        QTRY_VERIFY((wrapUp = WrapUpDialog::openIn(&shell)) != nullptr);
        // The modal may delete itself on closing. The guarded pointer then turns null, which is
        // why the wait below accepts either a null or a closed modal.
        QPointer<CallModal> modal = CallModal::openIn(&shell).constFirst();
        // The focus must first have gone into the dialog; only then does finding it elsewhere
        // afterwards show that it was given back.
        QTRY_VERIFY(QApplication::focusWidget()
            && (QApplication::focusWidget() == modal || modal->isAncestorOf(QApplication::focusWidget())));
        if (closedBy == u"skip") {
            QTest::mouseClick(wrapUp->skipButton(), Qt::LeftButton);
        } else if (closedBy == u"close") {
            QTest::mouseClick(wrapUp->closeButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(modal, Qt::Key_Escape);
        }
        QTRY_VERIFY(!modal || modal->isClosed());
        if (!dialer) {
            // The cast gives both sides the same type, which QCOMPARE requires.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&shell));
            return;
        }
        DialerCenter *pad = shell.findChild<DialerCenter *>();
        QVERIFY(pad);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pad->numberField()));
        // Keys go to whatever has the focus, as they would from a real keyboard, not to the number
        // field by name.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("300"));
        QCOMPARE(m_container->read(dialedProvider), QStringLiteral("300"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_engine->dialled, QStringList {QStringLiteral("300")});
    }

    // Five calls rejected in a row, each ringing over the wrap-up of the one before: one wrap-up shows at a time,
    // the window is dimmed as by one dialog (a dialog opened over it adds no darkness), and each call's wrap-up is
    // offered in turn, the next once the one shown is skipped.
    void rejectedCallsQueueTheirWrapUps()
    {
        AppShell &shell = makeShell();
        QApplication::setActiveWindow(&shell);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        const QPoint beside(8, 200); // dimmed window, no card
        QRgb dimmedOnce = 0;
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("L%1").arg(i);
            // Call i rings as "L1" to "L5" with numbers "201" to "205", so the number shown in a
            // wrap-up tells which call it belongs to.
            ActiveCall ringing = line(id, CallState::incoming, QStringLiteral("Cliente %1").arg(i),
                QStringLiteral("20%1").arg(i));
            ringing.direction = CallDirection::inbound;
            publish({ringing});
            QTRY_VERIFY(shell.incomingOverlay()->isVisible());
            QTest::mouseClick(shell.incomingOverlay()->rejectButton(), Qt::LeftButton);
            // Rejecting reaches the engine as a hang-up. The line ends only with the empty list
            // published next, as the fake is told to report it.
            QTRY_VERIFY(m_engine->operations.contains(QStringLiteral("hangup ") + id));
            publish({});
            QTRY_VERIFY(!shell.incomingOverlay()->isVisible());
            QTRY_VERIFY(WrapUpDialog::openIn(&shell) && WrapUpDialog::openIn(&shell)->isVisible());
            QCOMPARE(CallModal::openIn(&shell).size(), 1);
            // Stays "201" in all five rounds: the wrap-up of the first call remains on screen and
            // the later ones wait behind it.
            QCOMPARE(WrapUpDialog::openIn(&shell)->subjectLabel()->text(), QStringLiteral("201"));
            const QRgb dimmed = shell.grab().toImage().pixel(beside);
            if (i == 1) {
                dimmedOnce = dimmed;
            }
            // Measured once the first wrap-up is open, then expected unchanged. A second dimming
            // layer would darken this pixel.
            QCOMPARE(dimmed, dimmedOnce);
        }
        // A dialog over the wrap-up (the keypad) dims nothing more.
        kit::fireAndForget(DtmfPad::show(m_container.get(), &shell));
        QTRY_COMPARE(CallModal::openIn(&shell).size(), 2);
        QTRY_VERIFY(CallModal::openIn(&shell).constLast()->isVisible());
        QCOMPARE(shell.grab().toImage().pixel(beside), dimmedOnce);
        // constLast is the dialog opened most recently, here the keypad, so the wrap-up below it
        // stays.
        CallModal::openIn(&shell).constLast()->finish();
        QTRY_COMPARE(CallModal::openIn(&shell).size(), 1);

        // Skips through the queue in the order the calls were rejected, "201" first and "205"
        // last, with one dialog and one layer of dimming at each step.
        for (int i = 1; i <= 5; ++i) {
            WrapUpDialog *wrapUp = nullptr;
            QTRY_VERIFY((wrapUp = WrapUpDialog::openIn(&shell)) != nullptr && wrapUp->isVisible());
            QCOMPARE(wrapUp->subjectLabel()->text(), QStringLiteral("20%1").arg(i));
            QCOMPARE(CallModal::openIn(&shell).size(), 1);
            QCOMPARE(shell.grab().toImage().pixel(beside), dimmedOnce);
            QTest::mouseClick(wrapUp->skipButton(), Qt::LeftButton);
            // Waits until the skipped dialog is no longer the open one: after the first four
            // another takes its place, after the fifth there is none.
            QTRY_VERIFY(WrapUpDialog::openIn(&shell) != wrapUp);
        }
        QTRY_VERIFY(CallModal::openIn(&shell).isEmpty());
        QVERIFY(!m_container->read(pendingWrapUpProvider));
    }

    // The wrap-up of an earlier call over a live one: a click on the dimmed window behind it (where the live call is) or
    // Escape keeps a wrap-up holding a typed note, the note and the live call untouched; Skip still closes it.
    // Without a note the click behind closes it, as Skip does.
    void aTypedNoteSurvivesAClickBehind_data()
    {
        // The kept column follows from the note alone: "   " behaves like an empty note, so typed
        // blanks do not hold the dialog open.
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("dismiss"); // "click behind" or "escape"
        QTest::addColumn<bool>("kept");
        QTest::newRow("note typed, click behind") << "Quiere la factura" << "click behind" << true;
        QTest::newRow("note typed, escape") << "Quiere la factura" << "escape" << true;
        QTest::newRow("no note, click behind") << "" << "click behind" << false;
        QTest::newRow("blanks only, click behind") << "   " << "click behind" << false;
    }
    void aTypedNoteSurvivesAClickBehind()
    {
        QFETCH(QString, note);
        QFETCH(QString, dismiss);
        QFETCH(bool, kept);
        AppShell &shell = makeShell();
        QApplication::setActiveWindow(&shell);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        publish({line("L1", CallState::confirmed, "Ana", "201")});
        publish({});
        WrapUpDialog *wrapUp = nullptr;
        QTRY_VERIFY((wrapUp = WrapUpDialog::openIn(&shell)) != nullptr && wrapUp->isVisible());
        QPointer<CallModal> modal = CallModal::openIn(&shell).constFirst();
        // The next call is live behind it.
        publish({line("L2", CallState::confirmed, "Luis", "202")});
        // The live call must be fully on screen, hang-up button included, before the click:
        // otherwise there would be nothing behind the dialog that a stray click could hit.
        QTRY_COMPARE(shell.body()->callBar()->height(), CallBar::barHeight);
        QTRY_VERIFY(shell.body()->callBar()->control(CallBar::Control::hangup)->isVisible());
        // Typed as key events into the focused field. With an empty note the field is left alone,
        // so that row starts from an untouched dialog.
        if (!note.isEmpty()) {
            wrapUp->noteField()->setFocus();
            QTest::keyClicks(wrapUp->noteField(), note);
        }
        // From here the record holds only what the dismissal causes, so an empty list afterwards
        // means the engine was asked for nothing.
        m_engine->operations.clear();

        // Beside the card, over the live call's panes.
        const QPoint behind(20, shell.height() / 2);
        if (dismiss == u"click behind") {
            // Confirms that the point lies on the modal's own dimmed area, neither on the card nor
            // on a pane showing through, before the click relies on it.
            QCOMPARE(shell.childAt(behind), static_cast<QWidget *>(modal.data()));
            // Sent to the window, not to a widget, so Qt finds the receiver by position as it does
            // for a real mouse. A click that went through the modal would reach the live call.
            QTest::mouseClick(shell.windowHandle(), Qt::LeftButton, {}, behind);
        } else {
            // Goes to the widget with the focus, the note field in this row, so the key arrives
            // from inside the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        // Runs what the click or key has queued; without it the checks below could pass before
        // anything had happened.
        QCoreApplication::processEvents();
        QVERIFY(m_engine->operations.isEmpty()); // the live call was not hung up
        if (!kept) {
            QTRY_VERIFY(!modal || modal->isClosed());
            return;
        }
        QVERIFY(modal && !modal->isClosed() && modal->isVisible());
        // It must be the same dialog with the same text, not a new one opened in its place.
        QCOMPARE(WrapUpDialog::openIn(&shell), wrapUp);
        QCOMPARE(wrapUp->noteField()->toPlainText(), note);
        // The keyboard stays in the dialog: typing goes on.
        QTRY_VERIFY(QApplication::focusWidget() && modal->isAncestorOf(QApplication::focusWidget()));
        // The explicit button closes the dialog even though it holds a note, unlike the two ways
        // tried above.
        QTest::mouseClick(wrapUp->skipButton(), Qt::LeftButton);
        QTRY_VERIFY(!modal || modal->isClosed());
    }
};

// Supplies main with an application object and runs the private slots as tests. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
