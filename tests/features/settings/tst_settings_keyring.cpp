#include <QSignalSpy>
#include <QTest>

#include "settings_fixture.h"
#include "support/desktop_env.h"

#include "core/i18n/locale_prefs_store.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_mode_provider.h"
#include "features/settings/language_settings.h"
#include "kit/securestore/keychain_secure_store.h"
#include "services/session/session_store.h"
#include "shared/unkept_choice_notice.h"

#include <QVBoxLayout>

using namespace tervanis;

// Choices made while the system keyring cannot keep them: a fresh gnome-keyring whose default collection does not
// exist yet, on a private session bus.
class TestSettingsKeyring : public QObject
{
    Q_OBJECT

    desktoptest::DesktopEnv m_env;
    test::SettingsFixture m_fx;
    kit::Subscription m_localeListen;

    static QList<SnackBar *> notices(QWidget *host) { return host->findChildren<SnackBar *>(); }

    static void dropNotices(QWidget *host) { qDeleteAll(notices(host)); }

private slots:
    void initTestCase()
    {
        registerAppFonts();
        QVERIFY(m_env.startKeyringWithoutLogin());
    }

    void init()
    {
        QVERIFY(m_fx.start());
        // The product's own store, not the fixture's memory one.
        setAppSecureStore(std::make_shared<kit::KeychainSecureStore>(QStringLiteral("tervanis-test")));
        UnkeptChoices::instance().resetForTests();
        m_fx.makeContainer();
        m_localeListen = m_fx.container->listen(
            localeProvider, [](const QLocale &, const QLocale &next) { AppLocalizations::setLocale(next); });
    }

    void cleanup()
    {
        m_localeListen = kit::Subscription();
        m_fx.stop();
    }

    void theKeyringRefusesWrites()
    {
        bool refused = false;
        try {
            desktoptest::awaitTask(appSecureStore().write(QStringLiteral("tervanis.probe"), QStringLiteral("x")));
        } catch (const kit::SecureStoreFailure &failure) {
            refused = true;
            qInfo() << "keyring answer:" << failure.message();
        }
        QVERIFY(refused);
    }

    void languageAppliesAndTheUserIsToldOnce()
    {
        QWidget host;
        host.resize(720, 640);
        auto *layout = new QVBoxLayout(&host);
        auto *view = new LanguageSettings(&host);
        layout->addWidget(view);
        showUnkeptChoiceNotices(&host);
        host.show();
        QCoreApplication::processEvents();

        QTest::mouseClick(view->option(1), Qt::LeftButton);
        QTRY_COMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
        QCOMPARE(m_fx.container->read(localeProvider).language(), QLocale::English);
        QTRY_VERIFY_WITH_TIMEOUT(!notices(&host).isEmpty(), 30000);
        QCOMPARE(notices(&host).last()->text(), AppLocalizations::current().preferenceNotKept());
        QVERIFY(notices(&host).last()->text().contains(QStringLiteral("restarts")));

        // A second refused choice in the same run changes the language again without a second notice.
        dropNotices(&host);
        QSignalSpy refusals(&UnkeptChoices::instance(), &UnkeptChoices::reported);
        QTest::mouseClick(view->option(0), Qt::LeftButton);
        QTRY_COMPARE(AppLocalizations::current().localeName(), QStringLiteral("es"));
        QTRY_COMPARE_WITH_TIMEOUT(refusals.count(), 1, 30000);
        QCoreApplication::processEvents();
        QVERIFY(notices(&host).isEmpty());

        // The theme, written after it applies, goes the same way: applied, not told twice.
        desktoptest::awaitTask(AppearanceSettings::select(*m_fx.container, AppThemeMode::dark));
        QCOMPARE(m_fx.container->read(themeModeProvider), AppThemeMode::dark);
        QCoreApplication::processEvents();
        QVERIFY(notices(&host).isEmpty());
    }

    void rememberedSessionThatCannotBeKeptIsTold()
    {
        // The refusal comes at sign-in, before the shell exists; the shell tells it when it shows.
        SecureSessionStore store;
        Session session = test::agentSession();
        QVERIFY(!desktoptest::awaitTask(store.saveSession(session)));

        QWidget host;
        host.resize(720, 640);
        showUnkeptChoiceNotices(&host);
        host.show();
        QTRY_VERIFY(!notices(&host).isEmpty());
        QCOMPARE(notices(&host).last()->text(), AppLocalizations::current().sessionNotKept());
        QVERIFY(notices(&host).last()->text().contains(QStringLiteral("iniciar sesión de nuevo")));

        // The e-mail of the attempt is the program's own record, not a choice: nothing more is told.
        dropNotices(&host);
        desktoptest::awaitTask(store.saveEmail(QStringLiteral("ana@acme.mx")));
        QCoreApplication::processEvents();
        QVERIFY(notices(&host).isEmpty());
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {}); rc >= 0) {
        return rc;
    }
    QApplication app(argc, argv);
    TestSettingsKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_keyring.moc"
