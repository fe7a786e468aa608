// The resilience wrapper against the fake engine: re-registration edges, saved devices, tray/hotkey/link requests,
// the wake lock, the ringtone and the tray presence.
#include "core/storage/app_secure_store.h"
#include "data/providers/agent_providers.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/lifecycle/call_resilience.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tervanis;
using tervanis::testsupport::FakeTelephonyEngine;

namespace {

// Adds a log of device selections to the fake engine, in call order, so a test can check the
// values, the order and that nothing was applied twice.
class RecordingEngine : public FakeTelephonyEngine
{
public:
    QStringList deviceCalls;
    void selectInputDevice(std::optional<QString> id, std::optional<QString> label) override
    {
        // A missing id or label is written as "-", so input "2" without a label is logged as
        // "input 2 -".
        deviceCalls << QStringLiteral("input %1 %2").arg(id.value_or("-"), label.value_or("-"));
    }
    void selectOutputDevice(std::optional<QString> id, std::optional<QString> label) override
    {
        deviceCalls << QStringLiteral("output %1 %2").arg(id.value_or("-"), label.value_or("-"));
    }
};

// Keeps what the wrapper asks of the platform and does nothing else. The requests going the other
// way, actions and dialRequests, are emitted on this object by the tests.
class RecordingPlatform : public PlatformService
{
public:
    // One entry per call, repeats included, so the expected lists also pin how many times the
    // wrapper asked.
    QList<bool> preventSleep;
    QStringList presence;
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> bringToFront() override { co_return; }
    void setPresence(const QString &status) override { presence << status; }
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &) override { return {}; }
    void setLaunchAtStartup(bool) override { }
    bool isLaunchAtStartupEnabled() const override { return false; }
    void setPreventSleep(bool on) override { preventSleep << on; }
};

// Counts what is asked of the ringtone, without sound.
class CountingRingtone : public RingtoneService
{
public:
    QStringList calls;
    // A QCoro task runs its body as soon as it is called, so the entry is in the list before the
    // caller awaits or drops the task. The tests can therefore compare right after publish().
    QCoro::Task<> start() override
    {
        calls << QStringLiteral("start");
        co_return;
    }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
};

// The session the tests can change: start() makes sessionProvider watch this cell. It begins
// empty, so a case is signed out until signIn(true).
const kit::StateProvider<std::optional<Session>> testSessionCell {"testSessionCell", std::optional<Session>()};

// Builds a call with a fixed remote number. The direction defaults to inbound, so an outbound case
// has to pass it for every state it publishes.
ActiveCall line(const QString &id, CallState state, CallDirection direction = CallDirection::inbound)
{
    ActiveCall call;
    call.id = id;
    call.state = state;
    call.direction = direction;
    call.remoteNumber = QStringLiteral("600100200");
    return call;
}

Session agentSession()
{
    Session session;
    session.userId = QStringLiteral("u1");
    session.email = QStringLiteral("ana@example.com");
    return session;
}

} // namespace

// QtTest calls init() before and cleanup() after every case and every data row. A case calls
// start() itself, because some need extra overrides, and cleanup() relies on the container made
// there.
class TestResilienceEdges : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Shared with the container through an override, so the test can still inspect it when the
    // container has not yet made its engine entry.
    std::shared_ptr<RecordingEngine> m_engine;
    std::shared_ptr<CountingRingtone> m_ringtone;
    // The container gets this as a raw pointer, so it has to outlive the container. init()
    // replaces it only after cleanup() has destroyed the previous container.
    std::unique_ptr<RecordingPlatform> m_platform;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<kit::ProviderScope> m_scope;
    // Owned by m_resilience through the QObject parent, as is m_connectivity. Both pointers dangle
    // once m_resilience is reset.
    AppLifecycle *m_lifecycle = nullptr;
    ConnectivityMonitor *m_connectivity = nullptr;
    std::unique_ptr<CallResilience> m_resilience;

    // Builds the container, then the scope, then the wrapper under test. The engine is overridden
    // but not read here, so whether anything makes it remains something a case can check.
    void start(std::vector<kit::Override> extra = {})
    {
        std::vector<kit::Override> overrides {platformServiceProvider.overrideWithValue(m_platform.get()),
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine)),
            ringtoneServiceProvider.overrideWithValue(std::shared_ptr<RingtoneService>(m_ringtone)),
            sessionProvider.overrideWith([](kit::Ref &ref) { return ref.watch(testSessionCell); })};
        for (auto &override : extra) {
            overrides.push_back(std::move(override));
        }
        m_container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        m_scope = std::make_unique<kit::ProviderScope>(*m_container);
        // The wrapper takes both objects in its constructor, yet they need the wrapper as their
        // parent, so they are created bare and parented afterwards.
        m_lifecycle = new AppLifecycle();
        m_connectivity = new ConnectivityMonitor();
        m_resilience = std::make_unique<CallResilience>(new QWidget, nullptr, m_lifecycle, m_connectivity);
        m_lifecycle->setParent(m_resilience.get());
        m_connectivity->setParent(m_resilience.get());
    }

    // What a sign-in or a dial does first: the engine is made, and the current call is watched from the turn after.
    void useEngine()
    {
        m_container->read(telephonyEngineProvider);
        QCoreApplication::processEvents();
    }
    // Signing out stores an empty optional; the watching override passes either value on to
    // sessionProvider.
    void signIn(bool on) { m_container->set(testSessionCell, on ? std::optional<Session>(agentSession()) : std::nullopt); }
    void publish(const QList<ActiveCall> &lines) { m_engine->publish(lines); }

private slots:
    void initTestCase()
    {
        // Set before any case runs, so code that looks up APPDATA gets a temporary directory that
        // is removed along with this object.
        qputenv("APPDATA", m_home.path().toUtf8());
        // Installed once for the whole run, so anything written to it carries over from one case
        // to the next.
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    }

    // Fresh doubles for every case, so counts and logs start empty and no expected value depends
    // on the order of the cases.
    void init()
    {
        CrashReporter::resetForTests();
        m_engine = std::make_shared<RecordingEngine>();
        m_ringtone = std::make_shared<CountingRingtone>();
        m_platform = std::make_unique<RecordingPlatform>();
    }

    // Tears down in the reverse order of start(): the wrapper first, while the scope and container
    // still exist. Resetting an already empty m_resilience does nothing, which lets a case end the
    // wrapper early.
    void cleanup()
    {
        m_resilience.reset();
        m_scope.reset();
        m_container->dispose();
        m_container.reset();
    }

    // Steps form a small script: "signin" and "signout", "net:" with a comma-separated list of
    // link kinds, and "life:" with a state. The number is how many re-registrations the whole
    // script must cause.
    void reregistersOnlyOnEdges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("reregisters");
        QTest::newRow("first report has a link") << QStringList {"signin", "net:wifi"} << 0;
        QTest::newRow("offline then online, signed in") << QStringList {"signin", "net:none", "net:wifi"} << 1;
        // The return of the link is used up while signed out. After sign-in, wifi to ethernet is
        // online to online, so there is no edge and the count stays 0.
        QTest::newRow("offline then online, signed out; a link after sign-in")
            << QStringList {"net:none", "net:wifi", "signin", "net:ethernet"} << 0;
        QTest::newRow("none listed with ethernet is online") << QStringList {"signin", "net:none", "net:none,ethernet"}
                                                              << 1;
        QTest::newRow("an empty report is offline") << QStringList {"signin", "net:", "net:wifi"} << 1;
        // Only none to wifi counts. The second wifi repeats a known state, and going offline again
        // is not a reason to register.
        QTest::newRow("the same state again") << QStringList {"signin", "net:none", "net:wifi", "net:wifi", "net:none"}
                                              << 1;
        // The second resume has no hidden state before it, so it adds nothing.
        QTest::newRow("hidden, resumed twice") << QStringList {"signin", "life:hidden", "life:resumed", "life:resumed"}
                                               << 1;
        QTest::newRow("paused, then resumed") << QStringList {"signin", "life:paused", "life:resumed"} << 1;
        // Losing focus alone does not arm the resume edge, unlike hidden and paused.
        QTest::newRow("inactive, then resumed") << QStringList {"signin", "life:inactive", "life:resumed"} << 0;
        QTest::newRow("hidden and resumed while signed out") << QStringList {"life:hidden", "life:resumed"} << 0;
        // The session matters at the moment of resuming, not when the window was hidden.
        QTest::newRow("signed in while hidden") << QStringList {"life:hidden", "signin", "life:resumed"} << 1;
        QTest::newRow("signed out again before the link") << QStringList {"signin", "net:none", "signout", "net:wifi"}
                                                          << 0;
        // Connectivity and lifecycle are tracked separately: wifi coming back while hidden gives
        // one, the resume gives the second.
        QTest::newRow("both edges") << QStringList {"signin", "net:none", "life:hidden", "net:wifi", "life:resumed"}
                                    << 2;
    }
    void reregistersOnlyOnEdges()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, reregisters);
        start();
        for (const QString &step : steps) {
            if (step == u"signin" || step == u"signout") {
                signIn(step == u"signin");
            } else if (step.startsWith(u"net:")) {
                const QString kinds = step.mid(4);
                // Splitting an empty string would give a list with one empty entry, so "net:" is
                // turned into a truly empty list. "net:none,ethernet" becomes two entries, none
                // and ethernet.
                emit m_connectivity->changed(kinds.isEmpty() ? QStringList() : kinds.split(QLatin1Char(',')));
            } else if (step == u"life:hidden") {
                emit m_lifecycle->stateChanged(AppLifecycleState::hidden);
            } else if (step == u"life:paused") {
                emit m_lifecycle->stateChanged(AppLifecycleState::paused);
            } else if (step == u"life:inactive") {
                emit m_lifecycle->stateChanged(AppLifecycleState::inactive);
            } else if (step == u"life:resumed") {
                emit m_lifecycle->stateChanged(AppLifecycleState::resumed);
            } else {
                // A mistyped step fails the row instead of being skipped and leaving a misleading
                // count.
                QFAIL(qPrintable(step));
            }
        }
        // No event loop turn runs before this, so the re-registration has to happen within the
        // emitted signal itself.
        QCOMPARE(m_engine->reregisterCount, reregisters);
    }

    // The machine's own monitor loads its network backend only once it is needed: at a sign-in, or when
    // start-up asks for it after the first page.
    void connectivityIsWatchedFromSignInOrWhenAsked_data()
    {
        QTest::addColumn<bool>("signInFirst");
        QTest::newRow("sign-in") << true;
        QTest::newRow("asked") << false;
    }
    void connectivityIsWatchedFromSignInOrWhenAsked()
    {
        QFETCH(bool, signInFirst);
        start();
        // Built without a lifecycle or monitor, so it makes its own monitor, unlike the wrapper
        // from start(), which was handed one.
        CallResilience own(new QWidget);
        QVERIFY(own.connectivity());
        QVERIFY(!own.connectivity()->isStarted());
        if (signInFirst) {
            signIn(true);
        } else {
            own.startConnectivity();
        }
        // The monitor may start on a later turn, so this polls while running the event loop.
        QTRY_VERIFY(own.connectivity()->isStarted());
    }

    void windowHidingAndShowingAreLifecycleEdges()
    {
        start();
        signIn(true);
        QWidget window;
        m_lifecycle->watchWindow(&window);
        window.show();
        window.hide();
        QCOMPARE(m_lifecycle->state(), AppLifecycleState::hidden);
        window.show();
        QCOMPARE(m_lifecycle->state(), AppLifecycleState::resumed);
        // The first show follows no hide and does not count; only the show after the hide
        // re-registers.
        QCOMPARE(m_engine->reregisterCount, 1);
    }

    void savedDevicesAppliedOnceAtStart()
    {
        start({selectedInputProvider.overrideWithValue(QStringLiteral("2")),
            selectedOutputProvider.overrideWithValue(QStringLiteral("alsa_output.usb"))});
        // The saved output reaches the audio service straight away, although no engine exists yet.
        QCOMPARE(m_container->read(audioServiceProvider)->mediaOutputDevice(), std::optional<QString>("alsa_output.usb"));
        // Not made for the devices' sake: the engine gets them when it starts, once.
        QCoreApplication::processEvents();
        QVERIFY(!m_container->contains(telephonyEngineProvider));
        useEngine();
        QCOMPARE(m_engine->deviceCalls, (QStringList {"input 2 -", "output alsa_output.usb -"}));
        signIn(true);
        QCoreApplication::processEvents();
        // Signing in with the engine running must not apply the devices a second time, so the two
        // entries remain two.
        QCOMPARE(m_engine->deviceCalls.size(), 2);
    }

    // An engine already running when the wrapper starts gets the devices at once.
    void savedDevicesReachARunningEngineAtOnce()
    {
        start({selectedInputProvider.overrideWithValue(QStringLiteral("2")),
            selectedOutputProvider.overrideWithValue(QStringLiteral("alsa_output.usb"))});
        useEngine();
        // Drops the entries caused by the first wrapper, so what follows comes from the second one
        // alone.
        m_engine->deviceCalls.clear();
        m_lifecycle = new AppLifecycle();
        m_connectivity = new ConnectivityMonitor();
        // The new wrapper is built before the old one is destroyed. The old lifecycle and monitor
        // go with the old wrapper, their parent, so overwriting the two pointers above loses
        // nothing.
        m_resilience = std::make_unique<CallResilience>(new QWidget, nullptr, m_lifecycle, m_connectivity);
        m_lifecycle->setParent(m_resilience.get());
        m_connectivity->setParent(m_resilience.get());
        // Compared without processing events: the devices must be applied during construction.
        QCOMPARE(m_engine->deviceCalls, (QStringList {"input 2 -", "output alsa_output.usb -"}));
    }

    // The wrapper does not make the engine; once someone does, its calls ring and keep the machine awake.
    void currentCallIsWatchedFromTheEngineOn()
    {
        start();
        QCoreApplication::processEvents();
        QVERIFY(!m_container->contains(telephonyEngineProvider));
        QVERIFY(!m_container->contains(callControllerProvider));
        useEngine();
        QVERIFY(m_container->contains(callControllerProvider));
        publish({line("L1", CallState::incoming)});
        QCOMPARE(m_ringtone->calls, QStringList {"start"});
        // A ringing call does not hold the wake lock; the confirmed one below does.
        QCOMPARE(m_platform->preventSleep, QList<bool> {false});
        publish({line("L1", CallState::confirmed)});
        QCOMPARE(m_ringtone->calls, (QStringList {"start", "stop"}));
        QCOMPARE(m_platform->preventSleep, (QList<bool> {false, true}));
    }

    void noSavedDevicesNothingApplied()
    {
        start({selectedInputProvider.overrideWithValue(QString())});
        QVERIFY(m_engine->deviceCalls.isEmpty());
    }

    void trayHotkeyAndLinkRequestsReachTheController()
    {
        start();
        useEngine();
        publish({line("L1", CallState::incoming)});
        emit m_platform->actions(PlatformAction::answer);
        // The request may reach the engine on a later turn, hence the polling. value(0) gives an
        // empty string while the list is still empty, where indexing would be out of range.
        QTRY_COMPARE(m_engine->operations.value(0), QStringLiteral("answer L1"));
        publish({line("L1", CallState::confirmed)});
        emit m_platform->actions(PlatformAction::toggleMute);
        QTRY_COMPARE(m_engine->operations.value(1), QStringLiteral("mute L1 on"));
        emit m_platform->actions(PlatformAction::hangup);
        QTRY_COMPARE(m_engine->operations.value(2), QStringLiteral("hangup L1"));

        // A link while signed out is dropped, not kept for after sign-in.
        emit m_platform->dialRequests(QStringLiteral("600111222"));
        signIn(true);
        // Gives a link that had been wrongly kept the chance to be dialled before the check.
        QCoreApplication::processEvents();
        QVERIFY(m_engine->dialled.isEmpty());
        emit m_platform->dialRequests(QStringLiteral("600111222"));
        QTRY_COMPARE(m_engine->dialled, QStringList {"600111222"});
    }

    // Unlike the case above, no engine exists here, and a key pressed while signed out must not
    // bring one into being.
    void trayAndHotkeysWhileSignedOutStartNothing()
    {
        start();
        for (const PlatformAction action :
            {PlatformAction::answer, PlatformAction::hangup, PlatformAction::toggleMute}) {
            emit m_platform->actions(action);
        }
        QCoreApplication::processEvents();
        QVERIFY(!m_container->contains(telephonyEngineProvider));
        QVERIFY(!m_container->contains(callControllerProvider));
        QVERIFY(m_engine->operations.isEmpty());

        // Signed in, the same keys reach the call layer.
        signIn(true);
        useEngine();
        publish({line("L1", CallState::incoming)});
        emit m_platform->actions(PlatformAction::answer);
        QTRY_COMPARE(m_engine->operations.value(0), QStringLiteral("answer L1"));
    }

    void wakeLockAndRingtoneFollowTheCurrentCall()
    {
        start();
        useEngine();
        publish({line("L1", CallState::incoming)});
        QCOMPARE(m_ringtone->calls, QStringList {"start"});
        QCOMPARE(m_platform->preventSleep, QList<bool> {false});

        // Status to "dnd" while it rings: the ringtone goes on until the call next changes.
        m_container->set(agentStatusProvider, QStringLiteral("dnd"));
        QCOMPARE(m_ringtone->calls, QStringList {"start"});
        // The call still rings, but the altered copy counts as a change, so the status is looked
        // at again and "dnd" now stops the ringtone.
        publish({line("L1", CallState::incoming).copyWith(true)});
        QCOMPARE(m_ringtone->calls, (QStringList {"start", "stop"}));
        // Leaving "dnd" starts nothing until the next change.
        m_container->set(agentStatusProvider, QStringLiteral("available"));
        QCOMPARE(m_ringtone->calls.size(), 2);

        publish({line("L1", CallState::confirmed)});
        QCOMPARE(m_ringtone->calls.last(), QStringLiteral("stop"));
        publish({line("L1", CallState::held)});
        publish({line("L1", CallState::transferring)});
        publish({});
        // One entry for each of the six publishes: incoming twice, confirmed, held, transferring,
        // then no call. Held and transferring keep the machine awake; the empty list lets it
        // sleep.
        QCOMPARE(m_platform->preventSleep, (QList<bool> {false, false, true, true, true, false}));

        // Ringing out neither rings here nor keeps the machine awake.
        m_ringtone->calls.clear();
        m_platform->preventSleep.clear();
        publish({line("L2", CallState::outgoing, CallDirection::outbound)});
        publish({line("L2", CallState::early, CallDirection::outbound)});
        publish({line("L2", CallState::confirmed, CallDirection::outbound)});
        // Stop is requested on every change that should not ring, even if nothing was ringing, so
        // a ringtone service has to accept a stop without a start.
        QCOMPARE(m_ringtone->calls, (QStringList {"stop", "stop", "stop"}));
        QCOMPARE(m_platform->preventSleep, (QList<bool> {false, false, true}));
    }

    void inboundCallWhileOnDndDoesNotRing()
    {
        start();
        useEngine();
        m_container->set(agentStatusProvider, QStringLiteral("dnd"));
        publish({line("L1", CallState::incoming)});
        // The exact list matters: a start followed by a quick stop would fail here.
        QCOMPARE(m_ringtone->calls, QStringList {"stop"});
    }

    void presenceFollowsTheStatusAfterStart()
    {
        start();
        // Creating the wrapper sends no presence; the first one comes with the first status
        // change.
        QVERIFY(m_platform->presence.isEmpty());
        m_container->set(agentStatusProvider, QStringLiteral("paused"));
        m_container->set(agentStatusProvider, QStringLiteral("paused"));
        m_container->set(agentStatusProvider, QStringLiteral("available"));
        // Three sets give two entries, because setting "paused" again is not a change.
        QCOMPARE(m_platform->presence, (QStringList {"paused", "available"}));
    }

    void endedWrapperListensNoMore()
    {
        start();
        // Signed in first, so the link below cannot be dropped merely for lack of a session.
        signIn(true);
        // The platform outlives the wrapper and can still emit, which is what the next two lines
        // use.
        m_resilience.reset();
        emit m_platform->dialRequests(QStringLiteral("600111222"));
        emit m_platform->actions(PlatformAction::answer);
        QCoreApplication::processEvents();
        QVERIFY(m_engine->dialled.isEmpty());
        QVERIFY(m_engine->operations.isEmpty());
    }
};

// The cases create widgets, so this needs a QApplication, made before the test object. The exit
// code is the result of qExec, nonzero when a case fails.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestResilienceEdges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resilience_edges.moc"
