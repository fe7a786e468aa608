#include <QApplication>
#include <QTest>

#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_modal.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/wrap_up_dialog.h"
#include "features/shell/app_shell.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/call_controller.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/desktop_env.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace tervanis;
using desktoptest::DesktopEnv;
using tervanis::testsupport::completes;
using tervanis::testsupport::DemoClient;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::waitForTask;

namespace {

const QString kNote = QStringLiteral("Pide factura");

bool s_windowManager = false;

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The colour the X server shows at a point of the screen.
QColor shownAt(const QPoint &point)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

// The agent's window on the X server (Xvfb with a window manager) against the demo stack: a call that rings while the
// wrap-up of the call before is open is answered or rejected through the window, by pointer and by keyboard, as
// xdotool drives them; the note typed in the wrap-up stays there throughout.
class TestDemoRingingOverWrapUp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    audiotest::PulseTestDaemon m_pulse;
    QProcess m_stack;
    QString m_stackOutput;
    quint16 m_port = 0;
    quint16 m_sipPorts = 0;
    QProcessEnvironment m_environment;
    std::unique_ptr<DemoClient> m_client;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<MainWindow> m_window;
    QPointer<WrapUpDialog> m_noted; // the wrap-up the agent is writing in
    QString m_typed; // what the agent has typed into it

    kit::ProviderContainer &container() { return m_client->container(); }
    std::optional<ActiveCall> currentCall() { return container().read(callControllerProvider); }
    IncomingCallOverlay *overlay() const
    {
        AppShell *shell = m_window->findChild<AppShell *>();
        return shell ? shell->incomingOverlay() : nullptr;
    }

    QString stackOutput()
    {
        m_stackOutput += QString::fromUtf8(m_stack.readAll());
        return m_stackOutput;
    }

    // demo-call.sh rings the agent from the tone party; empty once the window's phone rings, else what went wrong.
    QString demoCall()
    {
        QProcess call;
        call.setProcessEnvironment(m_environment);
        call.setProcessChannelMode(QProcess::MergedChannels);
        call.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), "2001"});
        const bool rings = QTest::qWaitFor(
            [this] {
                return currentCall() && currentCall()->state == CallState::incoming && overlay()
                    && overlay()->isVisible();
            },
            20000);
        const bool ended = call.state() == QProcess::NotRunning || call.waitForFinished(20000);
        const QString said = QString::fromUtf8(call.readAll()).trimmed();
        if (!ended || call.exitCode() != 0 || !rings) {
            return QStringLiteral("demo-call: %1 (exit %2, ringing: %3)\n%4")
                .arg(said)
                .arg(call.exitCode())
                .arg(rings)
                .arg(stackOutput().right(3000));
        }
        return {};
    }

    static bool clickAt(const QPoint &point)
    {
        return DesktopEnv::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
            QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    static bool keys(const QStringList &names)
    {
        return DesktopEnv::xdotool(
            QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
    }
    static bool type(const QString &text)
    {
        return DesktopEnv::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }

    // The wrap-up of the extra call on top of the noted one goes with Escape; the noted one has the keyboard again.
    bool dismissTheNewerWrapUp()
    {
        if (!QTest::qWaitFor([this] { return CallModal::openIn(m_window.get()).size() == 2; }, 10000)) {
            return false;
        }
        return keys({QStringLiteral("Escape")})
            && QTest::qWaitFor([this] { return CallModal::openIn(m_window.get()).size() == 1; }, 10000)
            && QTest::qWaitFor([this] { return QApplication::focusWidget() == m_noted->noteField(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        QStringList missing = DemoSipStack::missingPrograms();
        for (const QString &program : {QStringLiteral("xdotool"), QStringLiteral("pulseaudio")}) {
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                missing.append(program);
            }
        }
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        }
        if (!s_windowManager) {
            qWarning("openbox is not installed: the window runs without a window manager");
        }
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=desk"),
                     QStringLiteral("set-default-sink desk")}),
            qPrintable(m_pulse.errorString()));
        const QString tlsDir = testsupport::PlatformStandIn::defaultTlsDirectory();
        qputenv("PJW_CA_FILE", (tlsDir + QStringLiteral("/ca.pem")).toUtf8());
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:1000"));
        qputenv("PJW_AUDIO_SINK", "file:" + m_home.filePath(QStringLiteral("heard.raw")).toUtf8());

        m_port = test::findFreePorts(1);
        m_sipPorts = test::findFreePorts(4);
        QVERIFY(m_port != 0 && m_sipPorts != 0);
        m_environment = testsupport::demoStackEnvironment(m_sipPorts, m_home.filePath(QStringLiteral("demo-sip")));
        QVERIFY2(testsupport::startDemoStack(m_stack, m_environment, m_port, tlsDir, m_stackOutput),
            qPrintable(stackOutput()));

        m_client = std::make_unique<DemoClient>(m_port, tlsDir);
        m_scope = std::make_unique<kit::ProviderScope>(container());
        m_window = std::make_unique<MainWindow>();
        m_window->setRootView(new TervanisApp);
        m_window->setGeometry(40, 30, 1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(container().read(authControllerProvider).is<Unauthenticated>());
        QVERIFY(m_client->signIn());
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const auto state = container().read(registrationStatusProvider);
                return state.hasValue() && state.value() == RegistrationState::registered;
            }(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(overlay() && m_window->findChild<AppShell *>()->isVisible(), 20000);
    }

    void ringingOverTheWrapUp_data()
    {
        QTest::addColumn<QStringList>("pressed"); // xdotool keys; none for a click
        QTest::addColumn<bool>("accept");
        QTest::newRow("Rechazar clicked") << QStringList {} << false;
        QTest::newRow("Aceptar clicked") << QStringList {} << true;
        QTest::newRow("Rechazar by keyboard") << QStringList {"Tab", "space"} << false;
        QTest::newRow("Aceptar by keyboard") << QStringList {"Tab", "Tab", "Return"} << true;
    }
    void ringingOverTheWrapUp()
    {
        QFETCH(QStringList, pressed);
        QFETCH(bool, accept);
        if (!m_noted) {
            // The call before: rejected from its box, its wrap-up opens and the agent starts the note.
            if (const QString failed = demoCall(); !failed.isEmpty()) {
                QFAIL(qPrintable(failed));
            }
            QVERIFY(clickAt(centreOf(overlay()->rejectButton())));
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT((m_noted = WrapUpDialog::openIn(m_window.get())) && m_noted->isVisible(), 10000);
            QVERIFY(clickAt(centreOf(m_noted->noteField())));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_noted->noteField()));
            QVERIFY(type(kNote));
            m_typed = kNote;
            QTRY_COMPARE(m_noted->noteField()->toPlainText(), m_typed);
        }
        QCOMPARE(CallModal::openIn(m_window.get()).size(), 1);

        if (const QString failed = demoCall(); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        // The box is on top: the screen shows its buttons, and what is under the pointer there is the button.
        IncomingCallOverlay *box = overlay();
        for (QPushButton *button : {box->acceptButton(), box->rejectButton()}) {
            QWidget *there = QApplication::widgetAt(centreOf(button));
            QVERIFY2(there == button,
                qPrintable(QStringLiteral("%1 is under %2")
                               .arg(button->text(),
                                   there ? QString::fromLatin1(there->metaObject()->className()) : QString())));
            const QPoint edge = button->mapToGlobal(QPoint(12, button->height() / 2));
            const QColor colour = button == box->acceptButton() ? callColors().available : callColors().busy;
            QTRY_VERIFY2(near(shownAt(edge), colour),
                qPrintable(
                    QStringLiteral("%1 shows %2, not %3").arg(button->text(), shownAt(edge).name(), colour.name())));
        }
        QVERIFY(!m_noted->isVisible());
        QTRY_VERIFY(container().read(ringtoneServiceProvider)->isRinging());

        if (pressed.isEmpty()) {
            QVERIFY(clickAt(centreOf(accept ? box->acceptButton() : box->rejectButton())));
        } else {
            QVERIFY(keys(pressed));
        }
        if (accept) {
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 15000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 15000);
        }
        QTRY_VERIFY(!container().read(ringtoneServiceProvider)->isRinging());
        QTRY_VERIFY(!box->isVisible());

        // The wrap-up is back with its note and the keyboard: the agent types on.
        if (accept) {
            QTRY_VERIFY(m_noted->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_noted->noteField()));
            QCOMPARE(m_noted->noteField()->toPlainText(), m_typed);
            QVERIFY(!waitForTask(completes(container().notifier(callControllerProvider).hangup())).error);
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall(), 10000);
        }
        // The call just ended has a wrap-up of its own, over the noted one.
        QVERIFY(dismissTheNewerWrapUp());
        QVERIFY(m_noted->isVisible());
        QVERIFY(type(QStringLiteral(".")));
        m_typed += QLatin1Char('.');
        QTRY_COMPARE(m_noted->noteField()->toPlainText(), m_typed);
    }

    void cleanupTestCase()
    {
        if (m_client) {
            if (currentCall()) {
                (void)waitForTask(completes(container().notifier(callControllerProvider).hangupAll()));
            }
            (void)waitForTask(completes(container().notifier(authControllerProvider).logout()));
            m_window.reset();
            m_scope.reset();
            m_client.reset();
            QTest::qWait(0);
        }
        if (m_stack.state() != QProcess::NotRunning) {
            m_stack.terminate();
            QVERIFY(m_stack.waitForFinished(30000));
        }
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    // The window manager runs before the application connects, so the application sees what it supports.
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    QProcess windowManager;
    if (!openbox.isEmpty()) {
        tervanis::testsupport::endWithThisProcess(windowManager);
        windowManager.start(openbox, {QStringLiteral("--sm-disable")});
        if (windowManager.waitForStarted()) {
            for (int i = 0; i < 300 && !s_windowManager; ++i) {
                s_windowManager = QProcess::execute(QStringLiteral("sh"),
                                      {QStringLiteral("-c"),
                                          QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")})
                    == 0;
                if (!s_windowManager) {
                    windowManager.waitForFinished(100);
                }
            }
        }
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestDemoRingingOverWrapUp test;
        rc = QTest::qExec(&test, argc, argv);
    }
    windowManager.terminate();
    windowManager.waitForFinished(3000);
    return rc;
}

#include "tst_demo_ringing_over_wrap_up.moc"
