/*
 * Checks the supervisor section, from its formatting rules up to whole user actions against the
 * local server. init() starts a fresh fixture for each data row; begin() adds the provider scope,
 * and after that views are created, rows are chosen through choose(), and results are read from
 * notices, dialogs, recorded requests and provider state. Polls run at 120 ms unless a test sets
 * another period, so many waits compare request counts. The listen-in tests also publish phone
 * calls through a fake engine. cleanup() removes dialogs, then the scope, then the fixture.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/shell_selections.h"
#include "features/call/incoming_call_overlay.h"
#include "features/supervisor/agents_view.h"
#include "features/supervisor/analytics_view.h"
#include "features/supervisor/calls_view.h"
#include "features/supervisor/supervisor_overview.h"
#include "features/supervisor/supervisor_style.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/snack_bar.h"
#include "supervision_fixture.h"
#include "support/fake_telephony_engine.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tervanis;
using tervanis::test::SupervisionFixture;

namespace {

// Searches the application's widgets, so it finds a dialog whatever its parent is. Hidden ones are
// passed over: a dialog that has closed or stepped aside counts as not open. Null means that none
// is visible, which lets the callers retry until one appears.
template<typename T>
T *openDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Reads the last notice found under the host's window. An empty result can mean no notice or a
// blank one; the tests use a blank one to hide an earlier text.
QString snackText(QWidget *host)
{
    const auto snacks = host->window()->findChildren<SnackBar *>();
    return snacks.isEmpty() ? QString() : snacks.constLast()->text();
}

// The two times differ so that a test can tell which one is shown: 75 seconds of waiting read 1m
// 15s, and 3725 seconds of duration read 1h 2m, with the last 5 seconds dropped. The id is the
// same for every call made here.
SupActiveCall callOf(const QString &channel, const QString &status, const QString &name = QStringLiteral("Ana"),
    const QString &identifier = QStringLiteral("+34600"))
{
    SupActiveCall call;
    call.id = QStringLiteral("conv-x");
    call.channel = channel;
    call.status = status;
    call.customerName = name;
    call.customerIdentifier = identifier;
    call.waitSeconds = 75;
    call.durationSeconds = 3725;
    return call;
}

} // namespace

// The tests keep their server, container and scope in the two members below, which are built again
// for each data row.
class TestSupervisorViews : public QObject
{
    Q_OBJECT

    SupervisionFixture m_fixture;
    // Stays null in tests of plain functions and models. It refers to the fixture's container, so
    // it must be reset before the fixture stops.
    std::unique_ptr<kit::ProviderScope> m_scope;

    // Call it before creating a view, since views are built without a container argument. The
    // extra overrides are how the phone tests put in their fake engine.
    void begin(std::optional<Session> session = SupervisionFixture::supervisor(), std::vector<kit::Override> extra = {})
    {
        m_scope = std::make_unique<kit::ProviderScope>(
            m_fixture.makeContainer(std::move(session), std::chrono::milliseconds(120), std::move(extra)));
    }

    // A token refresh that takes the right to supervise away.
    void takeTheRightAway()
    {
        // The same user with an empty list of rights, written to the cell that sessionProvider
        // watches. Views that are already open see the change without being built again.
        Session without = SupervisionFixture::supervisor();
        without.permissions.clear();
        without.tokens.accessToken = QStringLiteral("tok-sup-2");
        m_fixture.container->set(test::supervisionSessionCell, std::optional<Session>(without));
    }

    // Supervisor actions go out as POST and polls as GET, so this counts actions while the lists
    // go on polling. It covers the time since the last clearRequests().
    int supervisorWrites() const
    {
        int writes = 0;
        for (const auto &request : m_fixture.standIn->requests()) {
            writes += request.method == "POST" ? 1 : 0;
        }
        return writes;
    }

    // The view has loaded its rows with the right in place, and only then is the right taken away.
    // So the refusal has to come from a check at the moment of the press, not from one made when
    // the view was opened.
    template<typename View>
    void actOnceTheRightIsGone(View &view, int row, const QString &value)
    {
        takeTheRightAway();
        // Cleared so that the count below covers just what the press causes.
        m_fixture.standIn->clearRequests();
        view.choose(row, value);
        QTRY_COMPARE(snackText(&view), QStringLiteral("No tienes permiso para esta acción."));
        // One more round of events gives a dialog or a request that should not be there the chance
        // to appear before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!openDialog<QDialog>());
        QCOMPARE(supervisorWrites(), 0);
        // Remote desktop shows itself in the screen-share phase, so that has to be looked at as
        // well as the requests.
        QCOMPARE(m_fixture.container->read(screenShareControllerProvider).phase, SsPhase::idle);
    }

private Q_SLOTS:
    // Starts with five agents and five calls; the row numbers used below refer to these.
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup()
    {
        // A check that fails ends its test early and can leave a dialog open. It works with the
        // providers, so it goes before the scope and the container.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget)) {
                delete widget;
            }
        }
        m_scope.reset();
        m_fixture.stop();
    }

    // A voice call offers listening in once it is in progress, while the other channels offer the
    // monitor even when they wait. Reassign is there in every row.
    void callMenu_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<char16_t>("icon");
        QTest::newRow("waiting voice call") << "voice"
                                            << "waiting" << QStringList {"reassign"} << true << AppIcons::call;
        QTest::newRow("voice call in progress")
            << "voice"
            << "active" << QStringList {"listen", "reassign"} << false << AppIcons::call;
        QTest::newRow("chat in progress")
            << "whatsapp"
            << "active" << QStringList {"monitor", "reassign"} << false << AppIcons::chatBubble;
        QTest::newRow("waiting chat") << "webchat"
                                      << "waiting" << QStringList {"monitor", "reassign"} << true
                                      << AppIcons::chatBubble;
        // The icon and the menu follow different rules: call and Phone get the phone icon, yet
        // their menu is that of a chat, because listening in belongs to the channel voice.
        QTest::newRow("channel call is a chat for the menu")
            << "call"
            << "active" << QStringList {"monitor", "reassign"} << false << AppIcons::call;
        QTest::newRow("channel phone is a chat for the menu")
            << "Phone"
            << "active" << QStringList {"monitor", "reassign"} << false << AppIcons::call;
        // Channel and status are both compared without regard to case.
        QTest::newRow("WAITING in capitals") << "VOICE"
                                             << "WAITING" << QStringList {"reassign"} << true << AppIcons::call;
    }
    void callMenu()
    {
        QFETCH(QString, channel);
        QFETCH(QString, status);
        QFETCH(QStringList, entries);
        QFETCH(bool, waiting);
        QFETCH(char16_t, icon);
        const SupActiveCall call = callOf(channel, status);
        QCOMPARE(supCallMenu(call), entries);
        QCOMPARE(supCallIsWaiting(call), waiting);
        // Colour and time hang on the same waiting flag: a waiting call is amber and shows how
        // long it has waited, another has the brand colour and shows its duration.
        QCOMPARE(supCallColour(call), waiting ? supervisorAmber() : AppColors::brand());
        QCOMPARE(supCallShownTime(call), waiting ? QStringLiteral("1m 15s") : QStringLiteral("1h 2m"));
        QCOMPARE(supervisorChannelIcon(channel), icon);
    }

    void callLabels()
    {
        // The label goes from name to identifier to a dash, and a text of blanks counts as missing
        // at both steps.
        QCOMPARE(supCallLabel(callOf("voice", "active", "  ", "+34600")), QStringLiteral("+34600"));
        QCOMPARE(supCallLabel(callOf("voice", "active", " ", " ")), QStringLiteral("—"));
        SupActiveCall negative = callOf("voice", "active");
        // A negative duration is cut to zero, so it does not show as a negative time.
        negative.durationSeconds = -40;
        QCOMPARE(supCallShownTime(negative), QStringLiteral("0m 0s"));
    }

    // The text is rounded but the band is taken from the exact number. So 74.9 reads 75% and is
    // red, while 75.0 reads the same and is amber. The limits 75 and 90 belong to the better band.
    void bandsAndCells_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QColor>("band");
        QTest::newRow("89.6 shows 90 but is amber") << 89.6 << "90%" << supervisorAmber();
        QTest::newRow("exactly 90 is green") << 90.0 << "90%" << AppColors::brevGreen();
        QTest::newRow("exactly 75 is amber") << 75.0 << "75%" << supervisorAmber();
        QTest::newRow("74.9 is red") << 74.9 << "75%" << AppColors::danger();
        QTest::newRow("zero is red") << 0.0 << "0%" << AppColors::danger();
    }
    void bandsAndCells()
    {
        QFETCH(double, percent);
        QFETCH(QString, shown);
        QFETCH(QColor, band);
        QCOMPARE(supervisorPercent(percent), shown);
        QCOMPARE(slaBandColor(percent), band);
    }

    // Status names are matched without regard to case. on_call and busy share a colour, and wrapup
    // gets the faint one.
    void statusColours()
    {
        QCOMPARE(supervisorStatusColor("Available"), AppColors::brevGreen());
        QCOMPARE(supervisorStatusColor("ON_CALL"), AppColors::danger());
        QCOMPARE(supervisorStatusColor("busy"), AppColors::danger());
        QCOMPARE(supervisorStatusColor("break"), supervisorAmber());
        QCOMPARE(supervisorStatusColor("wrapup"), AppColors::textFaint());
    }

    // The lists are polled only while a view shows them: the panel's segment decides which, and closing the
    // section stops all of them.
    void pollingFollowsTheShownViews()
    {
        begin();
        auto overview = std::make_unique<SupervisorOverview>();
        auto panel = std::make_unique<SupervisorPanel>();
        overview->show();
        panel->show();
        // Three requests show a repeating poll and not just a first fetch. The panel opens on the
        // agents segment, so the list of calls has not been asked for at this point.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/agents") >= 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/dashboard") >= 3, 15000);
        QCOMPARE(m_fixture.count("/contact-center/supervisor/active-calls"), 0);

        panel->select(1);
        QVERIFY(qobject_cast<CallsView *>(panel->currentView()));
        // Counted after the switch, so what is added from here on comes from a poller that should
        // have stopped.
        const int agentsAtSwitch = m_fixture.count("/contact-center/supervisor/agents");
        // Four polls of the calls list are the time in which a forgotten agents poller would give
        // itself away.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/active-calls") >= 4, 15000);
        // At most the fetch that was already on its way when the Agents view went away.
        QVERIFY(m_fixture.count("/contact-center/supervisor/agents") <= agentsAtSwitch + 1);

        panel.reset();
        // The counts are taken once the panel is destroyed, and the checks below compare against
        // them.
        const int callsAtClose = m_fixture.count("/contact-center/supervisor/active-calls");
        const int agentsAtClose = m_fixture.count("/contact-center/supervisor/agents");
        const int dashboardAtClose = m_fixture.count("/contact-center/supervisor/dashboard");
        // The overview still polls: it is the clock that shows the other two have stopped.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/dashboard") >= dashboardAtClose + 4, 15000);
        // The calls list may gain one request that was on its way at the close. The agents list
        // stopped at the earlier switch, so it gets no such allowance.
        QVERIFY(m_fixture.count("/contact-center/supervisor/active-calls") <= callsAtClose + 1);
        QVERIFY(m_fixture.count("/contact-center/supervisor/agents") <= agentsAtClose);

        overview.reset();
        const int dashboardGone = m_fixture.count("/contact-center/supervisor/dashboard");
        // With the overview gone as well, a new Calls view takes over as the clock while the
        // dashboard count has to stand still.
        auto witness = std::make_unique<CallsView>();
        witness->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/active-calls") >= callsAtClose + 4, 15000);
        QVERIFY(m_fixture.count("/contact-center/supervisor/dashboard") <= dashboardGone + 1);
    }

    // The overview's refresh restarts the calls poller when the Calls view is open; the agents list, with no
    // view, is not fetched.
    void overviewRefreshRestartsShownPollers()
    {
        // begin() is not used because it fixes the period at 120 ms. With a minute between polls
        // the first fetch and the refresh are the requests to expect, so exact counts can be
        // compared.
        m_scope = std::make_unique<kit::ProviderScope>(
            m_fixture.makeContainer(SupervisionFixture::supervisor(), std::chrono::milliseconds(60000)));
        SupervisorOverview overview;
        SupervisorPanel panel;
        overview.show();
        panel.show();
        panel.select(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/active-calls"), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/dashboard"), 1, 15000);
        // The panel showed the agents segment before the switch, so that list may have been
        // fetched already. The later check therefore compares with this number and not with zero.
        const int agents = m_fixture.count("/contact-center/supervisor/agents");
        overview.refreshButton()->click();
        // Goes from one to two: the refresh button belongs to the overview, but it reaches the
        // list shown by the panel too.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/active-calls"), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/dashboard"), 2, 15000);
        QCOMPARE(m_fixture.count("/contact-center/supervisor/agents"), agents);
    }

    // Statuses and channels keep the order the server wrote them in, not the sorted order of a decoded object.
    void dashboardKeepsServerOrder()
    {
        begin();
        SupervisorOverview overview;
        overview.show();
        // The first dashboard answer has to arrive before there is an order to compare.
        QTRY_VERIFY_WITH_TIMEOUT(!overview.statusChips()->entries().isEmpty(), 15000);
        QStringList statuses;
        for (const auto &[status, count] : overview.statusChips()->entries()) {
            // Joins name and count, so one comparison covers both the order and the numbers.
            statuses << status + u'=' + QString::number(count);
        }
        // Sorted keys would give available, offline, on_call, paused instead.
        QCOMPARE(statuses, QStringList({"available=9", "on_call=6", "paused=2", "offline=3"}));
        QStringList channels;
        for (const SupQueueStat &queue : overview.queueRows()->queues()) {
            channels << queue.channel;
        }
        // Sorted keys would put email first here.
        QCOMPARE(channels, QStringList({"voice", "whatsapp", "email"}));
        const QList<KpiCard *> cards = overview.kpiCards();
        QCOMPARE(cards.at(0)->value(), QStringLiteral("7"));
        QCOMPARE(cards.at(1)->value(), QStringLiteral("18"));
        QCOMPARE(cards.at(2)->value(), QStringLiteral("142"));
        QCOMPARE(cards.at(3)->value(), QStringLiteral("90%"));
        // 89.6 rounds to 90% in the text, but the colour uses the exact value and stays amber.
        QCOMPARE(cards.at(3)->colour(), supervisorAmber());
    }

    // The bodies are written as bytes, since a QJsonObject could not hold keys in a chosen order.
    // They test that the order is read from the right place in the text.
    void dashboardKeyOrderReader_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("channels");
        // Keys with an escaped letter or an escaped quote come out decoded. The object under m
        // counts as one entry, so its inner key x is not taken for a status; the same holds for k
        // inside the chat queue.
        QTest::newRow("escaped and nested keys")
            << QByteArray("{\"data\":{\"agents_by_status\":{\"z\\u00e9ta\":1,\"a\\\"q\":2,\"m\":{\"x\":1}},"
                          "\"queues_by_channel\":{\"sms\":{\"channel\":\"sms\"},\"chat\":{\"channel\":\"chat\",\"k\":{\"b\":1,\"a\":2}}}}}")
            << QStringList {QStringLiteral("zéta"), QStringLiteral("a\"q"), QStringLiteral("m")}
            << QStringList {"sms", "chat"};
        // The maps count only directly under data, so q at the top level and p inside summary are
        // passed over. The queue x is dropped because its value is a number, and the name shown is
        // Y from the queue's channel field, not the key y.
        QTest::newRow("same names elsewhere do not count")
            << QByteArray("{\"agents_by_status\":{\"q\":1},\"data\":{\"summary\":{\"agents_by_status\":{\"p\":1}},"
                          "\"agents_by_status\":{\"b\":1,\"a\":2},\"queues_by_channel\":{\"y\":{\"channel\":\"Y\"},\"x\":5}}}")
            << QStringList {"b", "a"} << QStringList {"Y"};
        // Empty maps are a valid answer and give empty lists.
        QTest::newRow("no summary, empty maps") << QByteArray("{\"data\":{\"agents_by_status\":{},\"queues_by_channel\":{}}}")
                                                << QStringList {} << QStringList {};
    }
    void dashboardKeyOrderReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, channels);
        begin();
        // Replaces the default dashboard before the repository asks for it.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/dashboard"))
            .bytes(body, "application/json");
        const auto repository = m_fixture.container->read(supervisorRepositoryProvider);
        // The repository returns a coroutine task. QCoro::connect hands its result to the lambda
        // while the wait below runs the event loop, with the server object as the context. No view
        // is involved, so the order comes straight from the repository.
        auto task = repository->dashboard();
        std::optional<SupDashboard> dashboard;
        QCoro::connect(std::move(task), m_fixture.standIn.get(), [&](SupDashboard value) { dashboard = value; });
        QTRY_VERIFY_WITH_TIMEOUT(dashboard.has_value(), 15000);
        QStringList shownStatuses;
        for (const auto &entry : dashboard->agentsByStatus) {
            shownStatuses << entry.first;
        }
        QStringList shownChannels;
        for (const SupQueueStat &queue : dashboard->queues) {
            shownChannels << queue.channel;
        }
        QCOMPARE(shownStatuses, statuses);
        QCOMPARE(shownChannels, channels);
        // None of the bodies has an SLA value under data's summary, so it has to come out as zero.
        QCOMPARE(dashboard->summary.slaPercent, 0.0);
    }

    // QAbstractItemModelTester listens to the models and reports signals that do not match their
    // rows. The order of the calls matters: it takes the models through filling, changing and
    // emptying.
    void listModelsPassTheTester()
    {
        SupCallsModel calls;
        QAbstractItemModelTester callsTester(&calls, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // callOf() gives both calls the same id, so the model also has to cope with duplicates.
        calls.setCalls({callOf("voice", "active"), callOf("webchat", "waiting")});
        // The number of rows stays the same while the first call goes from active to waiting.
        calls.setCalls({callOf("voice", "waiting"), callOf("webchat", "waiting")});
        calls.setCalls({});
        SupAgentsModel agents;
        QAbstractItemModelTester agentsTester(&agents, QAbstractItemModelTester::FailureReportingMode::QtTest);
        agents.setAgents({SupAgent::fromJson(test::supAgentJson(0)), SupAgent::fromJson(test::supAgentJson(1))});
        // Two agents are replaced by one with another id, so the list gets shorter and changes its
        // content at once.
        agents.setAgents({SupAgent::fromJson(test::supAgentJson(2))});
        QCOMPARE(agents.rowCount(), 1);
        // The display text of a row is the agent's name; index 2 of the fixed names is Valentina
        // Sosa.
        QCOMPARE(agents.index(0).data().toString(), QStringLiteral("Valentina Sosa"));
    }

    void spyWithCallerIdAndStopRetriedAfterFailure()
    {
        // The session has both an extension and a caller ID, so the request further down shows
        // which of them is sent.
        begin(SupervisionFixture::supervisor(QStringLiteral("2001"), QStringLiteral("+525511112222")));
        CallsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        // Listening in is on offer here because row 0 is a voice call in progress.
        QCOMPARE(view.model()->callAt(0)->channel, QStringLiteral("voice"));
        view.choose(0, QStringLiteral("listen"));
        SpyDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog<SpyDialog>()) != nullptr, 5000);
        // The dialog may be deleted once the stop has worked. The guard turns null then, so the
        // last wait does not read a dead pointer.
        QPointer<SpyDialog> guard(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Modo de escucha"));
        QCOMPARE(dialog->selectedMode(), QStringLiteral("monitor"));

        // A failed start keeps the choice and says so.
        m_fixture.standIn->on("POST", SupervisionFixture::api("/contact-center/supervisor/conversations/:id/spy"))
            .status(500)
            .json(QJsonObject {{"message", "PBX"}})
            .times(1);
        // Moves from the default mode to the second one, so a failed start that set the choice
        // back would be noticed.
        dialog->modeRows().at(1)->click();
        QCOMPARE(dialog->selectedMode(), QStringLiteral("whisper"));
        dialog->startButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(snackText(&view), QStringLiteral("No se pudo completar la acción"), 15000);
        QVERIFY(!dialog->isActive());
        QCOMPARE(dialog->selectedMode(), QStringLiteral("whisper"));

        // The failing route was good for one request, so the same button now reaches the default
        // answer.
        dialog->startButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isActive(), 15000);
        const auto starts = m_fixture.standIn->requestsTo(
            SupervisionFixture::api("/contact-center/supervisor/conversations/conv-1/spy"));
        // The failed start is recorded too, hence two.
        QCOMPARE(starts.size(), 2);
        // The caller ID is sent as supervisor_extension even though the session has extension
        // 2001, so it comes first when both are there.
        QCOMPARE(starts.last().json().toObject(),
            QJsonObject({{"mode", "whisper"}, {"supervisor_extension", "+525511112222"}}));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Escucha activa: Susurrar"));
        QVERIFY(dialog->stopButton()->isVisible());
        // Cancel disappears during a listen-in, which leaves the stop button as the way out.
        QVERIFY(!dialog->cancelButton()->isVisible());
        dialog->reject(); // Escape: the listen-in stays until it is stopped
        QVERIFY(dialog->isVisible());

        // A failed stop is not shown as done: the dialog stays so the stop can be tried again.
        m_fixture.standIn->clearRequests();
        // Fails one stop request; the second try gets the default answer.
        m_fixture.standIn
            ->on("POST", SupervisionFixture::api("/contact-center/supervisor/conversations/:id/spy/stop"))
            .status(502)
            .json(QJsonObject {})
            .times(1);
        // The failed start and the failed stop use the same text, so without this the wait below
        // could end on the old notice.
        SnackBar::show(&view, QString()); // forget the earlier notice
        dialog->stopButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(snackText(&view), QStringLiteral("No se pudo completar la acción"), 15000);
        // The guard is asked first, so the dialog is used only while it exists.
        QVERIFY(guard && dialog->isVisible() && dialog->isActive());
        QVERIFY(dialog->stopButton()->isEnabled());

        dialog->stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 15000);
        const auto stops = m_fixture.standIn->requestsTo(
            SupervisionFixture::api("/contact-center/supervisor/conversations/conv-1/spy/stop"));
        // Counts the failed stop and the one that worked; the log was cleared after the start.
        QCOMPARE(stops.size(), 2);
        // A stop carries no body, as the conversation is named in the path.
        QVERIFY(stops.last().body.isEmpty());
    }

    // Cancelling while the start is on its way must not leave the supervisor connected with no way to stop.
    void cancelWhileStartingStopsTheListenIn()
    {
        begin();
        // The delay leaves 300 ms in which the start has reached the server but has no answer yet.
        // The cancel below has to fall into that time.
        m_fixture.standIn->on("POST", SupervisionFixture::api("/contact-center/supervisor/conversations/:id/spy"))
            .delay(std::chrono::milliseconds(300))
            .json(QJsonObject {{"ok", true}});
        CallsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        view.choose(0, QStringLiteral("listen"));
        SpyDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog<SpyDialog>()) != nullptr, 5000);
        dialog->startButton()->click();
        // Waiting for the request to arrive makes sure there is a start to undo; a cancel before
        // it would test a different case.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/conversations/conv-1/spy"), 1, 15000);
        dialog->cancelButton()->click();
        // The platform may still connect the listen-in after the cancel, so a stop has to follow
        // the start.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture.count("/contact-center/supervisor/conversations/conv-1/spy/stop"), 1, 15000);
        QVERIFY(!openDialog<SpyDialog>());
    }

    // The platform rings the supervisor's own phone for the listen-in, from its listening service: that call is
    // answered in the window while the dialog is open, and ends with the supervision. A customer who rings the
    // supervisor meanwhile, even first, is never taken for it: ending the listen-in leaves that call up.
    void listenInCallIsAnsweredInTheWindowAndEndsWithTheSupervision_data()
    {
        // customerFirst puts a customer's call on the phone before the listen-in's call, and
        // legRings tells whether the latter comes at all. answered is the call that must be on the
        // card, and operations is what the phone has been told by the end.
        QTest::addColumn<bool>("customerFirst");
        QTest::addColumn<bool>("legRings");
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QStringList>("operations");
        QTest::newRow("the listen-in's call alone") << false << true << "L9" << QStringList {"answer L9", "hangup L9"};
        QTest::newRow("a customer rings before it") << true << true << "L9" << QStringList {"answer L9", "hangup L9"};
        // No call of the listen-in arrives in this row. The customer's call is answered while the
        // dialog is open, and still there must be no hangup for it at the end.
        QTest::newRow("only a customer rings, answered") << true << false << "C1" << QStringList {"answer C1"};
    }
    void listenInCallIsAnsweredInTheWindowAndEndsWithTheSupervision()
    {
        QFETCH(bool, customerFirst);
        QFETCH(bool, legRings);
        QFETCH(QString, answered);
        QFETCH(QStringList, operations);
        // Shared between the test and the provider: the app gives its orders to the same engine
        // that the test publishes calls on and whose operations it reads.
        auto engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        begin(SupervisionFixture::supervisor(),
            {telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(engine))});
        m_fixture.container->notifier(callControllerProvider); // the phone is up, as after the sign-in
        ActiveCall leg;
        leg.id = QStringLiteral("L9");
        leg.remoteName = QStringLiteral("Escucha de supervisión");
        leg.remoteNumber = QStringLiteral("2090");
        ActiveCall customer;
        customer.id = QStringLiteral("C1");
        customer.remoteName = QStringLiteral("Carla Méndez");
        customer.remoteNumber = QStringLiteral("+525598765432");
        // The line lists in the order in which they are published. In the second row these are
        // {C1} and then {C1, L9}.
        QList<QList<ActiveCall>> rings;
        if (customerFirst) {
            rings.append({customer});
        }
        if (legRings) {
            rings.append(customerFirst ? QList<ActiveCall> {customer, leg} : QList<ActiveCall> {leg});
        }
        m_fixture.standIn->on("POST", SupervisionFixture::api("/contact-center/supervisor/conversations/:id/spy"))
            .handler([engine, rings](const testsupport::StandInRequest &) {
                // The ringing is put off to the event loop, so the handler returns its answer
                // first. The lambdas hold copies of the pointer and of the lists and do not depend
                // on the locals of this function.
                QTimer::singleShot(0, [engine, rings] {
                    for (const QList<ActiveCall> &lines : rings) {
                        engine->publish(lines);
                    }
                });
                return testsupport::StandInResponse::json(QJsonObject {{"ok", true}});
            });

        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *view = new CallsView(&window);
        column->addWidget(view);
        // Built as in the main window: a child that lies over the view and is not part of the
        // layout, so its size has to be set by hand after the window is shown.
        auto *overlay = new IncomingCallOverlay(m_fixture.container.get(), &window);
        window.resize(900, 700);
        window.show();
        overlay->setGeometry(window.rect());
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() == 5, 15000);
        view->choose(0, QStringLiteral("listen"));
        SpyDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog<SpyDialog>()) != nullptr, 5000);
        QPointer<SpyDialog> guard(dialog);
        // A modal dialog would block clicks on the card of the incoming call, which sits in the
        // window beneath it.
        QVERIFY(!dialog->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        dialog->startButton()->click();
        // The card of the ringing call is free to use: nothing modal, the dialog out of its way.
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 15000);
        // With a customer already ringing, the current call still has to become L9. The first half
        // makes sure that there is a current call before its id is read.
        QTRY_VERIFY(m_fixture.container->read(callControllerProvider)
            && m_fixture.container->read(callControllerProvider)->id == answered);
        // Stepping aside hides the dialog but does not end the listen-in; it comes back after the
        // answer.
        QTRY_VERIFY(dialog->isSteppedAside() && !dialog->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(overlay->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE(engine->operations, QStringList {"answer " + answered});
        QList<ActiveCall> up = rings.last();
        // The last line of the last list is the answered call in each of the three rows: L9, L9
        // and C1. Marking it confirmed ends the ringing, and a customer's line in front of it
        // stays as it is.
        up.last() = up.last().copyWith(std::nullopt, std::nullopt, CallState::confirmed);
        engine->publish(up);
        QTRY_VERIFY(!overlay->isVisible());
        QTRY_VERIFY(dialog->isVisible() && dialog->isActive());
        // The dialog must not take C1 for its own call, even though that one was answered while it
        // was active.
        QCOMPARE(dialog->legId(), legRings ? QStringLiteral("L9") : QString());

        // Ending the supervision ends the call it brought, and nothing else.
        dialog->stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 15000);
        QTRY_COMPARE(m_fixture.count("/contact-center/supervisor/conversations/conv-1/spy/stop"), 1);
        // Compared as a whole list, so a hangup of the customer's call would be noticed as well.
        QTRY_COMPARE(engine->operations, operations);
    }

    // The listen-in ends without "Terminar escucha": its call hung up (on the supervisor's phone or by the platform),
    // or the monitored call gone from the platform's list. The window closes with it, and the platform is told.
    void theListenInWindowClosesWithTheListenIn_data()
    {
        // ends names the way in which the listen-in is cut off, and the branches below act on it.
        QTest::addColumn<QString>("ends");
        QTest::addColumn<QStringList>("operations"); // of the supervisor's phone after the answer
        QTest::newRow("the listen-in's call ends") << "leg" << QStringList {};
        QTest::newRow("the listen-in's call ends behind another call") << "leg behind" << QStringList {};
        // Here the phone call is still up when the monitored call goes, so the app has to hang it
        // up itself. In the other rows it has already ended.
        QTest::newRow("the monitored call leaves the list") << "list" << QStringList {"hangup L9"};
    }
    void theListenInWindowClosesWithTheListenIn()
    {
        QFETCH(QString, ends);
        QFETCH(QStringList, operations);
        auto engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        begin(SupervisionFixture::supervisor(),
            {telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(engine))});
        // Brings the call controller up before the first call is published.
        m_fixture.container->notifier(callControllerProvider);
        ActiveCall leg;
        leg.id = QStringLiteral("L9");
        leg.remoteName = QStringLiteral("Escucha de supervisión");
        leg.remoteNumber = QStringLiteral("2090");
        m_fixture.standIn->on("POST", SupervisionFixture::api("/contact-center/supervisor/conversations/:id/spy"))
            .handler([engine, leg](const testsupport::StandInRequest &) {
                // As in the test before, the phone rings after the handler has returned. Here L9
                // is the only call that comes in.
                QTimer::singleShot(0, [engine, leg] { engine->publish({leg}); });
                return testsupport::StandInResponse::json(QJsonObject {{"ok", true}});
            });

        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *view = new CallsView(&window);
        column->addWidget(view);
        auto *overlay = new IncomingCallOverlay(m_fixture.container.get(), &window);
        window.resize(900, 700);
        window.show();
        overlay->setGeometry(window.rect());
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() == 5, 15000);
        view->choose(0, QStringLiteral("listen"));
        SpyDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog<SpyDialog>()) != nullptr, 5000);
        QPointer<SpyDialog> guard(dialog);
        dialog->startButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 15000);
        QTest::mouseClick(overlay->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE(engine->operations, QStringList {"answer L9"});
        // Once the call is confirmed the dialog comes back and knows L9 as its own, which is the
        // starting point for each of the three endings.
        engine->publish({leg.copyWith(std::nullopt, std::nullopt, CallState::confirmed)});
        QTRY_VERIFY(dialog->isVisible() && dialog->isActive());
        QCOMPARE(dialog->legId(), QStringLiteral("L9"));
        // Drops the answer, so the check at the end covers just what the ending causes.
        engine->operations.clear();

        if (ends == u"leg") {
            // An empty list means that the listen-in's call is gone and no other is up.
            engine->publish({});
        } else if (ends == u"leg behind") {
            // The supervisor's own call is the current one, the listen-in held behind it; then the listen-in ends.
            ActiveCall own;
            own.id = QStringLiteral("L5");
            own.remoteName = QStringLiteral("Marta Ruiz");
            own.remoteNumber = QStringLiteral("2004");
            own.state = CallState::confirmed;
            // L9 is still among the lines, now on hold, while L5 becomes the current call.
            engine->publish({leg.copyWith(std::nullopt, std::nullopt, CallState::held), own});
            QTRY_COMPARE(m_fixture.container->read(callControllerProvider)->id, QStringLiteral("L5"));
            QCoreApplication::processEvents();
            // A change of the current call alone must not close the window; the listen-in goes on
            // behind it.
            QVERIFY(guard && guard->isActive());
            engine->publish({own});
            // L5 is the current call before and after, so the end of L9 can be seen only in the
            // list of lines, which shrinks from two to one.
            QTRY_COMPARE(m_fixture.container->notifier(callControllerProvider).lines().size(), 1);
            QCOMPARE(m_fixture.container->read(callControllerProvider)->id, QStringLiteral("L5"));
        } else {
            // The default list without its first entry, conv-1, which is the call being monitored.
            QJsonArray calls = test::supCallsJson(5);
            calls.removeFirst();
            m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/active-calls"))
                .json(QJsonObject {{"data", calls}});
            // Asks for the list again at once instead of waiting for the next poll.
            m_fixture.container->invalidate(supervisorCallsProvider);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 15000);
        // The platform is told once, whichever of the three ways ended the listen-in.
        QTRY_COMPARE(m_fixture.count("/contact-center/supervisor/conversations/conv-1/spy/stop"), 1);
        QTRY_COMPARE(engine->operations, operations);
    }

    // For the first four values the row is one of the agents list, for the last three one of the
    // calls list. The monitor needs row 1, since row 0 is a voice call and row 1 a chat.
    void supervisorActionsCheckTheRightWhenPressed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("row");
        QTest::newRow("remote desktop") << "screen" << 0;
        QTest::newRow("notice") << "notify" << 0;
        QTest::newRow("force available") << "ready" << 0;
        QTest::newRow("force sign-out") << "logout" << 0;
        QTest::newRow("listen in") << "listen" << 0;
        QTest::newRow("reassign") << "reassign" << 0;
        QTest::newRow("monitor chat") << "monitor" << 1;
    }
    void supervisorActionsCheckTheRightWhenPressed()
    {
        QFETCH(QString, value);
        QFETCH(int, row);
        begin();
        // Sends the value to the view that offers it. The rows are loaded before the right goes,
        // because an empty list would have nothing to act on.
        if (value == u"listen" || value == u"reassign" || value == u"monitor") {
            CallsView view;
            view.show();
            QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
            actOnceTheRightIsGone(view, row, value);
        } else {
            AgentsView view;
            view.show();
            QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
            actOnceTheRightIsGone(view, row, value);
        }
    }

    // The right goes while the reason is being typed: the sign-out is not forced.
    void rightGoneWhileTheDialogIsOpen()
    {
        begin();
        AgentsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        // The right is still there at this point, so the dialog does open.
        view.choose(2, QStringLiteral("logout"));
        SignOutReasonDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<SignOutReasonDialog>()) != nullptr);
        takeTheRightAway();
        m_fixture.standIn->clearRequests();
        // The check made on opening has already passed, so the refusal has to come from a second
        // one when the reason is confirmed.
        dialog->confirmButton()->click();
        QTRY_COMPARE(snackText(&view), QStringLiteral("No tienes permiso para esta acción."));
        QCOMPARE(supervisorWrites(), 0);
    }

    void sectionClosesWhenTheRightGoes()
    {
        begin();
        // The section is selected by hand, so that leaving it can be observed.
        m_fixture.container->set(navSectionProvider, NavSection::supervisor);
        SupervisorOverview overview;
        overview.show();
        SupervisorPanel panel;
        panel.show();
        // A refresh that keeps the right keeps the section.
        Session renewed = SupervisionFixture::supervisor();
        // A new token with the same rights is an ordinary refresh; it must not be taken for a loss
        // of the right.
        renewed.tokens.accessToken = QStringLiteral("tok-sup-2");
        m_fixture.container->set(test::supervisionSessionCell, std::optional<Session>(renewed));
        // Lets a delayed reaction run before the section is compared.
        QTest::qWait(0);
        QCOMPARE(m_fixture.container->read(navSectionProvider), NavSection::supervisor);
        takeTheRightAway();
        // Without the right the app goes back to the dialer.
        QTRY_COMPARE(m_fixture.container->read(navSectionProvider), NavSection::dialer);
    }

    // The number can be missing in two ways: the session has no extension at all, or it has one
    // whose fields are empty. Both have to be refused.
    void spyWithoutOwnNumber_data()
    {
        QTest::addColumn<bool>("withExtension");
        QTest::newRow("no extension") << false;
        QTest::newRow("extension and caller id both empty") << true;
    }
    void spyWithoutOwnNumber()
    {
        QFETCH(bool, withExtension);
        // An empty argument leaves session.extension unset; the second row then puts an empty one
        // in its place.
        Session session = SupervisionFixture::supervisor(QString());
        if (withExtension) {
            session.extension = SessionExtension {};
        }
        begin(session);
        CallsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        view.choose(0, QStringLiteral("listen"));
        QTRY_COMPARE(snackText(&view), QStringLiteral("No tienes extensión asignada: no se puede conectar la escucha."));
        QVERIFY(!openDialog<SpyDialog>());
        // The refusal comes before the dialog, so no start reaches the platform either.
        QCOMPARE(m_fixture.count("/contact-center/supervisor/conversations/conv-1/spy"), 0);
    }

    // With the Calls segment shown nothing holds the agents list, so the picker fetches it once itself.
    void reassignFetchesAgentsAndRefreshesCalls()
    {
        begin();
        CallsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        const int callsBefore = m_fixture.count("/contact-center/supervisor/active-calls");
        // Row 1 is conv-2, the id expected in the path of the request below.
        view.choose(1, QStringLiteral("reassign"));
        AssignDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog<AssignDialog>()) != nullptr, 15000);
        // Takes in all five agents, the one who is offline among them.
        QCOMPARE(dialog->rows().size(), 5);
        QCOMPARE(m_fixture.count("/contact-center/supervisor/agents"), 1);
        // The third row is index 2, whose one-based id usr-3 goes out as to_agent_id.
        dialog->rows().at(2)->click();
        QTRY_COMPARE_WITH_TIMEOUT(snackText(&view), QStringLiteral("Acción aplicada"), 15000);
        const auto sent = m_fixture.standIn->requestsTo(
            SupervisionFixture::api("/contact-center/supervisor/conversations/conv-2/reassign"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject(), QJsonObject({{"to_agent_id", "usr-3"}}));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/active-calls") > callsBefore, 15000);
    }

    void reassignWithoutAgents()
    {
        begin();
        // Fails each time the list is asked for, so the picker cannot get its agents by trying
        // again.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/agents")).status(500).json({});
        CallsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        view.choose(0, QStringLiteral("reassign"));
        AssignDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog<AssignDialog>()) != nullptr, 15000);
        // The picker opens in spite of the failed fetch and shows its note in place of rows.
        // Closing it then sends nothing.
        QVERIFY(dialog->rows().isEmpty());
        QCOMPARE(dialog->emptyLabel()->text(), QStringLiteral("Sin agentes"));
        dialog->reject();
        QCOMPARE(m_fixture.count("/contact-center/supervisor/conversations/conv-1/reassign"), 0);
    }

    void agentChipsAndForces()
    {
        begin();
        AgentsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        // Copied out of the model, so the polls that go on meanwhile do not change it.
        const SupAgent first = *view.model()->agentAt(0);
        const QList<SupAgentChip> chips = supAgentChips(first);
        QCOMPARE(chips.size(), 4);
        // These texts come from index 0 of supAgentJson(): 45 seconds, 0 of 4 chats, 0 calls. The
        // status is shown as the server sent it, without translation.
        QCOMPARE(chips.at(0).text, QStringLiteral("available · 0m 45s"));
        QCOMPARE(chips.at(1).text, QStringLiteral("En línea"));
        QCOMPARE(chips.at(2).text, QStringLiteral("Chats: 0/4"));
        QCOMPARE(chips.at(3).text, QStringLiteral("Llam. 0"));
        // Index 4 is the one agent of the five with is_online false.
        QCOMPARE(supAgentChips(*view.model()->agentAt(4)).at(1).text, QStringLiteral("Desconectado"));
        SupAgent blank = first;
        // An empty status is not replaced by another word; the separator and the time stay.
        blank.status.clear();
        QCOMPARE(supAgentChips(blank).at(0).text, QStringLiteral(" · 0m 45s"));
        QCOMPARE(supAgentMenu(), QStringList({"screen", "notify", "ready", "logout"}));

        const int agentsBefore = m_fixture.count("/contact-center/supervisor/agents");
        // Row 1 is usr-2. After the action has worked the agents list is asked for again.
        view.choose(1, QStringLiteral("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(&view), QStringLiteral("Acción aplicada"), 15000);
        QCOMPARE(m_fixture.count("/contact-center/supervisor/agents/usr-2/force-ready"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/agents") > agentsBefore, 15000);

        // Sign-out: cancelling sends nothing; the reason goes out trimmed.
        view.choose(2, QStringLiteral("logout"));
        SignOutReasonDialog *reason = nullptr;
        QTRY_VERIFY((reason = openDialog<SignOutReasonDialog>()) != nullptr);
        reason->reject();
        // The first dialog has to be gone before the next one is opened, or openDialog() could
        // return the old one.
        QTRY_VERIFY(!openDialog<SignOutReasonDialog>());
        view.choose(2, QStringLiteral("logout"));
        QTRY_VERIFY((reason = openDialog<SignOutReasonDialog>()) != nullptr);
        reason->field()->setText(QStringLiteral("  fin de turno  "));
        // Return in the field confirms in the same way as the button.
        QTest::keyClick(reason->field(), Qt::Key_Return);
        // Exactly one request also shows that the cancelled dialog before it sent none.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/supervisor/agents/usr-3/force-logout"), 1, 15000);
        QCOMPARE(m_fixture.standIn
                     ->requestsTo(SupervisionFixture::api("/contact-center/supervisor/agents/usr-3/force-logout"))
                     .first()
                     .json()
                     .toObject(),
            QJsonObject({{"reason", "fin de turno"}}));

        // A failed force says so.
        m_fixture.standIn->on("POST", SupervisionFixture::api("/contact-center/supervisor/agents/:id/force-ready"))
            .status(500)
            .json({});
        SnackBar::show(&view, QString());
        // The route above now fails each time, so this press has to end in the error notice.
        view.choose(0, QStringLiteral("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(&view), QStringLiteral("No se pudo completar la acción"), 15000);

        // Remote desktop asks the agent through the screen-share controller and waits for the answer.
        QCOMPARE(m_fixture.container->read(screenShareControllerProvider).phase, SsPhase::idle);
        view.choose(0, QStringLiteral("screen"));
        // The phase stays at requesting because no agent answers in this test.
        QTRY_COMPARE(m_fixture.container->read(screenShareControllerProvider).phase, SsPhase::requesting);
        QVERIFY(m_fixture.container->read(screenShareControllerProvider).roomName.contains(
            m_fixture.container->read(screenShareControllerProvider).sessionId));
    }

    void noticeSendsOnlyAWrittenMessage()
    {
        begin();
        AgentsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->rowCount() == 5, 15000);
        view.choose(0, QStringLiteral("notify"));
        NoticeDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<NoticeDialog>()) != nullptr);
        // The level on opening; the second half of the test moves away from it.
        QCOMPARE(dialog->level(), QStringLiteral("info"));
        dialog->field()->setPlainText(QStringLiteral("   "));
        dialog->sendButton()->click();
        // A message of blanks counts as not written. The dialog still closes, but nothing is sent.
        QTRY_VERIFY(!openDialog<NoticeDialog>());
        QCOMPARE(m_fixture.count("/contact-center/supervisor/broadcast"), 0);

        view.choose(0, QStringLiteral("notify"));
        QTRY_VERIFY((dialog = openDialog<NoticeDialog>()) != nullptr);
        // The third button stands for urgent, which is sent as the type.
        dialog->levelButtons().at(2)->click();
        QCOMPARE(dialog->level(), QStringLiteral("urgent"));
        dialog->field()->setPlainText(QStringLiteral(" Reunión en 5 minutos "));
        dialog->sendButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(snackText(&view), QStringLiteral("Aviso enviado"), 15000);
        const auto sent = m_fixture.standIn->requestsTo(SupervisionFixture::api("/contact-center/supervisor/broadcast"));
        QCOMPARE(sent.size(), 1);
        // The text goes out trimmed, and the list of agents holds the chosen row alone, so the
        // notice does not reach the others.
        QCOMPARE(sent.first().json().toObject(),
            QJsonObject({{"message", "Reunión en 5 minutos"}, {"type", "urgent"}, {"agents", QJsonArray {"usr-1"}}}));
    }

    // The abandonment report is asked for today's local date; the cells follow the rate bands.
    void analyticsForToday()
    {
        begin();
        // The rows cover the odd cases. Hour 4 has no calls, so its rate of 50 must not colour the
        // cell. Hour 5 comes twice and the later entry counts. Hour 24 lies outside the day, which
        // ends at 23.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/reports/abandonment"))
            .json(QJsonObject {{"data",
                QJsonArray {QJsonObject {{"hour", 1}, {"total", 4}, {"abandoned", 0}, {"abandonment_rate", 0}},
                    QJsonObject {{"hour", 2}, {"total", 10}, {"abandoned", 1}, {"abandonment_rate", 10}},
                    QJsonObject {{"hour", 3}, {"total", 4}, {"abandoned", 1}, {"abandonment_rate", 25}},
                    QJsonObject {{"hour", 4}, {"total", 0}, {"abandoned", 0}, {"abandonment_rate", 50}},
                    QJsonObject {{"hour", 5}, {"total", 9}, {"abandoned", 2}, {"abandonment_rate", 5}},
                    QJsonObject {{"hour", 5}, {"total", 8}, {"abandoned", 4}, {"abandonment_rate", 50}},
                    QJsonObject {{"hour", 24}, {"total", 8}, {"abandoned", 4}, {"abandonment_rate", 50}}}}});
        AnalyticsView view;
        view.resize(520, 700);
        view.show();
        // The two reports are fetched separately, so each is waited for by itself.
        QTRY_VERIFY_WITH_TIMEOUT(view.abandonAsync()->page() == AsyncView::Page::data, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(view.slaAsync()->page() == AsyncView::Page::data, 15000);
        const auto asked = m_fixture.standIn->requestsTo(SupervisionFixture::api("/contact-center/reports/abandonment"));
        QCOMPARE(asked.size(), 1);
        // The date is the local one in ISO form, and the view shows the same date that it asked
        // for.
        QCOMPARE(asked.first().queryValue("date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(view.shownDate(), asked.first().queryValue("date"));

        AbandonHeatmap *map = view.heatmap();
        QVERIFY(map->isVisible());
        // Hour 0 is not in the report: its cell has the sunken colour and a dash in place of
        // numbers.
        QCOMPARE(map->cellColour(0), AppColors::surfaceSunken());
        QCOMPARE(map->cellTooltip(0), QStringLiteral("00:00 · —"));
        // The rates 0, 10 and 25 fall into three bands, and each band has its own colour and
        // opacity.
        QCOMPARE(map->cellColour(1), withAlpha(AppColors::brevGreen(), 0.35));
        QCOMPARE(map->cellColour(2), withAlpha(supervisorAmber(), 0.85));
        QCOMPARE(map->cellColour(3), withAlpha(AppColors::danger(), 0.90));
        // A total of zero counts as no data, whatever rate came with it.
        QVERIFY(!map->hasData(4));
        QCOMPARE(map->cellColour(4), AppColors::surfaceSunken());
        // The second entry for hour 5 has won: 4 of 8, not 2 of 9.
        QCOMPARE(map->cellTooltip(5), QStringLiteral("05:00 · 50% (4/8)"));
        QCOMPARE(map->cellTooltip(2), QStringLiteral("02:00 · 10% (1/10)"));
        // The last hour of the day has a cell of its own, although the report says nothing about
        // it.
        QVERIFY(map->cellRect(23).isValid());

        const QList<KpiCard *> cards = view.slaCards();
        // The cards take their values from supSlaJson(): 92.4 is cut to 92% and green, 78.2 is
        // amber, and 88.75 rounds up to 89%.
        QCOMPARE(cards.at(0)->value(), QStringLiteral("92%"));
        QCOMPARE(cards.at(0)->colour(), AppColors::brevGreen());
        QCOMPARE(cards.at(1)->colour(), supervisorAmber());
        QCOMPARE(cards.at(2)->value(), QStringLiteral("89%"));
        QCOMPARE(cards.at(3)->colour(), supervisorAmber());
        QCOMPARE(cards.at(4)->value(), QStringLiteral("160"));
        // 89.5 seconds are rounded to 90 before they are split into minutes and seconds.
        QCOMPARE(cards.at(5)->value(), QStringLiteral("1m 30s"));

        // Refresh asks for both again; nothing polls them otherwise.
        view.refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/reports/abandonment"), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.count("/contact-center/reports/sla"), 2, 15000);
    }

    void analyticsEmptyAndFailedReports()
    {
        begin();
        // An empty report is a successful answer: the page is data, with a note in place of the
        // map. The failed SLA report shows its own error and does not take the other one with it.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/reports/abandonment"))
            .json(QJsonObject {{"data", QJsonArray {}}});
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/reports/sla")).status(500).json({});
        AnalyticsView view;
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.abandonAsync()->page() == AsyncView::Page::data, 15000);
        QVERIFY(view.noDataLabel()->isVisible());
        QCOMPARE(view.noDataLabel()->text(), QStringLiteral("Sin datos"));
        QTRY_VERIFY_WITH_TIMEOUT(view.slaAsync()->page() == AsyncView::Page::failure, 15000);
        // The failure page keeps a height of at least 120, so the card does not collapse when it
        // has no values.
        QVERIFY(view.slaAsync()->height() >= 120);
    }

    void emptyListsAndFailedFirstLoad()
    {
        begin();
        // An empty list that was fetched without error shows the empty note and not an error.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/active-calls"))
            .json(QJsonObject {{"data", QJsonArray {}}});
        // Fails until the route is replaced below, so the view has had no list to show when the
        // error appears.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/agents"))
            .status(503)
            .json({});
        CallsView calls;
        calls.show();
        QTRY_VERIFY_WITH_TIMEOUT(calls.pane()->showsEmpty(), 15000);
        AgentsView agents;
        agents.show();
        QTRY_VERIFY_WITH_TIMEOUT(agents.pane()->asyncView()->page() == AsyncView::Page::failure, 15000);
        // Replaced before the button is pressed, so the retry finds two agents.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/agents"))
            .json(QJsonObject {{"data", test::supAgentsJson(2)}});
        agents.pane()->asyncView()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(agents.model()->rowCount(), 2, 15000);
        // After a successful retry the error page has to give way to the list.
        QCOMPARE(agents.pane()->asyncView()->page(), AsyncView::Page::data);
    }

    void overviewWithoutSummary()
    {
        begin();
        // The answer has no summary and no statuses, and its one queue has an empty key and no
        // fields.
        m_fixture.standIn->on("GET", SupervisionFixture::api("/contact-center/supervisor/dashboard"))
            .json(QJsonObject {{"data", QJsonObject {{"queues_by_channel", QJsonObject {{"", QJsonObject {}}}}}}});
        SupervisorOverview overview;
        overview.show();
        QTRY_VERIFY_WITH_TIMEOUT(overview.asyncView()->page() == AsyncView::Page::data, 15000);
        // The queue is kept in spite of its empty name, and the check at the end expects that name
        // to stay empty.
        QTRY_COMPARE(overview.queueRows()->queues().size(), 1);
        // The first three cards are counts and fall back to 0.
        for (KpiCard *card : overview.kpiCards().mid(0, 3)) {
            QCOMPARE(card->value(), QStringLiteral("0"));
        }
        QCOMPARE(overview.kpiCards().at(3)->value(), QStringLiteral("0%"));
        // A missing percentage counts as zero and so lands in the red band.
        QCOMPARE(overview.kpiCards().at(3)->colour(), AppColors::danger());
        // Missing statuses are treated like an empty map: the note takes the place of the chips.
        QVERIFY(overview.statusesEmpty()->isVisible());
        QCOMPARE(overview.statusesEmpty()->text(), QStringLiteral("Sin agentes"));
        QCOMPARE(overview.queueRows()->queues().first().channel, QString());
    }
};

// The views need a QApplication, which this macro sets up in main(); the moc output below belongs
// to the Q_OBJECT class declared in this source file.
QTEST_MAIN(TestSupervisorViews)
#include "tst_supervisor_views.moc"
