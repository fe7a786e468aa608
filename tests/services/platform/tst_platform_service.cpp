/*
 * Runs the desktop platform service against in-memory fakes for the tray, global hotkeys,
 * notifications, sleep inhibition and secure storage. init() prepares a new store, window and
 * notifier for each test; the test then calls start(), or create() followed by init(), so that it
 * can seed the store or change a fake before the service looks at it. Input goes in through the
 * fakes, the window or the service itself. Results are read from the fakes, the window state, the
 * quit counter and signal spies. Much of the work finishes on a later turn of the event loop,
 * hence the many QTRY checks.
 */
#include "core/storage/app_secure_store.h"
#include "kit/desktop/fake_global_hotkeys.h"
#include "kit/desktop/fake_notifications.h"
#include "kit/desktop/fake_sleep_inhibit_backend.h"
#include "kit/desktop/fake_tray.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/observability/crash_reporter.h"
#include "services/platform/desktop_platform_service.h"
#include "support/standin_wait.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QWidget>

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// Gives a task without a result a value to return, so that it fits the result-based waitForTask.
// An exception from the awaited task passes through co_await, so true is returned after a clean
// finish and at no other time.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// waitForTask for a task without a result.
tervanis::testsupport::TaskOutcome<bool> waitDone(QCoro::Task<> task)
{
    return tervanis::testsupport::waitForTask(finished(std::move(task)));
}

} // namespace
using kit::HotkeyModifier;

namespace {

// The modifiers of the default shortcuts. press() and markTaken() need the same combination, not
// just the same key, to hit a default binding.
const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;

} // namespace

class TestPlatformService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Also installed as the application's store, so a test can seed settings through this handle
    // and read back what the service wrote.
    std::shared_ptr<kit::MemorySecureStore> m_store;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<kit::FakeNotifications> m_toasts;
    // This and m_hotkeys are owned by m_service once create() has set their parent, so neither
    // pointer may be used after the service is reset.
    kit::FakeTray *m_tray = nullptr;
    kit::FakeGlobalHotkeys *m_hotkeys = nullptr;
    // Shared with the sleep backend. The backend itself moves into the service, and this handle is
    // how a test still sees its locks.
    std::shared_ptr<kit::FakeSleepInhibitBackend::Counters> m_sleep;
    std::unique_ptr<DesktopPlatformService> m_service;
    // Counts calls of the quit option, which stands in for ending the application, so the test
    // process lives on and can check the outcome.
    int m_quits = 0;

    // Builds the service without running its init(), for tests that must change a fake in between.
    // Other tests go through start().
    void create(QStringList startArguments = {})
    {
        m_tray = new kit::FakeTray();
        m_hotkeys = new kit::FakeGlobalHotkeys();
        m_sleep = std::make_shared<kit::FakeSleepInhibitBackend::Counters>();
        PlatformServiceOptions options;
        options.tray = m_tray;
        options.hotkeys = m_hotkeys;
        options.sleepBackend = std::make_unique<kit::FakeSleepInhibitBackend>(m_sleep);
        options.startArguments = std::move(startArguments);
        options.quit = [this] { ++m_quits; };
        m_service = createPlatformService(m_window.get(), std::move(options));
        // The fakes can be handed over only now, as there was no service to own them before.
        // ~QObject deletes children after the derived destructors have run, so the service can
        // still reach both fakes while it shuts down.
        m_tray->setParent(m_service.get());
        m_hotkeys->setParent(m_service.get());
    }

    // Builds the service and waits for its init() to finish without an error. Store entries that
    // init() is meant to read, such as startMinimized, must be set before this call.
    void start(QStringList startArguments = {})
    {
        create(std::move(startArguments));
        const auto outcome = waitDone(m_service->init());
        QVERIFY(outcome.finished && !outcome.error);
    }

    // Runs the pending events once after the close, so that work queued by it gets going. That
    // need not finish it, so callers still wait with QTRY for the window to hide or the
    // application to quit.
    void closeWindow()
    {
        m_window->close();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Both variables are redirected, for Windows and for XDG desktops, so that files placed
        // below them land in the temporary directory rather than in the user's own settings.
        qputenv("APPDATA", m_home.filePath("appdata").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
    }

    // The store is new for each test, so a mark such as trayHintShown cannot leak from one test
    // into the next.
    void init()
    {
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
        m_window = std::make_unique<QWidget>();
        m_toasts = std::make_unique<kit::FakeNotifications>();
        // The notifier is a single shared instance, so it has to be pointed at this test's window
        // and fake again each time.
        waitDone(DesktopNotifier::instance().init(m_window.get(), m_toasts.get()));
        m_quits = 0;
    }

    // The order matters: the service was built on the window and the notifier was given it, so
    // both are dealt with before the window is destroyed. m_toasts stays until the next init()
    // replaces it.
    void cleanup()
    {
        m_service.reset();
        DesktopNotifier::instance().reset();
        m_window.reset();
    }

    void initShowsTheWindowWithTrayAndHotkeys()
    {
        start();
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QCOMPARE(m_tray->toolTip(), QStringLiteral("Tervanis · Disponible"));
        QVERIFY(m_tray->isVisible());
        QVERIFY(!m_tray->icon().isNull());
        // The menu is flattened to "key=label" texts, with "-" for a separator, so one comparison
        // covers keys, labels and order together.
        QStringList menu;
        for (const auto &entry : m_tray->menu()) {
            menu << (entry.isSeparator() ? QStringLiteral("-") : entry.key + QLatin1Char('=') + entry.label);
        }
        QCOMPARE(menu,
            (QStringList {
                "show=Mostrar Tervanis", "-", "mute=Silenciar micrófono", "hangup=Colgar llamada", "-", "quit=Salir"}));
        QCOMPARE(m_hotkeys->registered().size(), 3);
        QCOMPARE(encodeShortcuts(m_service->currentShortcuts()), encodeShortcuts(defaultShortcuts()));
    }

    void startMinimised()
    {
        m_store->setEntry("tervanis.window.startMinimized", "true");
        start();
        QVERIFY(m_window->isVisible()); // shown first, then minimised
        QTRY_VERIFY(m_window->isMinimized());
    }

    void trayMenuActions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("action"); // -1: none
        QTest::newRow("mute") << "mute" << int(PlatformAction::toggleMute);
        QTest::newRow("hangup") << "hangup" << int(PlatformAction::hangup);
        QTest::newRow("show") << "show" << -1;
    }
    // The window is hidden first, so its visibility afterwards tells the entries apart: "show"
    // brings it back and sends no action, while "mute" and "hangup" send one action and leave it
    // hidden.
    void trayMenuActions()
    {
        QFETCH(QString, key);
        QFETCH(int, action);
        start();
        m_window->hide();
        QSignalSpy actions(m_service.get(), &PlatformService::actions);
        QVERIFY(m_tray->trigger(key));
        QCOMPARE(actions.size(), 0); // delivered asynchronously
        if (action >= 0) {
            QVERIFY(actions.wait(15000));
            QCOMPARE(actions.size(), 1);
            QCOMPARE(actions[0][0].value<PlatformAction>(), PlatformAction(action));
            QVERIFY(!m_window->isVisible());
        } else {
            QVERIFY(m_window->isVisible());
            // Leaves time for an unwanted action to arrive; checking at once would prove nothing,
            // since actions are delivered later.
            QTest::qWait(50);
            QCOMPARE(actions.size(), 0);
        }
    }

    void trayQuitEndsTheApplication()
    {
        start();
        QVERIFY(m_tray->trigger(QStringLiteral("quit")));
        QTRY_COMPARE(m_quits, 1);
        QVERIFY(!m_window->isVisible());
    }

    void trayLeftClickBringsTheWindowUp()
    {
        start();
        m_window->showMinimized();
        // The right click goes first as the counter-check: it must leave the window minimised, so
        // the restore below can only come from the left click.
        m_tray->activate(kit::TrayActivation::rightClick);
        QVERIFY(m_window->isMinimized());
        m_tray->activate(kit::TrayActivation::leftClick);
        QVERIFY(!m_window->isMinimized());
        // On the native window: changing the widget's flags would recreate (and unmap) it.
        QVERIFY(m_window->windowHandle());
        QVERIFY(m_window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QTRY_VERIFY(!(m_window->windowHandle()->flags() & Qt::WindowStaysOnTopHint)); // after 400 ms
        QVERIFY(m_window->isVisible());
    }

    void aRaiseEndsWithTheService()
    {
        // The service going (at exit) ends the raise's wait at once: nothing is left waiting on it, and the window
        // is let go rather than kept above every other.
        start();
        QCoro::Task<> raise = m_service->bringToFront();
        QVERIFY(m_window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!raise.isReady());
        // No turn of the event loop lies between this reset and the checks, so destroying the
        // service must itself complete the task and clear the flag.
        m_service.reset();
        QVERIFY(raise.isReady());
        QVERIFY(!(m_window->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        QVERIFY(m_window->isVisible());
    }

    void closeToTrayShowsTheHintOnce()
    {
        start();
        closeWindow();
        QTRY_VERIFY(!m_window->isVisible());
        QTRY_COMPARE(m_toasts->history().size(), 1);
        QCOMPARE(m_toasts->history()[0].title, QStringLiteral("Tervanis sigue activo"));
        // The mark has to be in the store before the second close, because it is what keeps the
        // hint from showing again.
        QTRY_COMPARE(m_store->entries().value("tervanis.window.trayHintShown"), QStringLiteral("true"));
        QCOMPARE(m_quits, 0);

        m_window->show();
        closeWindow();
        QTRY_VERIFY(!m_window->isVisible());
        QTest::qWait(50);
        QCOMPARE(m_toasts->history().size(), 1);
        QCOMPARE(m_quits, 0);
    }

    void unrecordedHintShowsAgain()
    {
        start();
        // Set after start(), so init() still read a working store. From here on the hint mark can
        // be neither read nor written, so two closes give two hints.
        m_store->setFailure(kit::SecureStoreFailure::Kind::accessDenied); // unreadable: close to tray counts as on
        closeWindow();
        QTRY_COMPARE(m_toasts->history().size(), 1);
        m_window->show();
        closeWindow();
        QTRY_COMPARE(m_toasts->history().size(), 2);
        QCOMPARE(m_quits, 0);
    }

    void closeEndsTheApplication_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        // Text rather than bool, because the setting is stored as the words "true" and "false".
        QTest::addColumn<QString>("closeToTray");
        QTest::newRow("close to tray off") << true << "false";
        QTest::newRow("no tray host: the window would be unreachable") << false << "true";
    }
    void closeEndsTheApplication()
    {
        QFETCH(bool, trayAvailable);
        QFETCH(QString, closeToTray);
        m_store->setEntry("tervanis.window.closeToTray", closeToTray);
        start();
        // Changed after init(), so the availability has to be looked at when the window closes; a
        // value remembered from the start would be wrong in the second row.
        m_tray->setAvailable(trayAvailable);
        closeWindow();
        QTRY_COMPARE(m_quits, 1);
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_toasts->history().isEmpty());
    }

    void presenceTooltip_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("available") << "available"
                                   << "Tervanis · Disponible";
        QTest::newRow("busy") << "busy"
                              << "Tervanis · En llamada";
        QTest::newRow("paused") << "paused"
                                << "Tervanis · En pausa";
        QTest::newRow("offline") << "offline"
                                 << "Tervanis · Desconectado";
        // A status without a label of its own appears as it is: "wrap_up" gives "Tervanis ·
        // wrap_up".
        QTest::newRow("other codes unchanged") << "wrap_up"
                                               << "Tervanis · wrap_up";
    }
    void presenceTooltip()
    {
        QFETCH(QString, status);
        QFETCH(QString, tooltip);
        start();
        // The tooltip after init() is already the one for "available". Going through "busy" first
        // makes that row prove a real change.
        m_service->setPresence(QStringLiteral("busy"));
        m_service->setPresence(status);
        QCOMPARE(m_tray->toolTip(), tooltip);
        QCOMPARE(m_service->presence(), status);
    }

    void linksAtStartBringTheWindowUpButDialNothing()
    {
        m_store->setEntry("tervanis.window.startMinimized", "true"); // minimised in step 6, the link comes after
        // The list has the shape of a command line: the program name, then the link. With
        // startMinimized set, a window that is not minimised here shows that the link was handled
        // after the minimising.
        start({QStringLiteral("tervanis"), QStringLiteral("tel:600100200")});
        QVERIFY(!m_window->isMinimized());
        QSignalSpy dial(m_service.get(), &PlatformService::dialRequests);
        // Gives a late dial request the chance to show up before the count is checked.
        QTest::qWait(50);
        QCOMPARE(dial.size(), 0); // nobody listened when it was put on the stream
        // The window's moment on top ends: nothing of it is left waiting when the test goes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), 15000);
    }

    void laterLinksAreDialled()
    {
        start();
        QSignalSpy dial(m_service.get(), &PlatformService::dialRequests);
        m_window->showMinimized();
        // The escapes are decoded before dialling: "600%20100%20200" arrives as "600 100 200".
        m_service->handleUri(QStringLiteral("tel:600%20100%20200"));
        QVERIFY(dial.wait(15000));
        QCOMPARE(dial[0][0].toString(), QStringLiteral("600 100 200"));
        QVERIFY(!m_window->isMinimized());

        m_window->showMinimized();
        // This number is blank once decoded and the next link has another scheme. Both must be
        // ignored, so the count stays at 1.
        m_service->handleUri(QStringLiteral("tel:%20"));
        m_service->handleUri(QStringLiteral("mailto:x"));
        QTest::qWait(20);
        QCOMPARE(dial.size(), 1);
        QVERIFY(m_window->isMinimized()); // an ignored link does not bring the window up
        // The first link's moment on top ends: nothing of it is left waiting when the test goes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), 15000);
    }

    void hotkeyPressesBecomeActions()
    {
        start();
        QSignalSpy actions(m_service.get(), &PlatformService::actions);
        // The three presses follow the default bindings for answer, hangup and mute, and the
        // actions must arrive in the order of the presses.
        QVERIFY(m_hotkeys->press(0x70004, ctrlAlt));
        QVERIFY(m_hotkeys->press(0x7000B, ctrlAlt));
        QVERIFY(m_hotkeys->press(0x70010, ctrlAlt));
        QTRY_COMPARE(actions.size(), 3);
        QCOMPARE(actions[0][0].value<PlatformAction>(), PlatformAction::answer);
        QCOMPARE(actions[1][0].value<PlatformAction>(), PlatformAction::hangup);
        QCOMPARE(actions[2][0].value<PlatformAction>(), PlatformAction::toggleMute);
    }

    void refusedHotkeysAreReportedAndLogged()
    {
        // The log is shared by the whole process, so it is emptied before the service starts;
        // otherwise lines from earlier tests could satisfy or break the checks below.
        CrashReporter::resetForTests();
        CrashReporter::clear();
        start();
        // The service already holds this combination from start(). Applying a map registers
        // everything anew, and that is when the taken key is refused.
        m_hotkeys->markTaken(0x70004, ctrlAlt);
        auto map = defaultShortcuts();
        // A binding without modifiers, which is refused too. Of the three shortcuts answer and
        // mute fail, which leaves one registration, hangup.
        map.insert(AppShortcutAction::mute, ShortcutBinding(0x70010, {}, QStringLiteral("M")));
        const auto refused = m_service->applyShortcuts(map);
        QCOMPARE(refused, (QSet<AppShortcutAction> {AppShortcutAction::answer, AppShortcutAction::mute}));
        QCOMPARE(m_hotkeys->registered().size(), 1); // the old registrations are gone, hangup still made it
        QVERIFY(!m_hotkeys->press(0x70004, ctrlAlt));
        QVERIFY(m_hotkeys->press(0x7000B, ctrlAlt));
        const auto log = CrashReporter::readRecent();
        QVERIFY2(
            log.contains(QStringLiteral("(Hotkeys) el sistema rechazó Ctrl+Alt+A para answer: ")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("para hangup")));
    }

    void noHotkeySupportRefusesEverything()
    {
        // create() rather than start(), because hotkey support must be switched off before init()
        // registers the defaults. The missing support must not make init() fail.
        create();
        m_hotkeys->setSupported(false);
        QVERIFY(!waitDone(m_service->init()).error);
        const auto refused = m_service->applyShortcuts(defaultShortcuts());
        QCOMPARE(refused.size(), 3);
    }

    void preventSleepTakesAndReleasesOneLock()
    {
        start();
        m_service->setPreventSleep(true);
        // Asking twice must not take a second lock: the backend's count stays at 1, so the single
        // release below is enough to free it.
        m_service->setPreventSleep(true);
        QTRY_VERIFY(m_sleep->held);
        QCOMPARE(m_sleep->inhibits, 1);
        m_service->setPreventSleep(false);
        QTRY_VERIFY(!m_sleep->held);
        m_service->setPreventSleep(false);
        QCOMPARE(m_sleep->inhibits, 1);
    }

    void providerMustBeOverridden()
    {
        kit::ProviderContainer container;
        try {
            container.read(platformServiceProvider);
            QFAIL("read without an override");
        } catch (const std::exception &error) {
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("override en main()")));
        }
        start();
        // The container gets a plain pointer and the fixture keeps the ownership. As a local, the
        // container is gone before cleanup() destroys the service.
        kit::ProviderContainer overridden({platformServiceProvider.overrideWithValue(m_service.get())});
        QCOMPARE(overridden.read(platformServiceProvider), m_service.get());
    }
};

// Widgets need a QApplication, which this macro creates when QtWidgets is in use. The .moc include
// after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPlatformService)
#include "tst_platform_service.moc"
