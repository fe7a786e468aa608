// The platform service against the real Linux facilities: a D-Bus notification server, the single-instance
// hand-off between two processes, the XDG autostart file and X11 key grabs under Xvfb.
#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "kit/desktop/autostart_entry.h"
#include "kit/desktop/fake_tray.h"
#include "kit/desktop/single_instance.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/observability/crash_reporter.h"
#include "services/platform/desktop_platform_service.h"
#include "support/desktop_env.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QWidget>

using namespace tervanis;
using desktoptest::awaitTask;
using desktoptest::DesktopEnv;

namespace {

// Set for the second process that linkOfASecondProcessIsDialled starts from this same executable;
// main then runs childMain instead of the tests.
constexpr auto childMode = "TERVANIS_PLATFORM_CHILD";
const QString notificationsBus = QStringLiteral("org.freedesktop.Notifications");

// A later start of the application: hands its link to the running one; the exit code is the role.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kit::SingleInstance instance(qEnvironmentVariable("TERVANIS_PLATFORM_APP"));
    // mid(1) drops the program path, so only the link is handed over. The parent compares the exit
    // code with Role::secondary.
    return int(awaitTask(instance.start(app.arguments().mid(1))));
}

// Calls a method of the dbusmock control interface on the mocked notification server and returns
// what gdbus prints. The mock must already own notificationsBus. GetMethodCalls with Notify, for
// example, lists the toasts the server was asked to show.
QString mockCall(const QString &method, const QStringList &arguments)
{
    return DesktopEnv::gdbusCall(QStringList {QStringLiteral("-d"), notificationsBus, QStringLiteral("-o"),
                                     QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                                     QStringLiteral("org.freedesktop.DBus.Mock.") + method}
        + arguments);
}

} // namespace

// Each test function gets a new window from init and, where it needs the service, builds it
// through startService; cleanup takes both down again. The profile and the notifier are shared by
// the whole process, so cleanup resets them too.
class TestPlatformLinux : public QObject
{
    Q_OBJECT

    DesktopEnv m_env;
    // Declared before m_service and so destroyed after it, as members go in reverse order: the
    // service is given a raw pointer to this window.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<DesktopPlatformService> m_service;

    // Builds the service on the current window with a fake tray and waits for its init. Whatever
    // the service has to find at its start, such as the profile or a mocked portal, must be in
    // place before this call.
    void startService(kit::SingleInstance *instance = nullptr)
    {
        PlatformServiceOptions options;
        options.tray = new kit::FakeTray();
        options.singleInstance = instance;
        // A request to quit does nothing here, so it cannot end the test run.
        options.quit = [] {};
        m_service = createPlatformService(m_window.get(), std::move(options));
        // The tray was made with a bare new; with the service as its parent, Qt deletes it along
        // with the service.
        m_service->tray()->setParent(m_service.get());
        awaitTask(m_service->init());
    }

private slots:
    void initTestCase()
    {
        // An empty root means the private session from main is not there. A failure here makes Qt
        // Test skip all the test functions, before any of them writes files.
        QVERIFY(!desktoptest::sessionRoot().isEmpty());
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    }

    void init() { m_window = std::make_unique<QWidget>(); }

    void cleanup()
    {
        // A link or a toast brings the window to the front for a moment; that moment ends before the window goes,
        // so its wait does not outlive the test (nor the process, after the last one).
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), 15000);
        // The service goes before the window it points to.
        m_service.reset();
        AppEnv::setProfile(QString());
        DesktopNotifier::instance().reset();
        m_window.reset();
    }

    void callToastButtonReachesTheCallLayer()
    {
        // The mock has to be on the bus before the notifier starts. Its capabilities tell clients
        // that this server shows body text and action buttons.
        QVERIFY(m_env.startDbusMock({QStringLiteral("--template"), QStringLiteral("notification_daemon"),
                                        QStringLiteral("-p"), QStringLiteral("{\"capabilities\": \"body actions\"}")},
            notificationsBus));
        awaitTask(DesktopNotifier::instance().init(m_window.get()));
        QStringList calls;
        awaitTask(DesktopNotifier::instance().incomingCall(
            QStringLiteral("line-7"), QStringLiteral("Ana <600>"), [&calls] { calls << QStringLiteral("accept"); },
            [&calls] { calls << QStringLiteral("reject"); }));
        const QString notified = mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
        QVERIFY2(notified.contains(QLatin1String("'Llamada entrante'")), qPrintable(notified));
        // Notify takes its actions as one flat list of key and label in turn, so the button
        // labelled Aceptar reports call:accept.
        QVERIFY2(notified.contains(QLatin1String("'call:accept', 'Aceptar', 'call:reject', 'Rechazar'")),
            qPrintable(notified));

        // Plays the server's part in a button press: ActionInvoked carries the notification id and
        // the action key, hence the signature us. Id 1 is the toast above, the first one sent to
        // this mock.
        mockCall(QStringLiteral("EmitSignal"),
            {notificationsBus, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                QStringLiteral("[<uint32 1>, <'call:accept'>]")});
        QTRY_COMPARE(calls, QStringList {QStringLiteral("accept")});
        // The test never shows the window itself, so it is the press that made it visible.
        QVERIFY(m_window->isVisible());
        // The same button again (a stale toast) does nothing more.
        mockCall(QStringLiteral("EmitSignal"),
            {notificationsBus, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                QStringLiteral("[<uint32 1>, <'call:reject'>]")});
        // Nothing announces a callback that does not come; the wait gives a wrong one time to
        // arrive.
        QTest::qWait(200);
        QCOMPARE(calls, QStringList {QStringLiteral("accept")});
    }

    void linkOfASecondProcessIsDialled()
    {
        // A new id for each run keeps this instance apart from any other on the machine, which
        // could otherwise hold the primary role already.
        const auto appId = QStringLiteral("tervanis-test-") + QUuid::createUuid().toString(QUuid::Id128);
        kit::SingleInstance first(appId);
        QCOMPARE(awaitTask(first.start({})), kit::SingleInstance::Role::primary);
        startService(&first);
        // Listening starts before the second process does, so its request cannot slip by unseen.
        QSignalSpy dial(m_service.get(), &PlatformService::dialRequests);

        QProcess second;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMode), QStringLiteral("1"));
        env.insert(QStringLiteral("TERVANIS_PLATFORM_APP"), appId);
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tel:+34%20600%20100")});
        // QTRY keeps the event loop turning while the child runs. Blocking in waitForFinished
        // would stall the primary instance, which lives in this thread and has to take the link.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), int(kit::SingleInstance::Role::secondary));
        QTRY_COMPARE(dial.size(), 1);
        // The signal carries the decoded number, not the link: tel:+34%20600%20100 arrives as +34
        // 600 100.
        QCOMPARE(dial[0][0].toString(), QStringLiteral("+34 600 100"));
    }

    // Each profile writes an entry of its own that starts that profile; the usual profile keeps its file name.
    void autostartEntryIsWrittenAndRemoved_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::newRow("usual profile") << QStringLiteral("") << QStringLiteral("tervanis-softphone.desktop")
                                       << QStringLiteral("Tervanis Softphone");
        QTest::newRow("named profile") << QStringLiteral("supervisor")
                                       << QStringLiteral("tervanis-softphone-supervisor.desktop")
                                       << QStringLiteral("Tervanis Softphone (supervisor)");
        // One of the neighbouring entries is tervanis-softphone-demo.desktop: a name folded to
        // lower case would land on it.
        QTest::newRow("case of the name kept")
            << QStringLiteral("Demo") << QStringLiteral("tervanis-softphone-Demo.desktop")
            << QStringLiteral("Tervanis Softphone (Demo)");
        // Likewise, an underscore turned into a hyphen would hit the neighbour
        // tervanis-softphone-sup-1.desktop.
        QTest::newRow("underscore kept") << QStringLiteral("sup_1")
                                         << QStringLiteral("tervanis-softphone-sup_1.desktop")
                                         << QStringLiteral("Tervanis Softphone (sup_1)");
    }
    void autostartEntryIsWrittenAndRemoved()
    {
        QFETCH(QString, profile);
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        const QString folder
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
        // Files are written and deleted in this folder, so the test goes on only if it lies inside
        // the private session.
        QVERIFY2(folder.startsWith(desktoptest::sessionRoot()), qPrintable(folder));
        // Another profile's entries, already on: this profile's switch leaves them as they are.
        const QStringList others {QStringLiteral("tervanis-softphone.desktop"),
            QStringLiteral("tervanis-softphone-demo.desktop"), QStringLiteral("tervanis-softphone-sup-1.desktop")};
        QVERIFY(QDir().mkpath(folder));
        for (const QString &other : others) {
            // For the usual profile its own entry is in the list too; it must stay absent, as the
            // switch is expected to be off at first.
            if (other != fileName) {
                QFile file(folder + other);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("[Desktop Entry]\nType=Application\nName=other\nExec=/bin/other\n");
            }
        }
        // Reads the neighbours' texts. The profile's own entry always counts as an empty string,
        // so switching it on does not change the list. A deleted neighbour reads as empty as well
        // and then differs from the text saved in before.
        auto otherEntries = [&] {
            QStringList texts;
            for (const QString &other : others) {
                QFile file(folder + other);
                texts << (other != fileName && file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                                              : QString());
            }
            return texts;
        };
        // Taken before the service starts, so that a change made during its init shows up too.
        const QStringList before = otherEntries();

        // Set before the service is built, as the entry's file name and arguments depend on the
        // profile.
        AppEnv::setProfile(profile);
        startService();
        const QString file = folder + fileName;
        QVERIFY(!m_service->isLaunchAtStartupEnabled());
        QVERIFY(!QFile::exists(file)); // prepared, not turned on

        m_service->setLaunchAtStartup(true);
        QVERIFY(m_service->isLaunchAtStartupEnabled());
        QFile entry(file);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // Whole lines are compared: Name=Tervanis Softphone is not satisfied by Name=Tervanis
        // Softphone (Demo).
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("Name=") + name), qPrintable(lines.join(QLatin1Char('\n'))));
        // The usual profile starts without arguments; supervisor has to start with --profile
        // supervisor, or the login would open the usual profile.
        const QStringList arguments
            = profile.isEmpty() ? QStringList {} : QStringList {QStringLiteral("--profile"), profile};
        // The expected line comes from execLine, so it has the same quoting as the entry whatever
        // the path of the test program contains.
        QVERIFY2(lines.contains(QStringLiteral("Exec=")
                     + kit::AutostartEntry::execLine(QCoreApplication::applicationFilePath(), arguments)),
            qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(otherEntries(), before);

        m_service->setLaunchAtStartup(false);
        QVERIFY(!m_service->isLaunchAtStartupEnabled());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(otherEntries(), before);
        // The profile's own name needs no exception here: removing a file that does not exist just
        // returns false.
        for (const QString &other : others) {
            QFile::remove(folder + other);
        }
    }

    void grabbedHotkeyReachesActions()
    {
        startService();
        // The keys are grabbed once the session bus has said it has no portal: the desktop's answer.
        QCOMPARE(awaitTask(m_service->shortcutsAnswer()), std::optional(QSet<AppShortcutAction>()));
        QSignalSpy actions(m_service.get(), &PlatformService::actions);
        // xdotool sends the keys through the X server, so the press reaches the service by way of
        // its grab.
        QCOMPARE(DesktopEnv::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+h")}), 0);
        QVERIFY(actions.wait(5000));
        QCOMPARE(actions[0][0].value<PlatformAction>(), PlatformAction::hangup);

        // Re-applying without a modifier releases the grab: the key reaches nothing of ours.
        auto map = defaultShortcuts();
        // The empty second argument is the set of modifiers. Only hangup changes; the other
        // actions keep their default keys.
        map.insert(AppShortcutAction::hangup, ShortcutBinding(0x7000B, {}, QStringLiteral("H")));
        // The returned set names the actions that got no shortcut: hangup alone, as its key has no
        // modifier.
        QCOMPARE(m_service->applyShortcuts(map), QSet<AppShortcutAction> {AppShortcutAction::hangup});
        QCOMPARE(DesktopEnv::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+h")}), 0);
        // A marker sent after the released key: mute is still grabbed, so its arrival ends the
        // wait without a fixed delay.
        QCOMPARE(DesktopEnv::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+m")}), 0);
        QVERIFY(actions.wait(5000));
        QCOMPARE(actions.size(), 2);
        // Had Ctrl+Alt+H still come through, it would have arrived first and this entry would be
        // hangup.
        QCOMPARE(actions[1][0].value<PlatformAction>(), PlatformAction::toggleMute);
    }

    void portalIsPreferredWhereTheDesktopOffersIt()
    {
        // An X11 session whose desktop also offers the global-shortcuts portal: the portal binds the keys.
        const QString portalBus = QStringLiteral("org.freedesktop.portal.Desktop");
        const QString templatePath
            = testsupport::sourcePath(QStringLiteral("tests/support/dbusmock/portal_global_shortcuts.py"));
        // Returns what the mock has bound, as an object keyed by session. gdbus prints a tuple
        // such as ('{"s": []}',), so the JSON lies between the first and the last single quote:
        // here they are at 1 and 11, which gives 9 characters from position 2. Empty output gives
        // an empty object.
        const auto bound = [&portalBus] {
            const QString out = DesktopEnv::gdbusCall({QStringLiteral("-d"), portalBus, QStringLiteral("-o"),
                QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("-m"),
                QStringLiteral("org.freedesktop.DBus.Mock.BoundShortcuts")});
            const qsizetype start = out.indexOf(QLatin1Char('\''));
            return QJsonDocument::fromJson(out.mid(start + 1, out.lastIndexOf(QLatin1Char('\'')) - start - 1).toUtf8())
                .object();
        };
        {
            // Local to the block, so this environment ends before the next one claims the same bus
            // name.
            DesktopEnv portal;
            // The portal has to be on the bus before the service starts; with no portal there, the
            // service grabs the keys through X11 instead.
            QVERIFY(portal.startDbusMock({QStringLiteral("--template"), templatePath}, portalBus));
            startService();
            QTRY_COMPARE(bound().size(), 1);
            const QString session = bound().keys().at(0);
            // Each shortcut is an array of id, trigger and description, and the list runs in the
            // order answer, hangup, mute.
            const QJsonArray shortcuts = bound().value(session).toArray();
            QCOMPARE(shortcuts.size(), 3);
            QCOMPARE(shortcuts.at(1).toArray().at(1).toString(), QStringLiteral("CTRL+ALT+h"));
            // The desktop shows each in words of the application's language, not by its id.
            QCOMPARE(shortcuts.at(0).toArray().at(2).toString(), QStringLiteral("Contestar la llamada entrante"));
            QCOMPARE(shortcuts.at(1).toArray().at(2).toString(), QStringLiteral("Colgar la llamada activa"));
            QCOMPARE(shortcuts.at(2).toArray().at(2).toString(), QStringLiteral("Silenciar / reactivar el micrófono"));
            // The set holds the refused actions, so an empty one means that the portal took them
            // all.
            QCOMPARE(awaitTask(m_service->shortcutsAnswer()), std::optional(QSet<AppShortcutAction>()));
            QSignalSpy actions(m_service.get(), &PlatformService::actions);
            // Plays the desktop's part: the press names the session and the shortcut's id, and the
            // service has to turn that id back into an action.
            QVERIFY(!DesktopEnv::gdbusCall({QStringLiteral("-d"), portalBus, QStringLiteral("-o"),
                                               QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("-m"),
                                               QStringLiteral("org.freedesktop.DBus.Mock.Press"), session,
                                               shortcuts.at(1).toArray().at(0).toString()})
                         .isNull());
            QVERIFY(actions.wait(5000));
            QCOMPARE(actions[0][0].value<PlatformAction>(), PlatformAction::hangup);
            // Released by hand because m_service is a member and would outlive the portal, which
            // goes at the end of this block.
            m_service.reset();
        }
        {
            // The user cancels the portal's dialog: the refusal is logged for each action, as the system's.
            DesktopEnv portal;
            // The parameter makes the same template turn the binding down.
            QVERIFY(portal.startDbusMock({QStringLiteral("--template"), templatePath, QStringLiteral("-p"),
                                             QStringLiteral("{\"refuse\": true}")},
                portalBus));
            startService();
            // The log is polled, as the refusal may come after startService has returned.
            QTRY_VERIFY(CrashReporter::readRecent().contains(QStringLiteral("el sistema rechazó Ctrl+Alt+A para answer")));
            QVERIFY(CrashReporter::readRecent().contains(QStringLiteral("el sistema rechazó Ctrl+Alt+M para mute")));
            // The refused actions come back as the answer, here all three.
            QCOMPARE(awaitTask(m_service->shortcutsAnswer()),
                std::optional(QSet {AppShortcutAction::answer, AppShortcutAction::hangup, AppShortcutAction::mute}));
            m_service.reset();
        }
    }
};

// One executable, three roles. The child is told apart first, since it must join the session its
// parent already runs in and not set up one of its own. Next, a result of zero or more from
// runInPrivateSession is the exit code to pass on; a negative one means that the tests run in this
// process.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childMode)) {
        return childMain(argc, argv);
    }
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    // Made only now because QApplication connects to the display when it is constructed.
    QApplication app(argc, argv);
    // Declared after app and so destroyed before it: widgets must not outlive the application
    // object.
    TestPlatformLinux test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform_linux.moc"
