#include <QTest>

#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"
#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/dtmf_pad.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/wrap_up_dialog.h"
#include "features/shell/app_shell.h"
#include "kit/desktop/fake_notifications.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/sip_testbed.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// Does nothing and completes at once, so the shell can run without changing the desktop's
// shortcuts, autostart or sleep settings.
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

// Turns a task into a flag that QTRY_VERIFY can poll while the event loop runs. Exceptions are
// swallowed, so the flag says that the task ended, not that it succeeded; a caller that needs
// success must check the result itself, as the registration step does with registrationState().
QCoro::Task<> settle(QCoro::Task<> task, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) { }
    *done = true;
}

} // namespace

// A whole inbound call taken from the window: the native engine registered at kamailio, baresip calling in.
class TestCallScreensNativeCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<SipTestbed> m_bed;
    std::unique_ptr<BaresipPeer> m_bob;
    std::unique_ptr<testsupport::PlatformStandIn> m_standIn;
    std::shared_ptr<PjsipTelephonyEngine> m_engine;
    // The container is given this as a raw pointer, so it has to outlive the container; being
    // declared earlier, it is also destroyed later.
    std::unique_ptr<QuietPlatform> m_platform;
    std::unique_ptr<kit::FakeNotifications> m_toasts;
    std::unique_ptr<QWidget> m_unfocused;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<AppShell> m_shell;

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
        // Secrets stay in memory, so a run leaves the machine's own store alone.
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
        m_toasts = std::make_unique<kit::FakeNotifications>();
        m_unfocused = std::make_unique<QWidget>();
        bool ready = false;
        settle(DesktopNotifier::instance().init(m_unfocused.get(), m_toasts.get()), &ready);
        QTRY_VERIFY(ready);
    }

    void cleanup()
    {
        // The shell was built on a raw pointer to the container, so it goes first.
        m_shell.reset();
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        // Disposal is asynchronous: the engine is kept until its task has ended, with the event
        // loop running meanwhile.
        if (m_engine) {
            bool done = false;
            settle(m_engine->dispose(), &done);
            QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        }
        // Has to come before the resets below, which take bob and his log away.
        if (QTest::currentTestFailed() && m_bob) {
            qWarning().noquote() << "far end log:\n" << m_bob->log().right(4000);
        }
        m_engine.reset();
        m_bob.reset();
        m_bed.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void cleanupTestCase() { DesktopNotifier::instance().reset(); }

    void inboundCallFromOverlayToWrapUp()
    {
        m_standIn = std::make_unique<testsupport::PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        testsupport::PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);

        m_bed = std::make_unique<SipTestbed>();
        QString error;
        QVERIFY2(m_bed->startRegistrar(&error), qPrintable(error));
        // The variables are in place before the engine is constructed, so it finds them however
        // early it reads them. The sink lies in the testbed's own directory.
        qputenv("PJW_CA_FILE", m_bed->caFile().toUtf8());
        qputenv("PJW_AUDIO_SOURCE", "tone:440");
        qputenv("PJW_AUDIO_SINK", "file:" + (m_bed->path() + QStringLiteral("/heard.raw")).toUtf8());
        m_engine = std::make_shared<PjsipTelephonyEngine>();
        QVERIFY(m_engine->isReady());
        // Bob plays 1000 Hz against our 440 Hz, which keeps the two voices apart. He would answer
        // by himself, but here he is the caller, so that plays no part.
        m_bob = m_bed->startFarEnd(QStringLiteral("bob"), 1000, true, &error);
        QVERIFY2(m_bob, qPrintable(error));

        Session session;
        session.userId = QStringLiteral("u-1");
        session.fullName = QStringLiteral("Alicia Agente");
        session.roleCode = QStringLiteral("agent");
        m_platform = std::make_unique<QuietPlatform>();
        // The fixed session and extension put an agent straight into the shell without a login.
        // Voicemails, campaigns and embedded pages resolve to empty lists, so the shell opens
        // without fetching them.
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine)),
            platformServiceProvider.overrideWithValue(m_platform.get()),
            sessionProvider.overrideWithValue(std::optional<Session>(session)),
            currentExtensionIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ext-9"))),
            voicemailsProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<VoicemailMessage>> { co_return QList<VoicemailMessage>(); }),
            outboundCampaignsProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<OutboundCampaign>> { co_return QList<OutboundCampaign>(); }),
            myEmbeddedPagesProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<EmbeddedPage>> { co_return QList<EmbeddedPage>(); }),
        });
        m_shell = std::make_unique<AppShell>(m_container.get());
        m_shell->resize(1280, 760);
        m_shell->show();

        bool registered = false;
        settle(m_engine->registerAccount(SipCredentials {QStringLiteral("alice"),
                   SipTestbed::password(QStringLiteral("alice")), m_bed->domain(), std::nullopt, QString()}),
            &registered);
        QTRY_VERIFY(registered);
        // A refused registration would also have set the flag above, so the state is the proof.
        // Bob must not dial earlier: until alice is registered, kamailio has no contact to send
        // his call to.
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->registrationState(), RegistrationState::registered, 15000);

        // Bob calls: the overlay rises with his number.
        m_bob->command(
            QStringLiteral("dial"), QStringLiteral("sip:alice@127.0.0.1:%1").arg(m_bed->kamailio().udpPort()));
        IncomingCallOverlay *overlay = m_shell->incomingOverlay();
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 15000);
        QCOMPARE(overlay->numberLabel()->text(), QStringLiteral("bob"));
        QVERIFY(!snapshot(m_shell.get(), QStringLiteral("call/native-incoming")).isEmpty());

        // Answer connects both ends; the overlay goes and the call bar shows.
        QTest::mouseClick(overlay->acceptButton(), Qt::LeftButton);
        // This event comes from bob's own process, so it shows that the answer crossed the network
        // and did not just change our widgets.
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 15000));
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), 10000);
        CallBar *bar = m_shell->body()->callBar();
        // The bar shows itself by its height: barHeight during a call, 0 without one, as checked
        // again after the hang-up.
        QTRY_COMPARE(bar->height(), CallBar::barHeight);

        // A digit typed on the pad reaches the far end as a telephone event.
        QTest::mouseClick(bar->control(CallBar::Control::keypad), Qt::LeftButton);
        QTRY_VERIFY(DtmfPad::openIn(m_shell.get()));
        // The pad is looked up anew for each use, since openIn() yields null once it has closed.
        QTest::mouseClick(DtmfPad::openIn(m_shell.get())->key(u'7'), Qt::LeftButton);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_DTMF_START"), 10000));
        // Compares the whole list, so a digit already reported twice would fail as well as a wrong
        // one.
        QCOMPARE(m_bob->eventParams(QStringLiteral("CALL_DTMF_START")), QStringList {QStringLiteral("7")});
        QTest::mouseClick(DtmfPad::openIn(m_shell.get())->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!DtmfPad::openIn(m_shell.get()));

        // Hang up: the far end hears it, and the shell asks for the wrap-up of Bob's call.
        QTest::mouseClick(bar->control(CallBar::Control::hangup), Qt::LeftButton);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 10000));
        QTRY_VERIFY_WITH_TIMEOUT(WrapUpDialog::openIn(m_shell.get()), 10000);
        WrapUpDialog *dialog = WrapUpDialog::openIn(m_shell.get());
        QCOMPARE(dialog->subjectLabel()->text(), QStringLiteral("bob"));
        QTRY_COMPARE(bar->height(), 0);
        // With the dialog up, the pending entry must be gone; left set, it would still announce a
        // call whose wrap-up is already being asked for.
        QVERIFY(!m_container->read(pendingWrapUpProvider));
    }
};

QTEST_MAIN(TestCallScreensNativeCall)
#include "tst_call_screens_native_call.moc"
