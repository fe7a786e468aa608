/*
 * Tests the frameless shell as a real window on a private X server with a window manager. main
 * sets up that session and the window manager before the QApplication exists, and the test case is
 * skipped when no manager could be started. Pointer drags come from the xdotool program and the
 * stacking state is read with xprop, so the window manager really takes part, while the tray,
 * hotkeys, notifications and sleep blocking are fakes. Because the manager answers in its own
 * time, the window checks poll with a long limit.
 */
#include <QTest>
#include <QStandardPaths>

#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "core/window/window_prefs_store.h"
#include "features/shell/app_shell.h"
#include "features/shell/widgets/title_bar.h"
#include "kit/desktop/fake_global_hotkeys.h"
#include "kit/desktop/fake_notifications.h"
#include "kit/desktop/fake_sleep_inhibit_backend.h"
#include "kit/desktop/fake_tray.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/platform/desktop_platform_service.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "services/update/update_service.h"
#include "shared/window_controls.h"
#include "support/container_settle.h"
#include "support/desktop_env.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"
#include "support/standin_wait.h"
#include "support/widget_snapshot.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QToolButton>

#include <functional>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

// xdotool takes x and y as two separate arguments, so (640, 80) becomes "640", "80".
QStringList at(const QPoint &point)
{
    return {QString::number(point.x()), QString::number(point.y())};
}

// Press at from, move by steps to from + by, release; the window manager takes over the pointer only after the
// application has asked it to, so each step leaves it time.
int dragPointer(const QPoint &from, const QPoint &by)
{
    // The whole drag is one xdotool command line, so no process has to start between the press and
    // the release.
    QStringList steps {"mousemove"};
    steps << at(from) << "sleep" << "0.2" << "mousedown" << "1" << "sleep" << "0.4";
    // Multiplying before dividing makes the last step land exactly on the target. For a drag by
    // (140, 90), step 2 is at (70, 45) and step 4 at (140, 90).
    for (int i = 1; i <= 4; ++i) {
        steps << "mousemove" << at(from + by * i / 4) << "sleep" << "0.15";
    }
    steps << "sleep" << "0.3" << "mouseup" << "1";
    // The application handles the press while the pointer is still down: its event loop runs meanwhile.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), steps);
    if (!xdotool.waitForStarted()) {
        return -1;
    }
    // The sleeps add up to 1.5 s (0.2 + 0.4 + 4 x 0.15 + 0.3), well inside the limit. Failing to
    // start and running too long both give -1, and otherwise the caller gets xdotool's own exit
    // code, so it compares with 0.
    if (!QTest::qWaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, 15000)) {
        return -1;
    }
    return xdotool.exitCode();
}

// Set by main only when the window manager has started; null makes initTestCase skip the tests. It
// points to a local of main that outlives the test run.
QProcess *s_windowManager = nullptr;

} // namespace

// How long the window manager may take to act on a request; generous for a busy machine.
constexpr int kWindowManagerMs = 20000;

// The borderless main window on a real X server with a window manager: the title bar moves it, the edges resize
// it, and its buttons minimise, maximise and close it (to the tray when that preference is on).

class TestTitleBarDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    // The shell is built with a pointer to this, so the shell has to go first, both in cleanup and
    // through the order of the members.
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<AppShell> m_shell;
    // Made once for the whole test case and lent to the notifier as a plain pointer.
    std::unique_ptr<kit::FakeNotifications> m_toasts;

    AppShell &showShell()
    {
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(
                std::shared_ptr<TelephonyEngine>(std::make_shared<testsupport::FakeTelephonyEngine>())),
            updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(
                UpdateService::Options {m_standIn->baseUrl().toString(), QStringLiteral("1.0.50")})),
        });
        m_shell = std::make_unique<AppShell>(m_container.get());
        m_shell->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_shell->setGeometry(100, 100, 1100, 700);
        m_shell->show();
        return *m_shell;
    }

    // Builds the real platform service over fake backends and returns it only after init has
    // finished, or null when init failed. The quit callback replaces leaving the program, so a
    // test can count the calls.
    static std::unique_ptr<DesktopPlatformService> startPlatformService(
        AppShell &shell, std::function<void()> quit = [] { })
    {
        auto *tray = new kit::FakeTray();
        PlatformServiceOptions options;
        options.tray = tray;
        options.hotkeys = new kit::FakeGlobalHotkeys();
        options.sleepBackend = std::make_unique<kit::FakeSleepInhibitBackend>(
            std::make_shared<kit::FakeSleepInhibitBackend::Counters>());
        options.quit = std::move(quit);
        std::unique_ptr<DesktopPlatformService> service = createPlatformService(&shell, std::move(options));
        // Makes the service the owner of the tray, so the two are deleted together.
        tray->setParent(service.get());
        // The service is passed as an argument and not captured, so the coroutine frame holds its
        // own copy of the pointer across suspensions.
        if (waitForTask([](DesktopPlatformService *s) -> QCoro::Task<bool> {
                co_await s->init();
                co_return true;
            }(service.get())).error) {
            return nullptr;
        }
        return service;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the tests of the whole class, so none of them has to ask
        // for the window manager again.
        if (!s_windowManager) {
            QSKIP("openbox is not installed: moving and resizing need a window manager");
        }
        m_toasts = std::make_unique<kit::FakeNotifications>();
    }

    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    }

    void cleanup()
    {
        m_shell.reset();
        // While the stand-in still answers: a request it drops would be retried after the test.
        testsupport::disposeAndSettle(m_container);
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void draggingTheTitleBarMovesTheWindow()
    {
        AppShell &shell = showShell();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QWidget *drag = shell.titleBar()->dragArea();
        // xdotool works in screen coordinates, so the middle of the drag area is mapped to global
        // ones.
        const QPoint start = drag->mapToGlobal(QPoint(drag->width() / 2, drag->height() / 2));
        const QPoint before = shell.frameGeometry().topLeft();
        QCOMPARE(dragPointer(start, QPoint(140, 90)), 0);
        // The full drag counts 140 + 90 = 230 and more than 150 is enough. A move that starts one
        // step late loses about 58 and still passes with about 172.
        QTRY_VERIFY_WITH_TIMEOUT(
            (shell.frameGeometry().topLeft() - before).manhattanLength() > 150, kWindowManagerMs);
        QVERIFY(!tervanis::test::snapshot(&shell, QStringLiteral("chrome/desktop-after-drag")).isEmpty());
    }

    void draggingTheCornerResizesTheWindow()
    {
        AppShell &shell = showShell();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        const QSize before = shell.size();
        // Two pixels inside the bottom right corner, so the press lands on the window's own edge
        // and not beside it.
        const QPoint corner = shell.mapToGlobal(QPoint(shell.width() - 2, shell.height() - 2));
        QCOMPARE(dragPointer(corner, QPoint(-200, -100)), 0);
        // The drag asks for 200 x 100 less and half of that is enough: from 1100 x 700 the window
        // has to end below 1000 x 650.
        QTRY_VERIFY_WITH_TIMEOUT(shell.width() < before.width() - 100 && shell.height() < before.height() - 50,
            kWindowManagerMs);
    }

    void windowButtons()
    {
        AppShell &shell = showShell();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        WindowControls *controls = shell.titleBar()->windowControls();

        controls->maximizeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell.isMaximized(), kWindowManagerMs);
        // The maximised state can be reported before the new geometry arrives, so the size gets a
        // wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(
            shell.frameGeometry().size(), shell.screen()->availableGeometry().size(), kWindowManagerMs);
        controls->maximizeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.isMaximized(), kWindowManagerMs);

        controls->minimizeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell.isMinimized(), kWindowManagerMs);
        shell.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.isMinimized(), kWindowManagerMs);
    }

    void closeGoesToTheTrayWhenThatIsChosen_data()
    {
        QTest::addColumn<bool>("toTray");
        QTest::newRow("to the tray") << true;
        QTest::newRow("quits") << false;
    }
    void closeGoesToTheTrayWhenThatIsChosen()
    {
        QFETCH(bool, toTray);
        // The preference is saved before the shell and the service exist, so it is already in
        // place whenever they read it.
        QVERIFY(!waitForTask([](bool on) -> QCoro::Task<bool> {
            co_await WindowPrefsStore().saveCloseToTray(on);
            co_return true;
        }(toTray)).error);
        AppShell &shell = showShell();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        // The notifier is a single shared instance and is tied here to this test's window, which
        // cleanup deletes. That is why it is reset at the end of the test.
        QVERIFY(waitForTask([](QWidget *window, kit::Notifications *backend) -> QCoro::Task<bool> {
            co_await DesktopNotifier::instance().init(window, backend);
            co_return true;
        }(&shell, m_toasts.get())).value);

        // Declared before the service, whose callback holds a reference to it: if a check fails
        // and the function returns early, the service is still destroyed first.
        int quits = 0;
        std::unique_ptr<DesktopPlatformService> service = startPlatformService(shell, [&quits] { ++quits; });
        QVERIFY(service);

        shell.titleBar()->windowControls()->closeButton()->click();
        if (toTray) {
            QTRY_VERIFY(!shell.isVisible());
            QCOMPARE(quits, 0);
        } else {
            QTRY_COMPARE(quits, 1);
        }
        // The service was created over the shell, so it has to go before cleanup deletes the
        // shell.
        service.reset();
        DesktopNotifier::instance().reset();
    }

    // A ringing call brings the window forward, on top for a moment: the agent must be able to type into it at
    // once and afterwards, without clicking it first.
    void bringingTheWindowForwardKeepsTheKeyboard_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("window already in front") << false;
        QTest::newRow("window minimized") << true;
    }
    void bringingTheWindowForwardKeepsTheKeyboard()
    {
        QFETCH(bool, minimized);
        AppShell &shell = showShell();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.activateWindow();
        // The window must have the keyboard at the start; otherwise the test could not tell
        // keeping it from never having had it.
        QTRY_VERIFY_WITH_TIMEOUT(shell.isActiveWindow(), kWindowManagerMs);
        if (minimized) {
            shell.showMinimized();
            // Waits for the window to lose the keyboard as well, so that being active later can
            // only come from bringToFront.
            QTRY_VERIFY_WITH_TIMEOUT(shell.isMinimized() && !shell.isActiveWindow(), kWindowManagerMs);
        }
        std::unique_ptr<DesktopPlatformService> service = startPlatformService(shell);
        QVERIFY(service);

        bool wasAbove = false;
        // Asks the X server for the window's state property instead of asking Qt, so the answer is
        // what the window manager has applied. The window counts as on top while
        // _NET_WM_STATE_ABOVE is listed there.
        const auto above = [&shell] {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(shell.winId()), QStringLiteral("_NET_WM_STATE")});
            xprop.waitForFinished(5000);
            return xprop.readAllStandardOutput().contains("_NET_WM_STATE_ABOVE");
        };
        // Kept in a variable and not waited for, so the loop below can watch the window while the
        // call is still running.
        auto task = service->bringToFront();
        // While it is on top, and for a while after it no longer is, the window keeps the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(shell.isActiveWindow() && !shell.isMinimized(), kWindowManagerMs);
        QElapsedTimer since;
        since.start();
        // Watches through the whole time on top and 1.5 s beyond it, because the keyboard could
        // also be lost when the window goes back to its normal level.
        while (since.elapsed() < DesktopPlatformService::onTopMs + 1500) {
            // Remembers that the window was on top at least once. After the first hit the || no
            // longer calls above(), so xprop is not started again and the samples come closer
            // together.
            wasAbove = wasAbove || above();
            QVERIFY2(shell.isActiveWindow(),
                qPrintable(QStringLiteral("the window lost the keyboard after %1 ms").arg(since.elapsed())));
            QTest::qWait(25);
        }
        // Both halves matter: the window was on top at some moment, and it is not left there.
        QVERIFY(wasAbove);
        QVERIFY(!above());
        QVERIFY(shell.isVisible());
        service.reset();
    }
};

int main(int argc, char **argv)
{
    // A result of 0 or more is the final exit code and ends this process here; a negative one
    // means that the tests are to run in this process.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    // Started before the QApplication, so a manager is already there when the first window
    // appears. If it does not start, the pointer stays null and the run goes on to a skip instead
    // of a failure.
    QProcess windowManager;
    if (desktoptest::startWindowManager(windowManager)) {
        s_windowManager = &windowManager;
    }
    // rc is declared outside the block so that the block can end first: the application and its
    // windows are gone before the window manager is stopped.
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestTitleBarDesktop test;
        rc = QTest::qExec(&test, argc, argv);
    }
    windowManager.terminate();
    // Waits at most 3 s, so a manager that does not react cannot hold up the exit for long.
    windowManager.waitForFinished(3000);
    return rc;
}

#include "tst_title_bar_desktop.moc"
