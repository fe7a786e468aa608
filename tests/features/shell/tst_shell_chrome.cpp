#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/storage/app_secure_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "kit/async/fire_and_forget.h"
#include "shared/browser_opener.h"
#include "app/main_window.h"
#include "features/shell/app_shell.h"
#include "features/shell/widgets/app_shortcuts.h"
#include "features/shell/widgets/message_alert_overlay.h"
#include "features/shell/widgets/presence_chip.h"
#include "features/shell/widgets/title_bar.h"
#include "features/shell/widgets/update_banner.h"
#include "features/shell/widgets/window_edge_resize.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "services/update/update_service.h"
#include "shared/snack_bar.h"
#include "shared/window_controls.h"
#include "support/container_settle.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

// Common prefix of the agent's status, unpause and queue-stats endpoints, used both to set answers
// and to recognise requests.
const QString kMe = QStringLiteral("/api/v1/contact-center/agents/me");

// A platform service whose every operation does nothing, so that a run leaves the desktop's
// shortcuts, autostart and sleep settings alone. Asynchronous calls complete at once.
class QuietPlatform : public PlatformService
{
public:
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> bringToFront() override { co_return; }
    void setPresence(const QString &) override { }
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &) override { return {}; }
    void setLaunchAtStartup(bool) override { }
    bool isLaunchAtStartupEnabled() const override { return false; }
    void setPreventSleep(bool) override { }
};

// The extension is what the title bar adds after the name, as "Ext. 1001". Passing false leaves it
// unset, for the case where only the name is shown.
Session chromeSession(const QStringList &permissions, bool withExtension = true)
{
    Session session;
    session.userId = QStringLiteral("u-7");
    session.fullName = QStringLiteral("Lucía Ferrer");
    session.roleCode = QStringLiteral("agent");
    session.permissions = permissions;
    if (withExtension) {
        SessionExtension extension;
        extension.extension = QStringLiteral("1001");
        extension.isActive = true;
        session.extension = extension;
    }
    return session;
}

// Gives a task without a result a value, so that the wait has something to return. An exception
// from the inner task passes through the co_await, and the caller sees it as an error.
QCoro::Task<bool> ran(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The state is whatever the caller passes. The key tests pass confirmed, so their line L1 is a
// call in progress and not one that rings.
ActiveCall ringingLine(const QString &id, CallState state)
{
    ActiveCall call;
    call.id = id;
    call.state = state;
    call.remoteNumber = QStringLiteral("600111222");
    return call;
}

// "PUT status=x" / "POST unpause [a,b]" for each presence request the stand-in saw, in order.
QStringList presenceRequests(const PlatformStandIn &standIn)
{
    // Entries read status=offline or unpause[q-1,q-2], without the HTTP verb. Other requests are
    // passed over, so the queue and release traffic of the shell does not disturb the comparison.
    QStringList seen;
    for (int i = 0; i < standIn.requestCount(); ++i) {
        const StandInRequest request = standIn.requests().at(i);
        if (request.path == kMe + QStringLiteral("/status") && request.method == "PUT") {
            seen << QStringLiteral("status=") + request.json().toObject().value("status").toString();
        } else if (request.path == kMe + QStringLiteral("/unpause")) {
            QStringList ids;
            for (const QJsonValue &id : request.json().toObject().value("queue_ids").toArray()) {
                ids << id.toString();
            }
            seen << QStringLiteral("unpause[") + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        }
    }
    return seen;
}

// Returns the text of the newest bar among the host's children, or an empty string when there is
// none. Tests use the empty result to mean that no failure was reported.
QString shownSnack(QWidget *host)
{
    const auto bars = host->findChildren<SnackBar *>();
    return bars.isEmpty() ? QString() : bars.last()->text();
}

} // namespace

// Needed to carry these enums through the data tables.
Q_DECLARE_METATYPE(tervanis::UpdateBanner::State)
Q_DECLARE_METATYPE(tervanis::AppBrightness)

// The shell's chrome over the stand-in: title bar and presence chip, in-app keys and help, the message alert
// card and the update banner.
class TestShellChrome : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    // Shared with the container through an override, so that tests can emit engine signals and
    // read the operations log from outside.
    std::shared_ptr<testsupport::FakeTelephonyEngine> m_engine;
    // Handed to the container as a plain pointer. It is declared before m_container and therefore
    // outlives it.
    QuietPlatform m_platform;
    std::unique_ptr<kit::ProviderContainer> m_container;
    // The newest container's client: the requests it left out hold it until they end.
    std::weak_ptr<kit::HttpClient> m_client;
    // Holds a raw pointer to the container; cleanup resets it first, and the order of declaration
    // gives the same result on destruction.
    std::unique_ptr<AppShell> m_shell;
    // Every address passed to the browser opener, including those it turns down.
    QList<QUrl> m_opened;
    bool m_browserAccepts = true;

    // Builds the container with the common replacements plus the test's own. It can be used
    // without makeShell when state has to exist before the window does.
    kit::ProviderContainer &makeContainer(const Session &session, std::vector<kit::Override> extra = {})
    {
        std::vector<kit::Override> overrides {
            telephonyEngineProvider.overrideWithValue(m_engine),
            platformServiceProvider.overrideWithValue(static_cast<PlatformService *>(&m_platform)),
            sessionProvider.overrideWithValue(std::optional<Session>(session)),
            browserOpenerProvider.overrideWithValue(BrowserOpener([this](const QUrl &url) {
                // Recorded before the answer is worked out, so a refused address still shows in
                // the list.
                m_opened << url;
                return m_browserAccepts && isWebUrl(url);
            })),
            updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(
                UpdateService::Options {m_standIn->baseUrl().toString(), QStringLiteral("1.0.50")})),
        };
        // The extras go after the common overrides. The ones passed in this file concern other
        // providers, so nothing is overridden twice.
        for (auto &o : extra) {
            overrides.push_back(std::move(o));
        }
        m_container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        // Reading the provider creates the client now. Only a weak pointer is kept: cleanup waits
        // for it to expire, and a strong one here would keep that from ever happening.
        m_client = m_container->read(httpClientProvider);
        return *m_container;
    }

    // The width matters to several tests, since parts of the chrome depend on it. A second call
    // within one test needs the previous shell to be reset first, as the container under it is
    // replaced here.
    AppShell &makeShell(const Session &session, int width = 1280, std::vector<kit::Override> extra = {})
    {
        makeContainer(session, std::move(extra));
        m_shell = std::make_unique<AppShell>(m_container.get());
        m_shell->resize(width, 760);
        m_shell->show();
        return *m_shell;
    }

    // Answers with version 1.0.50, the same version makeContainer gives the update service, so
    // there is nothing newer to offer. It is also called in mid-test to withdraw a release.
    void noRelease()
    {
        m_standIn->on("GET", "/desktop/latest.json").json(QJsonObject {{"version", "1.0.50"}});
    }

private Q_SLOTS:
    // The order matters: the server has to be listening before its address and certificate file
    // can be read, and the settings have to be in place before any container creates a client from
    // them.
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        // Keeps stored credentials in memory, fresh for each test, so nothing carries over and the
        // system's own store is not used.
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
        m_engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        m_opened.clear();
        m_browserAccepts = true;
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    // Also runs after a failed test, so it assumes nothing about how far the test got.
    void cleanup()
    {
        // A test that stops early can leave a menu open; it is closed while the shell it belongs
        // to still exists.
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // Delivers the events already queued while their receivers are alive, before the shell
        // goes.
        QCoreApplication::sendPostedEvents();
        m_shell.reset();
        // What the last container left out ends while the stand-in still answers: a request or retry still waiting
        // when the process ends would stay suspended for good.
        testsupport::disposeAndSettle(m_container);
        // Requests still under way hold the client, so its end shows that they are done. Fifteen
        // seconds leave room for a retry that is waiting its turn.
        QTRY_VERIFY_WITH_TIMEOUT(m_client.expired(), 15000);
        testsupport::settleLoop();
        // The server stops only after the client has gone; stopping it earlier would leave the
        // last requests without an answer.
        m_standIn.reset();
        AppEnv::resetSettings();
        // The theme is global to the process and some tests end in dark mode.
        AppTheme::apply(AppBrightness::light);
    }

    // --- Title bar ---

    void titleBarShowsTheUserAndTogglesTheRail()
    {
        noRelease();
        AppShell &shell = makeShell(chromeSession({}));
        TitleBar *bar = shell.titleBar();
        QVERIFY(bar);
        // The user line is rich text: the name in the normal colour, the extension in the faint
        // one. The expected string is built from the current theme, so it holds for whatever that
        // colour is.
        QCOMPARE(bar->userLine()->text(), QStringLiteral("Lucía Ferrer<span style=\"color:%1\"> · Ext. 1001</span>")
                                              .arg(AppColors::textFaint().name()));
        QCOMPARE(bar->railToggle()->toolTip(), QStringLiteral("Contraer menú"));
        QCOMPARE(bar->helpButton()->toolTip(), QStringLiteral("Atajos de teclado (Ctrl + /)"));

        bar->railToggle()->click();
        // The cell flips within the click, while the tooltip and the width of the rail's holder
        // follow it and are polled. Collapsed means a holder of width 0.
        QVERIFY(m_container->read(navRailCollapsedProvider));
        QTRY_COMPARE(bar->railToggle()->toolTip(), QStringLiteral("Expandir menú"));
        QTRY_COMPARE(shell.body()->railHolder()->width(), 0);
        bar->railToggle()->click();
        QVERIFY(!m_container->read(navRailCollapsedProvider));
    }

    // The two rows sit on either side of the limit: hidden at 599 pixels, shown from 600 on.
    void userLineNeedsSixHundredPixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::newRow("599 px") << 599 << false;
        QTest::newRow("600 px") << 600 << true;
    }
    void userLineNeedsSixHundredPixels()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        noRelease();
        // The session has no extension here, so the same rows also check the short form of the
        // line. Its text is set even while it is hidden.
        AppShell &shell = makeShell(chromeSession({}, false), width);
        QTRY_COMPARE(shell.titleBar()->userLine()->isVisible(), shown);
        // Without an own extension only the name.
        QCOMPARE(shell.titleBar()->userLine()->text(), QStringLiteral("Lucía Ferrer"));
    }

    // One button both maximises and restores, so it is clicked twice. Closing comes last because
    // it hides the shell.
    void windowButtonsActOnTheWindow()
    {
        noRelease();
        AppShell &shell = makeShell(chromeSession({}));
        WindowControls *controls = shell.titleBar()->windowControls();
        controls->maximizeButton()->click();
        QTRY_VERIFY(shell.isMaximized());
        controls->maximizeButton()->click();
        QTRY_VERIFY(!shell.isMaximized());
        controls->closeButton()->click();
        QTRY_VERIFY(!shell.isVisible());
    }

    void edgesReachableOnlyWhileNotMaximised()
    {
        // Frameless, so the edges have to be found by position. In an 800 by 600 window the point
        // (2, 2) is near two edges and gives both, (798, 300) is two pixels from the right one,
        // (400, 599) is the last row and the centre gives none.
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window.resize(800, 600);
        QCOMPARE(WindowEdgeResize::edgesAt(&window, QPoint(2, 2)), Qt::Edges(Qt::LeftEdge | Qt::TopEdge));
        QCOMPARE(WindowEdgeResize::edgesAt(&window, QPoint(798, 300)), Qt::Edges(Qt::RightEdge));
        QCOMPARE(WindowEdgeResize::edgesAt(&window, QPoint(400, 599)), Qt::Edges(Qt::BottomEdge));
        QCOMPARE(WindowEdgeResize::edgesAt(&window, QPoint(400, 300)), Qt::Edges());
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        // The point that gave two edges before gives none now: a maximised window cannot be
        // resized by its border.
        QCOMPARE(WindowEdgeResize::edgesAt(&window, QPoint(2, 2)), Qt::Edges());
    }

    // --- Presence chip ---

    void presenceTransitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("refused"); // the request the platform refuses, if any
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("finalStatus");
        QTest::addColumn<bool>("failureShown");

        // Leaving a pause takes two requests: unpause for the agent's queues, then the status
        // itself. Both queue ids come from the queue-stats answer set in the test.
        const QStringList unpauseThenAvailable {"unpause[q-1,q-2]", "status=available"};
        QTest::newRow("available to offline") << "available" << "offline" << "" << QStringList {"status=offline"}
                                              << "offline" << false;
        QTest::newRow("available to offline, refused")
            << "available" << "offline" << "status=offline" << QStringList {"status=offline"} << "available" << true;
        QTest::newRow("offline to available") << "offline" << "available" << "" << QStringList {"status=available"}
                                              << "available" << false;
        QTest::newRow("offline to available, refused: offline comes back")
            << "offline" << "available" << "status=available" << QStringList {"status=available"} << "offline" << true;
        QTest::newRow("dnd to available") << "dnd" << "available" << "" << QStringList {"status=available"}
                                          << "available" << false;
        QTest::newRow("busy to offline, refused")
            << "busy" << "offline" << "status=offline" << QStringList {"status=offline"} << "busy" << true;
        QTest::newRow("paused to available") << "paused" << "available" << "" << unpauseThenAvailable << "available"
                                             << false;
        QTest::newRow("paused to available, available refused: still paused")
            << "paused" << "available" << "status=available" << unpauseThenAvailable << "paused" << true;
        // A refused unpause ends the sequence, so available is never requested.
        QTest::newRow("paused to available, unpause refused: still paused")
            << "paused" << "available" << "unpause" << QStringList {"unpause[q-1,q-2]"} << "paused" << true;
        // There is no direct way from paused to offline: the agent is unpaused, set to available
        // and only then to offline, which makes three requests.
        QTest::newRow("paused to offline") << "paused" << "offline" << ""
                                           << (unpauseThenAvailable + QStringList {"status=offline"}) << "offline"
                                           << false;
        QTest::newRow("paused to offline, offline refused")
            << "paused" << "offline" << "status=offline" << (unpauseThenAvailable + QStringList {"status=offline"})
            << "paused" << true;
        // The second of three steps fails here. The offline request is not sent, and the status
        // shown goes back to paused and not to some step in between.
        QTest::newRow("paused to offline, available step refused")
            << "paused" << "offline" << "status=available" << unpauseThenAvailable << "paused" << true;
        // Choosing the status already in force is not a change, so no request goes out and no
        // message appears.
        QTest::newRow("available again: nothing sent") << "available" << "available" << "" << QStringList {}
                                                       << "available" << false;
        QTest::newRow("offline again: nothing sent") << "offline" << "offline" << "" << QStringList {} << "offline"
                                                     << false;
    }
    // Sets the answers of the server from the row, brings the shell to the starting status and
    // then runs applyPresence to its end.
    void presenceTransitions()
    {
        QFETCH(QString, from);
        QFETCH(QString, chosen);
        QFETCH(QString, refused);
        QFETCH(QStringList, requests);
        QFETCH(QString, finalStatus);
        QFETCH(bool, failureShown);

        // The middle queue has an empty id. The expected unpause[q-1,q-2] shows that such an entry
        // is left out of the request.
        m_standIn->on("GET", kMe + "/queue-stats")
            .json(QJsonObject {{"data",
                QJsonArray {QJsonObject {{"queue_id", "q-1"}, {"queue_name", "Ventas"}},
                    QJsonObject {{"queue_id", ""}, {"queue_name", ""}},
                    QJsonObject {{"queue_id", "q-2"}, {"queue_name", "Soporte"}}}}});
        if (refused == u"unpause") {
            m_standIn->on("POST", kMe + "/unpause").status(503).json(QJsonObject {{"message", "no"}});
        } else if (!refused.isEmpty()) {
            // Takes the part after the equals sign, so "status=offline" gives "offline".
            const QString refusedStatus = refused.section(QLatin1Char('='), 1);
            // Refuses one status and accepts the rest. A fixed answer would not do, because going
            // from paused to offline sends two status requests to the same path and only one of
            // them should fail.
            m_standIn->on("PUT", kMe + "/status").handler([refusedStatus](const StandInRequest &request) {
                if (request.json().toObject().value("status").toString() == refusedStatus) {
                    return StandInResponse::json(QJsonObject {{"message", "rechazado"}}, 409);
                }
                return StandInResponse::json(QJsonObject {{"ok", true}});
            });
        }
        noRelease();
        AppShell &shell = makeShell(chromeSession({QStringLiteral("presence:update")}));
        // Sets the starting status straight in the cell.
        m_container->set(agentStatusProvider, from);
        // The queues the agent works are already loaded.
        const auto queuesLoaded = m_container->listen(queuesProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(m_container->read(queuesProvider).hasValue());
        // Forgets what the shell sent while starting, so the comparison below sees only the
        // requests of the change itself.
        m_standIn->clearRequests();

        PresenceChip *chip = shell.titleBar()->presenceChip();
        QTRY_COMPARE(chip->status(), from);
        // Records each value the cell takes. The final status alone could not show that the choice
        // appeared first and was then taken back.
        QList<QString> seen;
        const auto subscription = m_container->listen(
            agentStatusProvider, [&seen](const QString &, const QString &next) { seen << next; });
        const auto done = waitForTask(ran(applyPresence(m_container.get(), chosen, QPointer<QWidget>(&shell))));
        // A refusal by the server is handled inside applyPresence; it reports through the message
        // and the status, not as an error of the task.
        QVERIFY(!done.error);

        QCOMPARE(presenceRequests(*m_standIn), requests);
        QCOMPARE(m_container->read(agentStatusProvider), finalStatus);
        if (from != chosen) {
            // Shown at once, before any answer.
            QCOMPARE(seen.value(0), chosen);
        }
        QTRY_COMPARE(chip->status(), finalStatus);
        QCOMPARE(!shownSnack(&shell).isEmpty(), failureShown);
    }

    // Triggers the pause entry and checks everything it must not do: it opens the contact centre,
    // but changes no status, sends nothing and leaves the open detail alone.
    void chipMenuOffersThreeEntriesAndPauseOnlyNavigates()
    {
        noRelease();
        // The presence:update permission is what makes the chip open a menu at all.
        AppShell &shell = makeShell(chromeSession({QStringLiteral("presence:update")}), 800);
        m_container->set(drillInProvider, true);
        m_container->set(agentStatusProvider, QStringLiteral("available"));
        PresenceChip *chip = shell.titleBar()->presenceChip();
        QTRY_COMPARE(chip->displayText(), QStringLiteral("Disponible"));
        QMenu *menu = chip->openMenu();
        QVERIFY(menu);
        QStringList texts;
        for (QAction *action : menu->actions()) {
            texts << action->text();
        }
        // In a Qt menu the text after a tab goes to the shortcut column, which is how the current
        // status gets its tick at the right.
        QCOMPARE(texts, (QStringList {"Disponible\t✓", "En pausa…", "Desconectado"}));
        m_standIn->clearRequests();
        menu->actions().at(1)->trigger();
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contactCenter);
        QVERIFY(m_container->read(drillInProvider)); // the flag is left as it was
        QCOMPARE(m_container->read(agentStatusProvider), QStringLiteral("available"));
        QCOMPARE(presenceRequests(*m_standIn), QStringList());
        menu->close();
    }

    // An unknown status is shown as it is, which the dnd row checks in both languages.
    void chipLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::newRow("available") << "available" << "Disponible" << "Available";
        QTest::newRow("paused") << "paused" << "En pausa" << "Paused";
        QTest::newRow("busy") << "busy" << "En llamada" << "On a call";
        QTest::newRow("wrap_up") << "wrap_up" << "Wrap-up" << "Wrap-up";
        QTest::newRow("offline") << "offline" << "Desconectado" << "Offline";
        QTest::newRow("dnd as it is") << "dnd" << "dnd" << "dnd";
    }
    // No widget is needed: statusLabel looks up the language on each call, so the second
    // comparison gives English as soon as the locale changes.
    void chipLabels()
    {
        QFETCH(QString, status);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        QCOMPARE(statusLabel(status), spanish);
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(statusLabel(status), english);
        // A failed comparison above would skip this line; init sets Spanish again before the next
        // row in any case.
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    // Without presence:update the chip still shows the status but is disabled, and openMenu
    // returns null rather than an empty menu.
    void chipWithoutThePermissionOpensNothing()
    {
        noRelease();
        AppShell &shell = makeShell(chromeSession({}));
        m_container->set(agentStatusProvider, QStringLiteral("dnd"));
        PresenceChip *chip = shell.titleBar()->presenceChip();
        QTRY_COMPARE(chip->displayText(), QStringLiteral("dnd"));
        QVERIFY(!chip->isEnabled());
        QVERIFY(!chip->openMenu());
    }

    // --- In-app keys ---

    void keysActOnTheCallAndTheShell()
    {
        noRelease();
        AppShell &shell = makeShell(chromeSession({}), 800);
        // Key handling depends on the active window, so the test waits for that before it sends
        // any keys.
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        // Reading the provider creates the controller, which has to be connected before the engine
        // emits. The signal is not repeated for a later listener.
        m_container->read(callControllerProvider);
        // Puts one confirmed call in place; without a current call the call keys would have
        // nothing to act on.
        Q_EMIT m_engine->callsChanged({ringingLine(QStringLiteral("L1"), CallState::confirmed)});
        QTRY_VERIFY(m_container->read(callControllerProvider).has_value());
        shell.setFocus();

        QTest::keyClick(&shell, Qt::Key_M, Qt::ControlModifier);
        // The engine's log is compared by position, so each key has to produce its operation in
        // turn.
        QTRY_COMPARE(m_engine->operations.value(0), QStringLiteral("mute L1 on"));
        // Another modifier with Ctrl is not the binding.
        QTest::keyClick(&shell, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        // Hold has to land at index 1. Had Ctrl+Shift+M counted as Ctrl+M, a second mute would be
        // there instead, and the total of 3 below would be exceeded.
        QTest::keyClick(&shell, Qt::Key_H, Qt::ControlModifier);
        QTRY_COMPARE(m_engine->operations.value(1), QStringLiteral("hold L1 on"));
        QTest::keyClick(&shell, Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(m_engine->operations.value(2), QStringLiteral("hangup L1"));
        QCOMPARE(m_engine->operations.size(), 3);

        // Starts from another section with a detail open, so that both effects of Ctrl+K can be
        // seen.
        m_container->set(navSectionProvider, NavSection::chat);
        m_container->set(drillInProvider, true);
        QTest::keyClick(&shell, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contactCenter);
        QVERIFY(!m_container->read(drillInProvider));
    }

    // The two kinds of field have separate editing code in Qt, so each gets its own row.
    void keysWinOverTheFocusedField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("search field") << QStringLiteral("line");
        QTest::newRow("composer") << QStringLiteral("text");
    }

    // Editors have their own meaning for some Ctrl combinations. The shell's keys must act and the
    // editor must not see them, while the combinations the shell does not use still have to reach
    // it.
    void keysWinOverTheFocusedField()
    {
        QFETCH(QString, field);
        noRelease();
        AppShell &shell = makeShell(chromeSession({}), 1280);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        m_container->read(callControllerProvider);
        Q_EMIT m_engine->callsChanged({ringingLine(QStringLiteral("L1"), CallState::confirmed)});
        QTRY_VERIFY(m_container->read(callControllerProvider).has_value());

        // Created as a plain child of the shell, so the keys travel the same way as from a field
        // inside it.
        QWidget *input = field == u"line" ? static_cast<QWidget *>(new QLineEdit(&shell))
                                          : static_cast<QWidget *>(new QPlainTextEdit(&shell));
        input->show();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        const auto text = [&] {
            auto *line = qobject_cast<QLineEdit *>(input);
            return line ? line->text() : qobject_cast<QPlainTextEdit *>(input)->toPlainText();
        };
        QTest::keyClicks(input, QStringLiteral("hola"));
        // The cursor goes to the start on purpose. A key that leaked into the field and deleted
        // forwards would then eat "hola"; at the end there would be nothing to delete and the leak
        // would go unseen.
        QTest::keyClick(input, Qt::Key_Home);

        QTest::keyClick(input, Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(m_engine->operations.value(0), QStringLiteral("hangup L1"));
        m_container->set(navSectionProvider, NavSection::chat);
        QTest::keyClick(input, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contactCenter);
        QTest::keyClick(input, Qt::Key_M, Qt::ControlModifier);
        QTRY_COMPARE(m_engine->operations.value(1), QStringLiteral("mute L1 on"));
        // The field kept its text: neither key deleted in it.
        QCOMPARE(text(), QStringLiteral("hola"));

        // Its own editing keys still work.
        QTest::keyClick(input, Qt::Key_End);
        // From here the text goes from "hola" to "hol" by the backspace, to empty by select all
        // and cut, and back to "hol" by undo.
        QTest::keyClick(input, Qt::Key_Backspace);
        QCOMPARE(text(), QStringLiteral("hol"));
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(input, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text(), QString());
        QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("hol"));
        delete input;
    }

    // Opens the help in three ways: by key, by the title bar's button and by a direct call. The
    // first two are closed by Ctrl+/ and by Esc, and each dialog is awaited until it is gone
    // before the next one opens.
    void helpOpensOnceAndKeysStayOutOfIt()
    {
        noRelease();
        AppShell &shell = makeShell(chromeSession({}), 1280);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        m_container->read(callControllerProvider);
        Q_EMIT m_engine->callsChanged({ringingLine(QStringLiteral("L1"), CallState::confirmed)});
        QTRY_VERIFY(m_container->read(callControllerProvider).has_value());
        shell.setFocus();

        QTest::keyClick(&shell, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(openShortcutsHelp());
        ShortcutsHelpDialog *help = openShortcutsHelp();
        // The whole list is compared in order, so adding or renaming a binding has to be reflected
        // here.
        QCOMPARE(help->rows(),
            (QStringList {"Silenciar / activar micrófono: Ctrl+M", "Poner en espera / reanudar: Ctrl+H",
                "Colgar llamada: Ctrl+D", "Ir a conversaciones: Ctrl+K", "Mostrar atajos de teclado: Ctrl+/",
                "Enviar mensaje: Enter", "Nueva línea en el mensaje: Shift+Enter",
                "Respuestas rápidas (en el campo): /"}));
        QVERIFY(!tervanis::test::snapshot(help, QStringLiteral("chrome/shortcuts-help-light")).isEmpty());

        // With the help in front, the call keys do nothing.
        QTest::keyClick(help, Qt::Key_D, Qt::ControlModifier);
        // The call L1 is still there, so an empty log means the key was held back and not that
        // there was nothing to hang up.
        QCOMPARE(m_engine->operations, QStringList());
        // Ctrl+/ closes it rather than opening another.
        QPointer<ShortcutsHelpDialog> first = help;
        QTest::keyClick(help, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(!first);
        QVERIFY(!openShortcutsHelp());

        // The title bar's button opens it too, and Esc closes it.
        shell.titleBar()->helpButton()->click();
        QTRY_VERIFY(openShortcutsHelp());
        QPointer<ShortcutsHelpDialog> second = openShortcutsHelp();
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(!second);

        // The theme is applied before the dialog is made, so this picture shows one built in dark
        // mode.
        AppTheme::apply(AppBrightness::dark);
        showShortcutsHelp(&shell);
        QTRY_VERIFY(openShortcutsHelp());
        QVERIFY(!tervanis::test::snapshot(openShortcutsHelp(), QStringLiteral("chrome/shortcuts-help-dark")).isEmpty());
        openShortcutsHelp()->close();
    }

    // --- Message alert ---

    void alertCardLifetime()
    {
        noRelease();
        // An alert already there when the shell appears is not shown.
        makeContainer(chromeSession({}));
        // Set before the shell exists, which is why this test calls makeContainer and builds the
        // shell by hand. makeShell would leave no gap for it.
        m_container->set(messageAlertProvider, std::optional<InAppAlert>(InAppAlert {"Viejo", "antes", "sms"}));
        m_shell = std::make_unique<AppShell>(m_container.get());
        m_shell->resize(1280, 760);
        m_shell->show();
        MessageAlertOverlay *alert = m_shell->messageAlert();
        QVERIFY(!alert->isVisible());

        m_container->set(messageAlertProvider,
            std::optional<InAppAlert>(InAppAlert {"WhatsApp · Ana", "Hola, ¿sigue disponible?", "whatsapp"}));
        QVERIFY(alert->isVisible());
        QCOMPARE(alert->shownTitle(), QStringLiteral("WhatsApp · Ana"));
        QVERIFY(alert->timer()->isActive());
        QCOMPARE(alert->timer()->interval(), 6000);
        QVERIFY(alert->timer()->isSingleShot());
        // The card sits 12 pixels under the title bar and 12 from the right edge. QRect::right is
        // the last column inside the rectangle, hence the extra 1: at a width of 1280 it is 1267.
        QCOMPARE(alert->geometry().top(), m_shell->titleBar()->height() + 12);
        QCOMPARE(alert->geometry().right(), m_shell->width() - 12 - 1);
        // Lets at least 400 ms of the 6000 pass first. Only then does more than 5800 ms left,
        // after the next alert, prove that the timer started again.
        QTRY_VERIFY(alert->timer()->remainingTime() < 5600);

        // A newer alert replaces the card and starts the 6 s again.
        m_container->set(messageAlertProvider, std::optional<InAppAlert>(InAppAlert {"Chat · Leo",
            "Primera línea de un mensaje bastante largo que sigue y sigue sin parar hasta ocupar varias líneas del "
            "recuadro de la alerta y más todavía",
            "chat"}));
        QCOMPARE(alert->current()->title, QStringLiteral("Chat · Leo"));
        QVERIFY(alert->timer()->isActive());
        QVERIFY(alert->timer()->remainingTime() > 5800);
        const QStringList body = alert->shownBody();
        // The body is cut to two lines, and U+2026 is the ellipsis that marks the cut.
        QCOMPARE(body.size(), 2);
        QVERIFY(body.last().endsWith(QChar(0x2026)));
        QVERIFY(!tervanis::test::snapshot(m_shell.get(), QStringLiteral("chrome/message-alert-light")).isEmpty());

        // A click on the card opens the chat section for internal chat and leaves the alert cell alone.
        m_container->set(drillInProvider, true);
        QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(100, 40));
        QCOMPARE(m_container->read(navSectionProvider), NavSection::chat);
        QVERIFY(m_container->read(drillInProvider));
        QVERIFY(!alert->isVisible());
        QVERIFY(!alert->timer()->isActive());
        // Hiding the card does not clear the cell, so the provider cannot be used to tell whether
        // a card is on screen.
        QVERIFY(m_container->read(messageAlertProvider).has_value());

        // Any other channel goes to the contact centre; the close button only hides.
        m_container->set(messageAlertProvider, std::optional<InAppAlert>(InAppAlert {"SMS · 600", "hola", "sms"}));
        QVERIFY(alert->isVisible());
        alert->closeButton()->click();
        QVERIFY(!alert->isVisible());
        // The section is still chat from the click before. The close button must not navigate,
        // even though this alert's channel would lead to the contact centre.
        QCOMPARE(m_container->read(navSectionProvider), NavSection::chat);
        // The same alert is set once more, since the close button has just hidden its card.
        m_container->set(messageAlertProvider, std::optional<InAppAlert>(InAppAlert {"SMS · 600", "hola", "sms"}));
        QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(100, 40));
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contactCenter);

        // Left alone, the card goes after its 6 s.
        m_container->set(messageAlertProvider, std::optional<InAppAlert>(InAppAlert {"Telegram · Eva", "ok", "telegram"}));
        QVERIFY(alert->isVisible());
        // The explicit limit is needed because the default of QTRY_VERIFY is 5 seconds, less than
        // the card's own 6.
        QTRY_VERIFY_WITH_TIMEOUT(!alert->isVisible(), 9000);
        QVERIFY(!alert->current());
    }

    // --- Update banner ---

    void bannerOffersAndPutsAside()
    {
        m_standIn->on("GET", "/desktop/latest.json")
            .json(QJsonObject {{"version", "2.1.0"}, {"url", "https://example.com/r/2.1.0"}, {"notes", ""}});
        // Checks run every 200 ms here, so that each new answer is noticed within the polling
        // time.
        AppShell &shell = makeShell(chromeSession({}), 1280,
            {updateCheckIntervalProvider.overrideWithValue(std::chrono::milliseconds(200))});
        UpdateBanner *banner = shell.updateBanner();
        QTRY_COMPARE(banner->state(), UpdateBanner::State::offered);
        QCOMPARE(m_standIn->requestsTo("/desktop/latest.json").size(), 1);
        QCOMPARE(banner->message(), QStringLiteral("Nueva versión 2.1.0 disponible"));
        QCOMPARE(banner->actionButton()->text(), QStringLiteral("Actualizar ahora"));
        QVERIFY(banner->notNowButton()->isVisible());
        QCOMPARE(banner->notNowButton()->toolTip(), QStringLiteral("Ahora no"));
        QVERIFY(!tervanis::test::snapshot(&shell, QStringLiteral("chrome/update-banner-light")).isEmpty());

        // Here the installer cannot run: the action opens the release's page.
        banner->actionButton()->click();
        QCOMPARE(m_opened, (QList<QUrl> {QUrl("https://example.com/r/2.1.0")}));
        // Opening the page does not finish the update, so the offer stays where it is.
        QCOMPARE(banner->state(), UpdateBanner::State::offered);

        banner->notNowButton()->click();
        QTRY_COMPARE(banner->state(), UpdateBanner::State::hidden);
        // Putting the offer aside is also reported to the server, once, as update_dismissed.
        QTRY_COMPARE(m_standIn->requestsTo("/api/v1/telemetry/checkin").size(), 1);
        const QJsonObject report = m_standIn->requestsTo("/api/v1/telemetry/checkin").at(0).json().toObject();
        QCOMPARE(report.value("event").toString(), QStringLiteral("update_dismissed"));

        // The same version stays aside at the next check; a newer one shows again.
        QTRY_VERIFY(m_standIn->requestsTo("/desktop/latest.json").size() >= 2);
        QCOMPARE(banner->state(), UpdateBanner::State::hidden);
        m_standIn->on("GET", "/desktop/latest.json")
            .json(QJsonObject {{"version", "2.2.0"}, {"url", "https://example.com/r/2.2.0"}, {"notes", "Más rápido"}});
        QTRY_COMPARE(banner->state(), UpdateBanner::State::offered);
        // Release notes are appended after a dash. With the empty notes of 2.1.0 the message ended
        // at "disponible".
        QCOMPARE(banner->message(), QStringLiteral("Nueva versión 2.2.0 disponible — Más rápido"));

        // A later check without a release hides it.
        noRelease();
        QTRY_COMPARE(banner->state(), UpdateBanner::State::hidden);

        AppTheme::apply(AppBrightness::dark);
        // A mandatory release takes away the choice to put it aside, so the button for that is
        // hidden.
        m_standIn->on("GET", "/desktop/latest.json")
            .json(QJsonObject {{"version", "3.0.0"}, {"url", "https://example.com/r/3"}, {"mandatory", true}});
        QTRY_COMPARE(banner->state(), UpdateBanner::State::offered);
        QVERIFY(!banner->notNowButton()->isVisible());
        QVERIFY(!tervanis::test::snapshot(&shell, QStringLiteral("chrome/update-banner-dark")).isEmpty());
    }

    // The banner made in one mode takes the colours of the mode switched to: its button is light on the brand
    // strip in the light mode, and dark in the dark mode.
    void bannerButtonFollowsTheMode_data()
    {
        QTest::addColumn<AppBrightness>("from");
        QTest::addColumn<AppBrightness>("to");
        QTest::newRow("dark, then the light desktop") << AppBrightness::dark << AppBrightness::light;
        QTest::newRow("light, then dark") << AppBrightness::light << AppBrightness::dark;
    }
    void bannerButtonFollowsTheMode()
    {
        QFETCH(AppBrightness, from);
        QFETCH(AppBrightness, to);
        m_standIn->on("GET", "/desktop/latest.json")
            .json(QJsonObject {{"version", "2.1.0"}, {"url", "https://example.com/r/2.1.0"}, {"notes", ""}});
        // Applied before the shell is built, so the banner takes its first colours from this mode.
        AppTheme::apply(from);
        AppShell &shell = makeShell(chromeSession({}), MainWindow::defaultSize().width());
        // makeShell fixes the height at 760, so the default window size is applied again in full.
        shell.resize(MainWindow::defaultSize());
        UpdateBanner *banner = shell.updateBanner();
        QTRY_COMPARE(banner->state(), UpdateBanner::State::offered);
        QPushButton *button = banner->actionButton();
        QCOMPARE(button->text(), QStringLiteral("Actualizar ahora"));
        // Inside the padding, clear of the rounded corners and of the label.
        const auto fill = [button] { return button->grab().toImage().pixelColor(4, button->height() / 2); };
        // Kept as a value, because onPrimary answers for the current mode and changes once the
        // theme is switched.
        const QRgb before = AppColors::onPrimary().rgb();
        QCOMPARE(fill().rgb(), before);

        AppTheme::apply(to);
        QCOMPARE(AppColors::mode(), to);
        // Makes sure the two modes really differ in this colour. If they were equal, the last
        // check would pass on a button that never changed.
        QVERIFY(AppColors::onPrimary().rgb() != before);
        QTRY_COMPARE(fill().rgb(), AppColors::onPrimary().rgb());
    }

    // Three addresses that cannot be opened as a web page; all of them have to lead to the general
    // download page.
    void bannerWithoutAnAddressOpensTheDownloadPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no address") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("not a web address") << QStringLiteral("ftp:/broken");
    }

    void bannerWithoutAnAddressOpensTheDownloadPage()
    {
        QFETCH(QString, address);
        m_standIn->on("GET", "/desktop/latest.json").json(QJsonObject {{"version", "2.1.0"}, {"url", address}});
        AppShell &shell = makeShell(chromeSession({}));
        UpdateBanner *banner = shell.updateBanner();
        QTRY_COMPARE(banner->state(), UpdateBanner::State::offered);
        banner->actionButton()->click();
        // The first check ties the fallback to the constant, the second to the address itself, so
        // a change of the constant cannot pass unnoticed.
        QCOMPARE(m_opened, (QList<QUrl> {QUrl(AppRelease::downloadPage)}));
        QCOMPARE(m_opened.at(0).toString(), QStringLiteral("https://www.brevalt.com/tervanis/descargas"));
    }

    // Follows the in-place update from offer to failure. It turns the installation on by override,
    // and the attempt ends when the downloaded file cannot be started.
    void bannerInstallInPlaceStates()
    {
        m_standIn->on("GET", "/desktop/latest.json")
            .json(QJsonObject {{"version", "1.0.51"}, {"url", "https://example.com/r/1.0.51"}});
        // A filler of 256 KiB, 262144 bytes, stands for the installer; its content is never meant
        // to run. The file name asked for carries the offered version.
        const QByteArray installer(256 * 1024, 'x');
        m_standIn->on("GET", "/desktop/windows/tervanis-softphone-setup-1.0.51.exe")
            .bytes(installer)
            .trickle(8, std::chrono::milliseconds(30));
        AppShell &shell = makeShell(chromeSession({}), 1280, {updateInstallsInPlaceProvider.overrideWithValue(true)});
        UpdateBanner *banner = shell.updateBanner();
        QTRY_COMPARE(banner->state(), UpdateBanner::State::offered);
        // Created before the click, so that the end of the attempt cannot slip by unrecorded.
        QSignalSpy ended(banner, &UpdateBanner::installAttemptEnded);
        banner->actionButton()->click();
        // The state changes within the click itself, before any data arrives. While it lasts, the
        // action is disabled and the offer cannot be put aside.
        QCOMPARE(banner->state(), UpdateBanner::State::downloading);
        QVERIFY(banner->actionButton()->text().startsWith(QStringLiteral("Descargando… ")));
        QVERIFY(!banner->actionButton()->isEnabled());
        QVERIFY(!banner->notNowButton()->isVisible());
        // Starting the installer is refused on this system: the failure state, then the release page.
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        QCOMPARE(banner->state(), UpdateBanner::State::failed);
        QCOMPARE(banner->message(),
            QStringLiteral("No se pudo actualizar. Inténtalo de nuevo o descárgalo del navegador."));
        QCOMPARE(banner->actionButton()->text(), QStringLiteral("Descargar"));
        QVERIFY(banner->notNowButton()->isVisible());
        // After a failure the same button no longer installs: it opens the release's page, and the
        // banner stays in its failed state.
        banner->actionButton()->click();
        QCOMPARE(m_opened, (QList<QUrl> {QUrl("https://example.com/r/1.0.51")}));
        QCOMPARE(banner->state(), UpdateBanner::State::failed);
    }

    // Progress runs from 0 to 1, and -1 means that the size is unknown, shown as 0%. Halves round
    // away from zero: 0.125 is 12.5 and gives 13%, 0.005 is 0.5 and gives 1%. Installing takes
    // precedence over both progress and failure.
    void bannerButtonTexts_data()
    {
        QTest::addColumn<bool>("installing");
        QTest::addColumn<double>("progress"); // -2: none
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        QTest::newRow("offered") << false << -2.0 << false << "Actualizar ahora";
        QTest::newRow("unknown size") << false << -1.0 << false << "Descargando… 0%";
        QTest::newRow("an eighth rounds up") << false << 0.125 << false << "Descargando… 13%";
        QTest::newRow("half a percent rounds away from zero") << false << 0.005 << false << "Descargando… 1%";
        QTest::newRow("installing wins") << true << 0.5 << true << "Instalando… Tervanis se reiniciará solo";
        QTest::newRow("failed") << false << -2.0 << true << "Descargar";
    }
    void bannerButtonTexts()
    {
        QFETCH(bool, installing);
        QFETCH(double, progress);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        // A table column cannot be left empty, so -2 stands for no progress. The limit of -1.5
        // lies between it and -1, which avoids comparing doubles for equality.
        QCOMPARE(UpdateBanner::actionText(installing, progress < -1.5 ? std::nullopt : std::optional(progress), failed),
            text);
    }

    // --- Pictures ---

    void titleBarWithTheChipMenuPictures()
    {
        noRelease();
        for (const AppBrightness mode : {AppBrightness::light, AppBrightness::dark}) {
            AppTheme::apply(mode);
            AppShell &shell = makeShell(chromeSession({QStringLiteral("presence:update")}), 1280);
            m_container->set(agentStatusProvider, QStringLiteral("available"));
            QTRY_COMPARE(shell.titleBar()->presenceChip()->displayText(), QStringLiteral("Disponible"));
            QMenu *menu = shell.titleBar()->presenceChip()->openMenu();
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            const QString suffix = mode == AppBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            // The bar and its open menu, side by side in one picture.
            QWidget sheet;
            sheet.setAttribute(Qt::WA_DontShowOnScreen);
            const QPixmap bar = shell.titleBar()->grab();
            const QPixmap open = menu->grab();
            // The bar on the theme's surface above its dividing line; the menu open right under the chip (moved
            // sideways only as far as the screen needs).
            const QImage barPicture = bar.toImage();
            // Samples the middle of the bar, near the top for the surface and in the very last row
            // for the dividing line.
            QCOMPARE(barPicture.pixelColor(bar.width() / 2, 4), AppColors::surface());
            QCOMPARE(barPicture.pixelColor(bar.width() / 2, bar.height() - 1), AppColors::border());
            const PresenceChip *chip = shell.titleBar()->presenceChip();
            // Both sides are in global coordinates: the menu's top has to meet the chip's lower
            // edge.
            QTRY_COMPARE(menu->geometry().top(), chip->mapToGlobal(QPoint(0, chip->height())).y());
            // The extra 8 pixels leave a gap of 4 above the menu and 4 below it, since it is drawn
            // at the bar's height plus 4.
            QPixmap both(bar.width(), bar.height() + open.height() + 8);
            both.fill(AppColors::bg());
            {
                // The painter lives in its own block, because it has to finish before the pixmap
                // it draws on is saved.
                QPainter p(&both);
                p.drawPixmap(0, 0, bar);
                // Gives the chip's position within the title bar, by way of the shell's
                // coordinates, so that the menu is drawn under the chip.
                const QPoint at = shell.titleBar()->mapFrom(&shell, shell.titleBar()->presenceChip()->mapTo(
                                                                       &shell, QPoint(0, 0)));
                p.drawPixmap(at.x(), bar.height() + 4, open);
            }
            const QString path = tervanis::test::snapshotDir() + QStringLiteral("/chrome/title-bar-menu-") + suffix
                + QStringLiteral(".png");
            // The picture is saved directly, without the snapshot helper, so its folder has to be
            // created here.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QVERIFY(both.save(path));
            menu->close();
            // The shell goes before the container it points to, and both go before the next pass,
            // where makeShell would otherwise replace the container under a living shell.
            m_shell.reset();
            m_container->dispose();
            m_container.reset();
        }
    }
};

// Supplies a main with a QApplication, enough for a file with one test object. The include after
// it brings in the moc code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(TestShellChrome)
#include "tst_shell_chrome.moc"
