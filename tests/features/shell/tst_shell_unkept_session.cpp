#include <QTest>

#include "app/tervanis_app.h"
#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/storage/app_secure_store.h"
#include "features/auth/login_screen.h"
#include "features/shell/app_shell.h"
#include "kit/securestore/keychain_secure_store.h"
#include "services/session/auth_controller.h"
#include "services/session/session_store.h"
#include "shared/auth_form_views.h"
#include "shared/snack_bar.h"
#include "support/container_settle.h"
#include "support/demo_client.h"
#include "support/desktop_env.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>

#include <csignal>
#include <memory>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;

namespace {

const QString kPrompter = QStringLiteral("org.gnome.keyring.SystemPrompter");

} // namespace

// Signing in with "Recordar sesión" on a desktop whose keyring has no login collection yet: a real gnome-keyring on a
// private session bus and X server, which, asked to keep the session, opens its own window asking the user to create
// a keyring and holds the write until answered. The user is told in words, once, whatever the keyring does later.
class TestShellUnkeptSession : public QObject
{
    Q_OBJECT

    desktoptest::DesktopEnv m_env;
    PlatformStandIn m_standIn;
    testsupport::IdlePlatformService m_platform;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<TervanisApp> m_root;

    AppShell *shell() const { return m_root->findChild<AppShell *>(); }

    QStringList notices() const
    {
        QStringList texts;
        if (AppShell *host = shell()) {
            for (const SnackBar *bar : host->findChildren<SnackBar *>()) {
                if (bar->isVisible()) {
                    texts.append(bar->text());
                }
            }
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.startKeyringWithoutLogin());
        QVERIFY(m_standIn.start());
        PlatformDemo::install(m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn.apiBaseUrl().toString();
        settings.extraCaFile = m_standIn.caFile();
        AppEnv::overrideSettings(settings);
        // The program's own store over the keyring, not a memory one.
        setAppSecureStore(std::make_shared<kit::KeychainSecureStore>(QStringLiteral("tervanis-test")));
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    void cleanupTestCase()
    {
        if (m_container) {
            testsupport::waitForTask(testsupport::completes(m_container->notifier(authControllerProvider).logout()));
        }
        m_root.reset();
        m_scope.reset();
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        testsupport::settleLoop();
        AppEnv::resetSettings();
    }

    void aSessionTheKeyringHoldsIsToldOnce()
    {
        m_container = std::make_unique<kit::ProviderContainer>(
            testsupport::wholeAppOverrides(&m_platform, m_standIn.baseUrl().toString()));
        m_scope = std::make_unique<kit::ProviderScope>(*m_container);
        m_root = std::make_unique<TervanisApp>();
        m_root->resize(1280, 800);
        m_root->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_root->findChild<LoginScreen *>(), 30000);
        LoginScreen *login = m_root->findChild<LoginScreen *>();
        QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 30000);

        // The user signs in with "Recordar sesión" ticked, as it is at first.
        QVERIFY(login->remember());
        login->emailField()->input()->setText(QStringLiteral("agente@demo.tervanis.test"));
        login->passwordField()->input()->setText(QStringLiteral("Demo-1234"));
        QTest::mouseClick(login->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->isVisible(), 30000);

        // The keyring has opened its window and still holds the write; meanwhile the user reads why.
        QTRY_VERIFY_WITH_TIMEOUT(notices().contains(AppLocalizations::current().sessionNotKeptYet()),
            unansweredSessionWriteMs + 30000);
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kPrompter));
        QCOMPARE(m_container->read(sessionPersistedProvider), std::optional<bool>());
        QCOMPARE(notices().size(), 1);
        QVERIFY(notices().first().contains(QStringLiteral("iniciar sesión de nuevo")));

        // The keyring's windows go away unanswered (one for the e-mail of the attempt, one for the session): the
        // write is refused, and the user, told already, is not told a second time.
        QSignalSpy refusals(&UnkeptChoices::instance(), &UnkeptChoices::reported);
        QSet<uint> closed;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto prompter = QDBusConnection::sessionBus().interface()->servicePid(kPrompter);
                if (prompter.isValid() && !closed.contains(prompter.value())) {
                    closed.insert(prompter.value());
                    ::kill(pid_t(prompter.value()), SIGTERM);
                }
                return m_container->read(sessionPersistedProvider) == std::optional<bool>(false);
            }(),
            60000);
        QVERIFY(refusals.count() >= 1);
        QCoreApplication::processEvents();
        QVERIFY(!notices().contains(AppLocalizations::current().sessionNotKept()));
    }
};

int main(int argc, char **argv)
{
    desktoptest::SessionOptions options;
    options.xvfb = true; // the keyring's own window needs a display, as on a desktop
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, options); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestShellUnkeptSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_unkept_session.moc"
