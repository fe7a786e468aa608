/*
 * Checks the settings section as a whole: the tab list, the detail pane, several of the tabs shown
 * in it, and the handing over of external addresses. The list and the pane are separate widgets
 * that meet only through settingsTabProvider in the fixture's container, so a click in one is
 * polled for in the other. Tests act by clicks or by writing a provider, then read back labels,
 * provider values, the entries of the fixture's store and the addresses it recorded as opened. A
 * test that needs a special container or server answer sets it up before it builds the view.
 */
#include <QTest>
#include <QJsonObject>
#include <QPointer>

#include "settings_fixture.h"
#include "support/desktop_env.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode_provider.h"
#include "data/providers/session_scoped_caches.h"
#include "data/providers/shell_selections.h"
#include "features/settings/about_settings.h"
#include "features/settings/language_settings.h"
#include "features/settings/profile_settings.h"
#include "features/settings/settings_view.h"
#include "features/shell/section_view.h"
#include "shared/elided_label.h"
#include "shared/state_views.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace tervanis;

class TestSettingsFrame : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;
    // Kept as a member so that the listener outlives followLocale(), which sets it.
    kit::Subscription m_localeListen;

    // Gives the view a fixed size, shows it and runs the event loop once, so that the layout is
    // settled before a test aims mouse clicks at its children. The caller owns the view, which is
    // therefore destroyed at the end of the test body, before cleanup() stops the fixture.
    template<typename View>
    std::unique_ptr<View> shown()
    {
        auto view = std::make_unique<View>();
        view->resize(720, 640);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    // The language choice as the root view applies it: the active string set follows the cell.
    void followLocale()
    {
        m_localeListen = m_fx.container->listen(localeProvider,
            [](const QLocale &, const QLocale &next) { AppLocalizations::setLocale(next); });
    }

private slots:
    // Runs once, ahead of the first init(), so the fonts are registered before any view is built.
    void initTestCase() { registerAppFonts(); }

    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
    }

    // The listener is released first, while the container it listens to is still there.
    void cleanup()
    {
        m_localeListen = kit::Subscription();
        m_fx.stop();
    }

    // No tab is set beforehand, so the first checks pin "audio" as the default selection.
    void frameOpensOnAudioAndSwitchesTabs()
    {
        SettingsCenter center;
        SettingsDetail detail;
        QVERIFY(center.row(QStringLiteral("audio"))->isSelected());
        QCOMPARE(detail.shownTab(), QStringLiteral("audio"));
        // The class is matched by its meta-object name, which includes the namespace, so its
        // header is not needed here.
        QVERIFY(detail.currentView()->inherits("tervanis::AudioSettings"));

        // Twelve rows, titled in the table's order.
        QStringList titles;
        for (const SettingsTab &tab : settingsTabs()) {
            // The label may shorten what it paints, so the comparison uses the full text.
            titles << center.row(tab.id)->titleLabel()->fullText();
        }
        QCOMPARE(titles,
            QStringList({"Audio", "Llamadas", "Conexión", "Idioma", "Perfil", "Apariencia", "Comportamiento",
                "Atajos de teclado", "Notificaciones", "Privacidad", "Diagnóstico", "Acerca de"}));

        // Choosing a tab must move only within settings. The section is noted before the click and
        // compared after it.
        const NavSection sectionBefore = m_fx.container->read(navSectionProvider);
        QTest::mouseClick(center.row(QStringLiteral("acerca")), Qt::LeftButton);
        QTRY_COMPARE(detail.shownTab(), QStringLiteral("acerca"));
        QVERIFY(center.row(QStringLiteral("acerca"))->isSelected());
        QVERIFY(!center.row(QStringLiteral("audio"))->isSelected());
        QCOMPARE(m_fx.container->read(navSectionProvider), sectionBefore);

        // Tapping the selected row keeps the same view.
        QPointer<QWidget> about = detail.currentView();
        QTest::mouseClick(center.row(QStringLiteral("acerca")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(detail.currentView(), about.data());
    }

    // The shell's factory functions return plain widgets that the caller owns here. The casts
    // confirm which classes they build for the settings section.
    void theShellMountsTheSection()
    {
        std::unique_ptr<QWidget> center(sectionCenter(NavSection::settings));
        std::unique_ptr<QWidget> detail(sectionDetail(NavSection::settings));
        QVERIFY(qobject_cast<SettingsCenter *>(center.get()));
        QVERIFY(qobject_cast<SettingsDetail *>(detail.get()));
    }

    // The result of an update check lives in the About view itself. Leaving the tab and coming
    // back must give a new view with no result and an enabled button.
    void leavingATabDropsItsState()
    {
        // The answer is registered before the check is started. Its content does not matter here,
        // as the test only waits for some result to show.
        m_fx.env->standIn.on("GET", QStringLiteral("/desktop/latest.json")).json(QJsonObject {});
        SettingsDetail detail;
        detail.resize(720, 640);
        detail.show();
        m_fx.container->set(settingsTabProvider, QStringLiteral("acerca"));
        QTRY_VERIFY(qobject_cast<AboutSettings *>(detail.currentView()));
        auto *about = qobject_cast<AboutSettings *>(detail.currentView());
        about->updateRow()->check();
        QTRY_VERIFY(about->updateRow()->resultLabel()->isVisible());

        m_fx.container->set(settingsTabProvider, QStringLiteral("perfil"));
        // Waiting for the profile view proves that the pane has left the tab. Without it the wait
        // for the About view below could be met by the old one.
        QTRY_VERIFY(qobject_cast<ProfileSettings *>(detail.currentView()));
        m_fx.container->set(settingsTabProvider, QStringLiteral("acerca"));
        QTRY_VERIFY(qobject_cast<AboutSettings *>(detail.currentView()));
        // The pointer is fetched again because the earlier one belongs to the view that was left.
        about = qobject_cast<AboutSettings *>(detail.currentView());
        // isVisibleTo() looks at the label's own state, so the check cannot pass merely because
        // the new view is not on screen yet.
        QVERIFY(!about->updateRow()->resultLabel()->isVisibleTo(about));
        QVERIFY(about->updateRow()->checkButton()->isEnabled());
    }

    // The id is set before the pane is built, so the placeholder must be the very first view and
    // no polling is needed. The title is searched among all labels, whatever their order.
    void unknownTabShowsThePlaceholder()
    {
        m_fx.container->set(settingsTabProvider, QStringLiteral("nada"));
        SettingsDetail detail;
        auto *placeholder = qobject_cast<EmptyDetail *>(detail.currentView());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->objectName(), QStringLiteral("settingsPlaceholder"));
        QVERIFY(placeholder->findChildren<QLabel *>().size() >= 2);
        bool titled = false;
        for (const QLabel *label : placeholder->findChildren<QLabel *>()) {
            titled = titled || label->text() == QStringLiteral("Ajustes");
        }
        QVERIFY(titled);
    }

    // The selected tab is not session data. A tab other than the default is used, since a reset to
    // "audio" would otherwise go unnoticed.
    void clearedCachesKeepTheSelectedTab()
    {
        m_fx.container->set(settingsTabProvider, QStringLiteral("privacidad"));
        clearSessionScopedCaches(*m_fx.container);
        QCOMPARE(m_fx.container->read(settingsTabProvider), QStringLiteral("privacidad"));
    }

    void openExternal_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("web page") << "https://www.brevalt.com/x?y=1" << true;
        QTest::newRow("plain http") << "http://example.com" << true;
        QTest::newRow("mail") << "mailto:soporte@brevalt.com" << true;
        QTest::newRow("telephone") << "tel:+525540001234" << true;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("local file from outside") << "file:///etc/passwd" << false;
        QTest::newRow("other scheme") << "smb://host/share" << false;
        QTest::newRow("web without host") << "https:///nothing" << false;
        QTest::newRow("does not parse") << "http://exa mple.com" << false;
        QTest::newRow("empty") << "" << false;
    }

    void openExternal()
    {
        QFETCH(QString, address);
        QFETCH(bool, handedOver);
        // The qualifier is required: inside the class the plain name means this test slot, which
        // hides the free function.
        QCOMPARE(tervanis::openExternal(address), handedOver);
        // A refused address must leave no trace, so the recorded list is checked as well as the
        // return value. This relies on the list being empty when each row starts.
        QCOMPARE(m_fx.opened.size(), handedOver ? 1 : 0);
    }

    // Initials come from the first two words at most, in upper case. The third word of "ana maría
    // pérez" is ignored, outer spaces do not count as words, and a name without letters gives a
    // question mark. Accented letters are raised too, so "élise durand" gives "ÉD".
    void profileTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words") << "ana maría pérez" << "AM";
        QTest::newRow("one word with spaces") << "  bruno  " << "B";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("accented first letter") << "élise durand" << "ÉD";
    }

    void profileTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(ProfileSettings::initials(name), initials);
    }

    // Known roles are matched with exact case and translated into the active language. Anything
    // else comes back unchanged, so "Agent" stays "Agent" while "agent" becomes "Agente".
    void profileRoles()
    {
        QCOMPARE(ProfileSettings::roleLabel(QStringLiteral("superadmin")), QStringLiteral("Superadministrador"));
        QCOMPARE(ProfileSettings::roleLabel(QStringLiteral("agent")), QStringLiteral("Agente"));
        QCOMPARE(ProfileSettings::roleLabel(QStringLiteral("Agent")), QStringLiteral("Agent"));
        QCOMPARE(ProfileSettings::roleLabel(QStringLiteral("qa_lead")), QStringLiteral("qa_lead"));
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(ProfileSettings::roleLabel(QStringLiteral("admin")), QStringLiteral("Administrator"));
    }

    // The view is opened without a session and stays open during the sign-in, so this also covers
    // the switch from the notice to the profile. The last part cancels the sign-out dialog.
    void profileShowsTheSessionAndSignsOutOnlyOnYes()
    {
        auto view = shown<ProfileSettings>();
        QVERIFY(view->findChild<QLabel *>(QStringLiteral("profileNoSession"))->isVisible());

        Session session = test::agentSession();
        session.extension->extension.clear(); // only the caller id is shown
        m_fx.signIn(session);
        QTRY_VERIFY(view->signOutButton()->isVisible());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("Ana Pérez Soto"));
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("profileRole"))->text(), QStringLiteral("Agente"));
        QCOMPARE(view->findChild<ElidedLabel *>(QStringLiteral("profileTenant"))->fullText(), QStringLiteral("Acme MX"));
        QVERIFY(!view->findChild<ElidedLabel *>(QStringLiteral("profileExtension"))->isVisibleTo(view.get()));
        QVERIFY(view->findChild<ElidedLabel *>(QStringLiteral("profileCallerId"))->isVisibleTo(view.get()));

        // An empty name shows the e-mail; a blank one shows itself.
        session.fullName.clear();
        m_fx.signIn(session);
        QTRY_COMPARE(view->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("ana@acme.mx"));

        view->signOutButton()->click();
        QDialog *dialog = nullptr;
        // The lookup is repeated until the dialog exists. The inner parentheses show that the
        // assignment is meant, and they leave the pointer set for the key press below.
        QTRY_VERIFY((dialog = view->window()->findChild<QDialog *>(QStringLiteral("confirmLogoutDialog"))));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The dialog must disappear from the window's children, so hiding it would not be enough.
        // The session must still be there afterwards.
        QTRY_VERIFY(!view->window()->findChild<QDialog *>(QStringLiteral("confirmLogoutDialog")));
        QVERIFY(m_fx.container->read(test::settingsTestSession).has_value());
    }

    // Follows one click through the whole path: the store receives "en", the active strings
    // change, the option becomes selected, and a list that was built earlier takes on the new
    // titles.
    void languageIsStoredThenApplied()
    {
        // Must be in place before the click, since this listener is what passes the provider's new
        // locale on to the strings.
        followLocale();
        auto view = shown<LanguageSettings>();
        QVERIFY(view->option(0)->isSelected());
        QVERIFY(!view->option(1)->isSelected());

        // Built while the strings are still Spanish, so the "Calls" title further down shows that
        // an existing row is translated again.
        SettingsCenter center;
        view->option(1)->setFocus();
        QTest::mouseClick(view->option(1), Qt::LeftButton);
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.locale")), QStringLiteral("en"));
        QTRY_COMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
        QTRY_VERIFY(view->option(1)->isSelected());
        QCOMPARE(center.row(QStringLiteral("llamadas"))->titleLabel()->fullText(), QStringLiteral("Calls"));

        // After a restart the stored language is the one read.
        m_fx.makeContainer();
        const QLocale stored = desktoptest::awaitTask(m_fx.container->read(localePrefsStoreProvider)->load());
        QCOMPARE(stored.language(), QLocale::English);
    }

    void languageAppliesWhenItCannotBeSaved()
    {
        // The choice holds for the running app; the store's refusal is told by the shell, not by undoing it.
        m_fx.store->setFailure(kit::SecureStoreFailure::Kind::accessDenied);
        // awaitTask() passes on a failure thrown by the task, so this line also shows that
        // choose() deals with the refused write itself.
        desktoptest::awaitTask(LanguageSettings::choose(*m_fx.container, QStringLiteral("en")));
        QCOMPARE(m_fx.container->read(localeProvider).language(), QLocale::English);
        m_fx.store->setFailure(std::nullopt);
        QVERIFY(!m_fx.store->entries().contains(QStringLiteral("tervanis.locale")));
    }

    // The mode is read right after the click without polling, so it has to change within the click
    // itself. Only the write to the store may come later, which is why that one is polled.
    void themeAppliesAtOnceThenStores()
    {
        auto view = shown<AppearanceSettings>();
        QVERIFY(view->option(0)->isSelected());
        QTest::mouseClick(view->option(2), Qt::LeftButton);
        QCOMPARE(m_fx.container->read(themeModeProvider), AppThemeMode::dark);
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.theme.mode")), QStringLiteral("dark"));
        QTRY_VERIFY(view->option(2)->isSelected());
        QCOMPARE(desktoptest::awaitTask(m_fx.container->read(themePrefsStoreProvider)->load()), AppThemeMode::dark);

        // A failed save keeps the new mode for this run.
        m_fx.store->setFailure(kit::SecureStoreFailure::Kind::accessDenied);
        QTest::mouseClick(view->option(1), Qt::LeftButton);
        QCOMPARE(m_fx.container->read(themeModeProvider), AppThemeMode::light);
        m_fx.store->setFailure(std::nullopt);
        // The store still holds the earlier choice while the running mode is light, so the two
        // differ from here on.
        QCOMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.theme.mode")), QStringLiteral("dark"));
    }

    // The version is set on the application before the view is built. The platform row expects the
    // test to run on Linux, and the footer is compared with the current year.
    void aboutShowsTheRunningVersion()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
        auto view = shown<AboutSettings>();
        QTRY_COMPARE(view->versionRow()->value(), QStringLiteral("2.3.1"));
        QCOMPARE(view->platformRow()->value(), QStringLiteral("Linux"));
        QCOMPARE(view->identifierRow()->value(), QStringLiteral("tervanis_softphone"));
        QTRY_VERIFY(view->footer()->text().contains(QStringLiteral("2.3.1")));
        QVERIFY(view->footer()->text().contains(QString::number(QDate::currentDate().year())));

        // A build number is added in parentheses, and an empty one adds nothing. An empty or blank
        // version falls back to 1.0.50.
        QCOMPARE(resolveVersion(QStringLiteral("1.2.0"), QStringLiteral("42")), QStringLiteral("1.2.0 (42)"));
        QCOMPARE(resolveVersion(QStringLiteral("1.2.0"), QString()), QStringLiteral("1.2.0"));
        QCOMPARE(resolveVersion(QString(), QString()), QStringLiteral("1.0.50"));
        QCOMPARE(resolveVersion(QStringLiteral("  "), QString()), QStringLiteral("1.0.50"));
    }

    // The running version is 2.3.1, so 9.0.0 is offered and 1.0.0 is not. A release without a page
    // opens the general download page. The up-to-date text names the running version, not the one
    // in the manifest, and an empty last column means that no download button is expected.
    void updateCheckRow_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("opens");
        QTest::newRow("newer release with its page")
            << QJsonObject {{"version", "9.0.0"}, {"url", "https://www.brevalt.com/r/9"}}
            << "Nueva versión 9.0.0 disponible" << "https://www.brevalt.com/r/9";
        QTest::newRow("newer release without a page")
            << QJsonObject {{"version", "9.0.0"}} << "Nueva versión 9.0.0 disponible"
            << "https://www.brevalt.com/tervanis/descargas";
        QTest::newRow("up to date") << QJsonObject {{"version", "1.0.0"}}
                                    << "Ya tienes la última versión (2.3.1)" << "";
    }

    void updateCheckRow()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, result);
        QFETCH(QString, opens);
        m_fx.makeContainer({updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(
            UpdateService::Options {m_fx.env->standIn.baseUrl().toString(), QStringLiteral("2.3.1")}))});
        m_fx.env->standIn.on("GET", QStringLiteral("/desktop/latest.json")).json(manifest);
        auto row = shown<UpdateCheckRow>();
        row->checkButton()->click();
        // The busy state is checked before the event loop runs again, so it has to be set within
        // the click. The answer can end it only during the wait below.
        QVERIFY(!row->checkButton()->isEnabled());
        QCOMPARE(row->checkButton()->text(), QStringLiteral("Buscando…"));
        QTRY_VERIFY_WITH_TIMEOUT(row->resultLabel()->isVisible(), 20000);
        QCOMPARE(row->resultLabel()->text(), result);
        QVERIFY(row->checkButton()->isEnabled());
        QCOMPARE(row->downloadButton()->isVisible(), !opens.isEmpty());
        if (!opens.isEmpty()) {
            row->downloadButton()->click();
            // value(0) yields an empty URL when nothing was opened, so the comparison fails
            // without reading past the end of the list.
            QCOMPARE(m_fx.opened.value(0).toString(), opens);
        }
    }
};

QTEST_MAIN(TestSettingsFrame)
#include "tst_settings_frame.moc"
