// The resilience wrapper against the real desktop facilities: a notification server on the session bus, X11 key
// grabs under Xvfb and the single-instance hand-off of a call link, each reaching the call controller.
#include "core/storage/app_secure_store.h"
#include "kit/desktop/fake_tray.h"
#include "kit/desktop/single_instance.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/platform/desktop_platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/lifecycle/call_resilience.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/desktop_env.h"
#include "support/fake_telephony_engine.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWidget>

using namespace tervanis;
using desktoptest::awaitTask;
using desktoptest::DesktopEnv;
using tervanis::testsupport::FakeTelephonyEngine;

namespace {

constexpr auto childMode = "TERVANIS_RESILIENCE_CHILD";
const QString notificationsBus = QStringLiteral("org.freedesktop.Notifications");

// A later start of the application: hands its link to the running one.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kit::SingleInstance instance(qEnvironmentVariable("TERVANIS_RESILIENCE_APP"));
    return int(awaitTask(instance.start(app.arguments().mid(1))));
}

QString mockCall(const QString &method, const QStringList &arguments)
{
    return DesktopEnv::gdbusCall(QStringList {QStringLiteral("-d"), notificationsBus, QStringLiteral("-o"),
                                     QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                                     QStringLiteral("org.freedesktop.DBus.Mock.") + method}
        + arguments);
}

// The id the mock server gave the latest toast: it numbers them 1, 2, 3… for the life of the server.
int lastToastId()
{
    return int(mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")}).count(QLatin1String("[<'Tervanis'>")));
}

bool toastClosed(int toast)
{
    return mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("CloseNotification")})
        .contains(QStringLiteral("[<%1>]").arg(toast));
}

void invokeToastAction(int toast, const QString &key)
{
    mockCall(QStringLiteral("EmitSignal"), {notificationsBus, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                               QStringLiteral("[<uint32 %1>, <'%2'>]").arg(toast).arg(key)});
}

// Silent: the ringtone is not what these tests listen for.
class SilentRingtone : public RingtoneService
{
public:
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
};

const kit::StateProvider<std::optional<Session>> testSessionCell {"testSessionCell", std::optional<Session>()};

ActiveCall ringing(const QString &id)
{
    ActiveCall call;
    call.id = id;
    call.state = CallState::incoming;
    call.direction = CallDirection::inbound;
    call.remoteNumber = QStringLiteral("600100200");
    return call;
}

} // namespace

class TestCallResilienceDesktop : public QObject
{
    Q_OBJECT

    DesktopEnv m_env;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<kit::SingleInstance> m_instance;
    std::unique_ptr<DesktopPlatformService> m_service;
    std::shared_ptr<FakeTelephonyEngine> m_engine;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<CallResilience> m_resilience;

    bool m_mockStarted = false;

    // One notification server for the whole run.
    bool startNotificationServer()
    {
        if (!m_mockStarted) {
            m_mockStarted = m_env.startDbusMock({QStringLiteral("--template"), QStringLiteral("notification_daemon"),
                                                    QStringLiteral("-p"),
                                                    QStringLiteral("{\"capabilities\": \"body actions\"}")},
                notificationsBus);
        }
        return m_mockStarted;
    }

    void startApp(kit::SingleInstance *instance = nullptr)
    {
        PlatformServiceOptions options;
        options.tray = new kit::FakeTray();
        options.singleInstance = instance;
        options.quit = [] {};
        m_service = createPlatformService(m_window.get(), std::move(options));
        m_service->tray()->setParent(m_service.get());
        awaitTask(m_service->init());
        // The hotkeys are grabbed once the session bus has said it offers no portal: the desktop's answer.
        awaitTask(m_service->shortcutsAnswer());
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            platformServiceProvider.overrideWithValue(m_service.get()),
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine)),
            ringtoneServiceProvider.overrideWithValue(std::make_shared<SilentRingtone>()),
            sessionProvider.overrideWith([](kit::Ref &ref) { return ref.watch(testSessionCell); })});
        m_scope = std::make_unique<kit::ProviderScope>(*m_container);
        m_resilience = std::make_unique<CallResilience>(new QWidget);
        // The engine in use, as after a sign-in: the current call is watched from the turn after.
        m_container->read(telephonyEngineProvider);
        QCoreApplication::processEvents();
    }

    CallController &controller() { return m_container->notifier(callControllerProvider); }

private slots:
    void initTestCase()
    {
        QVERIFY(!desktoptest::sessionRoot().isEmpty());
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_engine = std::make_shared<FakeTelephonyEngine>();
    }

    void cleanup()
    {
        m_resilience.reset();
        m_scope.reset();
        if (m_container) {
            m_container->dispose();
        }
        m_container.reset();
        m_service.reset();
        m_instance.reset();
        DesktopNotifier::instance().reset();
        m_window.reset();
    }

    // Answered in the window, the toast goes away and its "Rechazar" hangs up nothing.
    void toastOfAnAnsweredCallDoesNothing()
    {
        QVERIFY(startNotificationServer());
        awaitTask(DesktopNotifier::instance().init(m_window.get()));
        startApp();
        m_window->hide(); // in the tray: the toast is what the agent sees

        m_engine->publish({ringing(QStringLiteral("L1"))});
        // Raised the way the shell raises it: its buttons act on the current call.
        kit::ProviderContainer *container = m_container.get();
        awaitTask(DesktopNotifier::instance().incomingCall(
            QStringLiteral("L1"), QStringLiteral("600100200"),
            [container] { (void)container->notifier(callControllerProvider).accept(); },
            [container] { (void)container->notifier(callControllerProvider).hangup(); }));
        QVERIFY(mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")})
                    .contains(QLatin1String("'Llamada entrante'")));
        const int toast = lastToastId();

        awaitTask(controller().accept());
        m_engine->publish({ringing(QStringLiteral("L1")).copyWith(std::nullopt, std::nullopt, CallState::confirmed)});
        QCOMPARE(DesktopNotifier::instance().ringingLine(), std::nullopt);
        QTRY_VERIFY(toastClosed(toast));

        // The leftover toast's buttons, then a later toast's body, which brings the window up: once the window is
        // up, the buttons before it have been handled.
        awaitTask(DesktopNotifier::instance().messageArrived(QStringLiteral("Ana"), QStringLiteral("hola")));
        QVERIFY(!m_window->isVisible());
        invokeToastAction(toast, QStringLiteral("call:reject"));
        invokeToastAction(toast, QStringLiteral("call:accept"));
        invokeToastAction(lastToastId(), QStringLiteral("default"));
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_engine->operations, QStringList {"answer L1"});
        QCOMPARE(controller().state()->state, CallState::confirmed);
    }

    // Answered while the server is still putting the toast up: it comes down again and its buttons are dead.
    void toastRaisedWhileTheCallIsAnswered()
    {
        QVERIFY(startNotificationServer());
        awaitTask(DesktopNotifier::instance().init(m_window.get()));
        startApp();
        m_window->hide();

        m_engine->publish({ringing(QStringLiteral("L1"))});
        kit::ProviderContainer *container = m_container.get();
        QCoro::Task<> raising = DesktopNotifier::instance().incomingCall(QStringLiteral("L1"),
            QStringLiteral("600100200"), [] {},
            [container] { (void)container->notifier(callControllerProvider).hangup(); });
        m_engine->publish({ringing(QStringLiteral("L1")).copyWith(std::nullopt, std::nullopt, CallState::confirmed)});
        awaitTask(std::move(raising));
        const int toast = lastToastId();
        QCOMPARE(DesktopNotifier::instance().ringingLine(), std::nullopt);
        QTRY_VERIFY(toastClosed(toast));
        awaitTask(DesktopNotifier::instance().messageArrived(QStringLiteral("Ana"), QStringLiteral("hola")));
        invokeToastAction(toast, QStringLiteral("call:reject"));
        invokeToastAction(lastToastId(), QStringLiteral("default"));
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(m_engine->operations.isEmpty());
    }

    void hotkeyReachesTheController()
    {
        startApp();
        m_engine->publish({ringing(QStringLiteral("L1"))});
        QCOMPARE(DesktopEnv::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}), 0);
        QTRY_COMPARE(m_engine->operations, QStringList {"answer L1"});
        QCOMPARE(DesktopEnv::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+h")}), 0);
        QTRY_COMPARE(m_engine->operations, (QStringList {"answer L1", "hangup L1"}));
    }

    void callLinkOfASecondStartIsDialled()
    {
        const auto appId = QStringLiteral("tervanis-res-") + QUuid::createUuid().toString(QUuid::Id128);
        m_instance = std::make_unique<kit::SingleInstance>(appId);
        QCOMPARE(awaitTask(m_instance->start({})), kit::SingleInstance::Role::primary);
        startApp(m_instance.get());
        Session session;
        session.userId = QStringLiteral("u1");
        m_container->set(testSessionCell, session);

        QProcess second;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMode), QStringLiteral("1"));
        env.insert(QStringLiteral("TERVANIS_RESILIENCE_APP"), appId);
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tel:+34%20600%20100%20200")});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), int(kit::SingleInstance::Role::secondary));
        QTRY_COMPARE(m_engine->dialled.size(), 1);
        QCOMPARE(m_engine->dialled[0], QStringLiteral("+34 600 100 200"));
        // The link's moment on top ends: nothing of it is left waiting when the test goes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), 15000);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childMode)) {
        return childMain(argc, argv);
    }
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestCallResilienceDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_call_resilience_desktop.moc"
