#include <QTest>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/sfu/fake_room.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace tervanis;
using namespace std::chrono_literals;
using kit::sfu::FakeRoom;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

const QString kPassword = QStringLiteral("Demo-1234");
const QString kAgentId = QStringLiteral("usr-demo-agent");
const QString kSupervisorName = QStringLiteral("Sofía Supervisora");

// Turns a task without a result into one that yields true, which gives waitForTask a value to wait
// for. The task is taken by value so that the coroutine frame owns it while suspended; an
// exception in it comes out of the co_await and fails this task too.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// One signed-in client: its container, its controller kept alive as the shell does, and the rooms it made.
struct ShareClient
{
    std::unique_ptr<kit::ProviderContainer> container;
    // Must be released before the container is disposed; cleanup() and the tests that close a
    // client themselves keep that order.
    kit::Subscription keepAlive;
    // Shared ownership keeps a room alive after its controller has let go of it, so a test can
    // still ask whether it was disposed and how often it was disconnected.
    QList<std::shared_ptr<FakeRoom>> rooms;
    // Read by the room factory at the moment a room is made. Setting it after sign-in works,
    // setting it after the room exists has no effect; the same goes for connectFailure.
    FakeRoom::ToggleOutcome screenOutcome = FakeRoom::ToggleOutcome::enabled;
    // Empty means the factory scripts no connect failure.
    QString connectFailure;

    ScreenShareController &controller() { return container->notifier(screenShareControllerProvider); }
    ScreenShareState state() { return container->read(screenShareControllerProvider); }
    SsPhase phase() { return state().phase; }
    // Null until the controller has asked the factory for a room, so check it or wait for a phase
    // that implies a room before dereferencing.
    std::shared_ptr<FakeRoom> lastRoom() { return rooms.isEmpty() ? nullptr : rooms.last(); }
};

} // namespace

// Two controllers, supervisor and agent, signed in against the stand-in and joined by its realtime relay; the media
// rooms are in-memory rooms scripted per test.
class TestScreenShareController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<ShareClient> m_supervisor;
    std::unique_ptr<ShareClient> m_agent;
    // cleanup() parks containers here after disposing them instead of destroying them, so their
    // memory stays valid until the test object itself is destroyed.
    std::vector<std::unique_ptr<kit::ProviderContainer>> m_disposed;
    // Copied into a controller's factory at sign-in, so a test that wants another timeout must set
    // it before start().
    std::chrono::milliseconds m_timeout = ScreenShareController::defaultRequestTimeout;

    std::unique_ptr<ShareClient> signedIn(const QString &email)
    {
        auto client = std::make_unique<ShareClient>();
        // The factory lambda outlives this function, so it captures the heap address, which stays
        // the same when the unique_ptr is moved out to the caller.
        ShareClient *raw = client.get();
        const auto timeout = m_timeout;
        client->container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::make_shared<FakeTelephonyEngine>()),
            sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory([raw](const kit::sfu::RoomOptions &options) {
                auto room = std::make_shared<FakeRoom>(options);
                room->setScreenShareOutcome(raw->screenOutcome);
                if (!raw->connectFailure.isEmpty()) {
                    room->setConnectFailure(raw->connectFailure);
                }
                // Recorded before the controller receives it, so a room whose connect fails later
                // is still in the list.
                raw->rooms << room;
                return std::shared_ptr<kit::sfu::Room>(room);
            })),
            screenShareControllerProvider.overrideWith(
                [timeout] { return std::make_unique<ScreenShareController>(timeout); }),
        });
        kit::ProviderContainer &c = *client->container;
        // The login waits until the auth controller has left its initial unknown state.
        // QTRY_VERIFY contains a plain return, which would not compile in a function returning a
        // pointer; inside the lambda it is legal, but a failure then leaves the lambda and not
        // signedIn().
        [&] { QTRY_VERIFY(!c.read(authControllerProvider).is<AuthUnknown>()); }();
        const auto login = waitForTask(finished(c.notifier(authControllerProvider).login(email, kPassword, false)));
        if (login.error) {
            return nullptr;
        }
        // The callback is empty because just the subscription matters: it holds the controller
        // between calls, while frames may arrive.
        client->keepAlive = c.listen(screenShareControllerProvider, [](const auto &, const auto &) {});
        return client;
    }

    // The provider can yield a null service, which counts as not open.
    bool channelOpen(ShareClient &client)
    {
        const auto service = client.container->read(realtimeServiceProvider);
        return service && service->state() == RealtimeService::State::open;
    }

    // Returns the payloads of the recorded frames of one type, in recording order and without
    // telling the two clients apart. Text that is not a JSON object parses to an empty object and
    // drops out at the type check. Callers use value(0), which gives an empty payload on an empty
    // list, so a missing frame shows up as a failed comparison and not as a crash.
    QList<QJsonObject> sent(const QString &type) const
    {
        QList<QJsonObject> out;
        for (const QString &text : m_standIn->webSocketMessages()) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value("type").toString() == type) {
                out << frame.value("payload").toObject();
            }
        }
        return out;
    }

    // Both channels have to be open before a test goes on, since a request sent earlier would have
    // no open socket to reach the agent through.
    void start()
    {
        m_supervisor = signedIn(QStringLiteral("supervisor@demo.tervanis.test"));
        m_agent = signedIn(QStringLiteral("agente@demo.tervanis.test"));
        QVERIFY(m_supervisor && m_agent);
        QTRY_VERIFY(channelOpen(*m_supervisor) && channelOpen(*m_agent));
    }

    // The supervisor's phase is compared at once because it is set by the time requestShare()
    // finishes. The agent's phase is polled, as the frame still has to travel through the relay.
    void request()
    {
        waitForTask(finished(m_supervisor->controller().requestShare(kAgentId, QStringLiteral("Ana Demo"))));
        QCOMPARE(m_supervisor->phase(), SsPhase::requesting);
        QTRY_COMPARE(m_agent->phase(), SsPhase::incoming);
    }

    // Here the agent is the side that is ready at once, and the supervisor follows when the
    // accepted frame has arrived and its own room is joined.
    void share()
    {
        request();
        waitForTask(finished(m_agent->controller().acceptIncoming()));
        QCOMPARE(m_agent->phase(), SsPhase::sharing);
        QTRY_COMPARE(m_supervisor->phase(), SsPhase::viewing);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Points the per-user data folder at a fresh temporary directory, so files written under
        // it do not carry over into the next test.
        qputenv("APPDATA", m_home->path().toUtf8());
        CrashReporter::resetForTests();
        // Has to be running before the settings below are filled in, as its URLs and CA file are
        // read from it.
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        // Works on a copy of the current settings and changes three fields; the others keep their
        // values.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.webBaseUrl = m_standIn->baseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
        // One test object serves all the tests, so a timeout shortened by an earlier one would
        // otherwise still apply here.
        m_timeout = ScreenShareController::defaultRequestTimeout;
    }

    void cleanup()
    {
        for (auto *client : {&m_supervisor, &m_agent}) {
            if (*client) {
                (*client)->keepAlive = {};
                (*client)->container->dispose();
                m_disposed.push_back(std::move((*client)->container));
                // Safe for m_supervisor and m_agent themselves because the loop walks over
                // pointers to the two members, not copies.
                client->reset();
            }
        }
        m_standIn.reset();
        setAppSecureStore(nullptr);
        AppEnv::resetSettings();
        CrashReporter::resetForTests();
        qunsetenv("APPDATA");
        m_home.reset();
    }

    // Follows one request from the supervisor's state through the recorded frame to the agent's
    // state; all three must agree on the session.
    void requestCarriesBothPartiesAndTheAgentSeesIt()
    {
        start();
        request();
        const QJsonObject payload = sent("screenshare.request").value(0);
        const ScreenShareState supervisor = m_supervisor->state();
        QVERIFY(supervisor.sessionId.startsWith("ss-"));
        // The room name is derived from the session id: session ss-1-2 would give room
        // support-ss-1-2.
        QCOMPARE(supervisor.roomName, "support-" + supervisor.sessionId);
        QCOMPARE(payload.value("session_id").toString(), supervisor.sessionId);
        QCOMPARE(payload.value("supervisor_id").toString(), QStringLiteral("usr-demo-supervisor"));
        QCOMPARE(payload.value("agent_id").toString(), kAgentId);
        QCOMPARE(payload.value("agent_name").toString(), QStringLiteral("Ana Demo"));
        QCOMPARE(payload.value("reason").toString(), QStringLiteral("supervision"));
        const ScreenShareState agent = m_agent->state();
        QCOMPARE(agent.sessionId, supervisor.sessionId);
        QCOMPARE(agent.roomName, supervisor.roomName);
        QVERIFY(agent.incoming);
        QCOMPARE(agent.incoming->supervisorName, payload.value("supervisor_name").toString());
        // Receiving a request opens no room; that waits for the agent's consent.
        QVERIFY(!agent.room);
        QCOMPARE(ScreenShareController::defaultRequestTimeout, 30s);
    }

    void shareThenStop_data()
    {
        QTest::addColumn<bool>("agentStops");
        QTest::newRow("agent presses Stop") << true;
        QTest::newRow("supervisor closes the viewer") << false;
    }

    // Ends the same share from either side and expects the same result: both idle, both rooms left
    // once, one end frame.
    void shareThenStop()
    {
        QFETCH(bool, agentStops);
        start();
        share();
        const QString sessionId = m_agent->state().sessionId;
        const auto agentRoom = m_agent->lastRoom();
        const auto viewerRoom = m_supervisor->lastRoom();
        QVERIFY(agentRoom && viewerRoom);
        QCOMPARE(m_agent->rooms.size(), 1);
        QCOMPARE(m_supervisor->rooms.size(), 1);
        // The token names the room it was issued for, so this shows that the agent joined the room
        // of this very session. For session ss-1-2 it would be sfu-token-support-ss-1-2.
        QCOMPARE(agentRoom->connectedToken(), "sfu-token-support-" + sessionId);
        QCOMPARE(agentRoom->connectedUrl(), QStringLiteral("wss://sfu.demo.tervanis.test"));
        QVERIFY(agentRoom->localParticipant()->isScreenShareEnabled());
        QCOMPARE(m_agent->state().room, agentRoom);
        QCOMPARE(m_supervisor->state().room, viewerRoom);
        // Two clients joined but the room was created once, so the viewer does not ask for a room
        // of its own.
        QCOMPARE(m_standIn->requestsTo("/api/v1/video/screen-share/rooms").size(), 1);
        QCOMPARE(sent("screenshare.accepted").value(0).value("session_id").toString(), sessionId);

        ShareClient &stopper = agentStops ? *m_agent : *m_supervisor;
        ShareClient &other = agentStops ? *m_supervisor : *m_agent;
        waitForTask(finished(stopper.controller().stop()));
        QCOMPARE(stopper.state(), ScreenShareState::idle());
        QTRY_COMPARE(other.state(), ScreenShareState::idle());
        // Polled because leaving a room may finish after the state has already gone back to idle.
        QTRY_VERIFY(agentRoom->isDisposed() && viewerRoom->isDisposed());
        QCOMPARE(agentRoom->disconnectCount(), 1);
        QCOMPARE(viewerRoom->disconnectCount(), 1);
        // The side that obeys an end frame must not answer with another one, so the count stays at
        // one whoever stopped.
        QTRY_COMPARE(sent("screenshare.end").size(), 1);
        QCOMPARE(sent("screenshare.end").value(0).value("session_id").toString(), sessionId);
    }

    void agentAnswersOtherwise_data()
    {
        QTest::addColumn<int>("answer"); // 0 decline, 1 capture throws, 2 capture ends not enabled, 3 connect fails
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("agentError");
        QTest::newRow("Decline") << 0 << "declined" << QString();
        QTest::newRow("capture throws") << 1 << "capture_failed" << "ss_error";
        QTest::newRow("capture ends not enabled") << 2 << "capture_failed" << "ss_error";
        QTest::newRow("connect fails") << 3 << "capture_failed" << "ss_error";
    }

    // Covers the ways an agent's answer can turn out to be no. The supervisor ends with
    // ss_declined in all four rows; the reason in the frame and the agent's own error tell a
    // refusal from a failed capture.
    void agentAnswersOtherwise()
    {
        QFETCH(int, answer);
        QFETCH(QString, reason);
        QFETCH(QString, agentError);
        start();
        // Set before acceptIncoming(), since the factory reads these fields when it makes the
        // room.
        m_agent->screenOutcome = answer == 1 ? FakeRoom::ToggleOutcome::fails
            : answer == 2                    ? FakeRoom::ToggleOutcome::staysDisabled
                                             : FakeRoom::ToggleOutcome::enabled;
        m_agent->connectFailure = answer == 3 ? QStringLiteral("refused") : QString();
        request();
        const QString sessionId = m_agent->state().sessionId;
        if (answer == 0) {
            m_agent->controller().declineIncoming();
        } else {
            waitForTask(finished(m_agent->controller().acceptIncoming()));
            QCOMPARE(m_agent->rooms.size(), 1);
            // A room that was made but could not be used, even one that failed to connect, still
            // has to be disposed.
            QTRY_VERIFY(m_agent->lastRoom()->isDisposed());
        }
        // An empty column stands for no error at all, so it becomes nullopt and not an empty error
        // string.
        QCOMPARE(m_agent->state(), ScreenShareState::idle(agentError.isEmpty() ? std::nullopt : std::optional(agentError)));
        QTRY_COMPARE(m_supervisor->state(), ScreenShareState::idle(QStringLiteral("ss_declined")));
        const QJsonObject declined = sent("screenshare.declined").value(0);
        QCOMPARE(declined.value("session_id").toString(), sessionId);
        QCOMPARE(declined.value("reason").toString(), reason);
        // The capture rows get as far as a room and still send no accepted frame, so the
        // supervisor is told yes just when capture really runs.
        QVERIFY(sent("screenshare.accepted").isEmpty());
        QVERIFY(m_supervisor->rooms.isEmpty());
    }

    // The supervisor joins after the agent has accepted, so its failure comes when the agent is
    // already sharing. It drops to idle with ss_error but sends no end frame, and the agent
    // carries on.
    void viewerJoinFailureLeavesTheAgentSharing()
    {
        start();
        m_supervisor->connectFailure = QStringLiteral("refused");
        request();
        waitForTask(finished(m_agent->controller().acceptIncoming()));
        QTRY_COMPARE(m_supervisor->state(), ScreenShareState::idle(QStringLiteral("ss_error")));
        QTRY_VERIFY(m_supervisor->lastRoom()->isDisposed());
        QCOMPARE(m_agent->phase(), SsPhase::sharing);
        QVERIFY(sent("screenshare.end").isEmpty());
    }

    void cancelWhileTheAgentDecides()
    {
        start();
        request();
        waitForTask(finished(m_supervisor->controller().stop()));
        QCOMPARE(m_supervisor->state(), ScreenShareState::idle());
        QTRY_COMPARE(sent("screenshare.end").size(), 1);
        // The consent card stays; a share started now is ignored by the idle supervisor.
        QCOMPARE(m_agent->phase(), SsPhase::incoming);
        waitForTask(finished(m_agent->controller().acceptIncoming()));
        QCOMPARE(m_agent->phase(), SsPhase::sharing);
        // Waits until the answer has been recorded, so that the idle checks below are made after
        // the agent replied.
        QTRY_COMPARE(sent("screenshare.accepted").size(), 1);
        QCOMPARE(m_supervisor->state(), ScreenShareState::idle());
        QVERIFY(m_supervisor->rooms.isEmpty());
    }

    void unansweredRequestTimesOutAndLateAnswersAreIgnored()
    {
        // Must precede start(), which fixes the timeout in both controllers. It also has to leave
        // request() enough time to see the requesting phase.
        m_timeout = 300ms;
        start();
        request();
        // A timeout ends in plain idle without an error, unlike a refusal, which leaves
        // ss_declined.
        QTRY_COMPARE(m_supervisor->state(), ScreenShareState::idle());
        QCOMPARE(m_agent->phase(), SsPhase::incoming);
        waitForTask(finished(m_agent->controller().acceptIncoming()));
        QCOMPARE(m_agent->phase(), SsPhase::sharing);
        QTRY_COMPARE(sent("screenshare.accepted").size(), 1);
        QCOMPARE(m_supervisor->state(), ScreenShareState::idle());
        QVERIFY(m_supervisor->rooms.isEmpty());
    }

    void requestsThatAreNotForThisAgentAreIgnored_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::newRow("another agent") << QJsonObject {{"session_id", "ss-1-2"}, {"agent_id", "usr-other"}};
        QTest::newRow("no session id") << QJsonObject {{"agent_id", kAgentId}};
        // The id must be a string equal to the agent's own; a value of another JSON type counts as
        // no match.
        QTest::newRow("agent id as a number") << QJsonObject {{"session_id", "ss-1-2"}, {"agent_id", 7}};
    }

    // Proves that nothing happened without a fixed delay: once the marker request shows up, the
    // one pushed before it has been dealt with.
    void requestsThatAreNotForThisAgentAreIgnored()
    {
        QFETCH(QJsonObject, payload);
        start();
        m_standIn->pushJson(QJsonObject {{"type", "screenshare.request"}, {"payload", payload}});
        // A valid request pushed after it is handled after it.
        m_standIn->pushJson(QJsonObject {{"type", "screenshare.request"},
            {"payload", QJsonObject {{"session_id", "ss-marker"}, {"agent_id", kAgentId}}}});
        QTRY_COMPARE(m_agent->state().sessionId, QStringLiteral("ss-marker"));
        // The marker carries no supervisor_name, and a missing name is taken as empty without
        // rejecting the request.
        QCOMPARE(m_agent->state().incoming->supervisorName, QString());
    }

    // A second request needs no stop() in between. The agent's phase is incoming before and after,
    // so the changed session id is what shows the replacement.
    void newerRequestReplacesThePendingOne()
    {
        start();
        request();
        const QString first = m_agent->state().sessionId;
        waitForTask(finished(m_supervisor->controller().requestShare(kAgentId, QStringLiteral("Ana Demo"))));
        const QString second = m_supervisor->state().sessionId;
        // Ids must differ even for two requests made in quick succession to the same agent.
        QVERIFY(second != first);
        QTRY_COMPARE(m_agent->state().sessionId, second);
        waitForTask(finished(m_agent->controller().acceptIncoming()));
        QTRY_COMPARE(m_supervisor->phase(), SsPhase::viewing);
        QCOMPARE(m_supervisor->state().sessionId, second);
    }

    void endIsObeyedOnlyWhileSharingOrViewing()
    {
        start();
        // Idle: stop still tells the other side, with an empty session id, and nothing changes there.
        waitForTask(finished(m_supervisor->controller().stop()));
        QTRY_COMPARE(sent("screenshare.end").size(), 1);
        QCOMPARE(sent("screenshare.end").value(0).value("session_id").toString(), QString());
        // The stray end frame left no trace: a full handshake still works afterwards.
        share();
        // An end for another session still ends a share in progress.
        m_standIn->pushJson(
            QJsonObject {{"type", "screenshare.end"}, {"payload", QJsonObject {{"session_id", "ss-other"}}}});
        QTRY_COMPARE(m_agent->state(), ScreenShareState::idle());
        QTRY_COMPARE(m_supervisor->state(), ScreenShareState::idle());
        QTRY_VERIFY(m_agent->lastRoom()->isDisposed() && m_supervisor->lastRoom()->isDisposed());
    }

    void closingTheApplicationLeavesTheRoom()
    {
        start();
        share();
        const auto agentRoom = m_agent->lastRoom();
        m_agent->keepAlive = {};
        // cleanup() disposes this container a second time, so dispose() has to tolerate being
        // repeated.
        m_agent->container->dispose();
        QTRY_VERIFY(agentRoom->isDisposed());
        QCOMPARE(agentRoom->disconnectCount(), 1);
    }

    void containerEndsWhileTheAgentAccepts_data()
    {
        QTest::addColumn<QString>("slowPath");
        QTest::newRow("creating the room") << QStringLiteral("/api/v1/video/screen-share/rooms");
        QTest::newRow("joining the room") << QStringLiteral("/api/v1/video/screen-share/join");
    }
    void containerEndsWhileTheAgentAccepts()
    {
        // The application closes while the accept waits on the platform: what resumes afterwards must neither
        // touch the controller that is gone nor open a room or answer the supervisor.
        QFETCH(QString, slowPath);
        start();
        request();
        // The 60 s delay is longer than both 15 s waits below, so an accept that finishes in time
        // was released by the dispose and not by the server's answer. times(1) limits the slow
        // reply to one request.
        m_standIn->on("POST", slowPath).delay(std::chrono::seconds(60)).json(QJsonObject {}).times(1);
        // Taken before accepting, so the wait below cannot be satisfied by an earlier request; it
        // also ensures the list is not empty when last() is called.
        const int before = m_standIn->requestCount();
        bool ended = false;
        // The coroutine uses the lambda's captures after it suspends, so the lambda must be a
        // named local that outlives the task, not a temporary.
        auto accepting = [&]() -> QCoro::Task<> {
            co_await m_agent->controller().acceptIncoming();
            ended = true;
        };
        auto running = accepting();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_standIn->requestCount() > before && m_standIn->requests().last().path == slowPath, 15000);
        m_agent->keepAlive = {};
        m_agent->container->dispose();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);
        QVERIFY(m_agent->rooms.isEmpty());
        QVERIFY(sent("screenshare.accepted").isEmpty());
        QVERIFY(sent("screenshare.declined").isEmpty());
    }

    // Logging out must send the end frame while the channel can still carry it; otherwise the
    // supervisor would go on viewing a share that is over.
    void signOutEndsAShareInProgress()
    {
        start();
        share();
        const auto agentRoom = m_agent->lastRoom();
        const auto out = waitForTask(finished(m_agent->container->notifier(authControllerProvider).logout()));
        QVERIFY(!out.error);
        QCOMPARE(m_agent->state(), ScreenShareState::idle());
        QTRY_VERIFY(agentRoom->isDisposed());
        QTRY_COMPARE(sent("screenshare.end").size(), 1);
        QTRY_COMPARE(m_supervisor->state(), ScreenShareState::idle());
    }
};

QTEST_MAIN(TestScreenShareController)
#include "tst_screen_share_controller.moc"
