/*
 * Checks how a stored language code becomes a locale, how the running application switches
 * language, and the wording of selected messages. `AppLocalizations` holds one current language
 * for the whole process: `setLocale()` changes it and `notifier()` announces the change.
 * `lookupAppLocalizations()` instead returns the texts for a given locale, so Spanish and English
 * can be held side by side.
 */
#include <QTest>
#include <QSignalSpy>

#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_prefs_store.h"
#include "core/network/app_failure.h"

using namespace tervanis;

class TestAppLocalizations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every table row, so a test that switches to English does not
    // affect the next one.
    void cleanup() { AppLocalizations::setLocale(QLocale(QLocale::Spanish)); }

    void storedLanguage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::newRow("nothing stored") << ""
                                        << "es";
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("es") << "es"
                            << "es";
        // Matching is exact. "EN" here and "en_US" below both fall back to Spanish, even though
        // QLocale itself would read "en_US" as English.
        QTest::newRow("upper-case EN") << "EN"
                                       << "es";
        QTest::newRow("fr") << "fr"
                            << "es";
        QTest::newRow("en with country") << "en_US"
                                         << "es";
    }

    void storedLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        const QLocale locale = LocalePrefsStore::parse(stored);
        // Parsing and formatting again must end in "es" or "en", and the texts found for the
        // parsed locale must carry the same name.
        QCOMPARE(LocalePrefsStore::format(locale), language);
        QCOMPARE(lookupAppLocalizations(locale).localeName(), language);
    }

    void supportedLocales_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("name");
        // Only the language counts: Mexico is dropped and the name is plain "es".
        QTest::newRow("Spanish of Mexico") << QLocale(QLocale::Spanish, QLocale::Mexico) << true << "es";
        QTest::newRow("English of the UK") << QLocale(QLocale::English, QLocale::UnitedKingdom) << true << "en";
        // The empty name is a filler; the unsupported branch does not compare it.
        QTest::newRow("Portuguese") << QLocale(QLocale::Portuguese) << false << "";
    }

    void supportedLocales()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, supported);
        QFETCH(QString, name);
        QCOMPARE(AppLocalizations::isSupported(locale), supported);
        if (supported) {
            QCOMPARE(lookupAppLocalizations(locale).localeName(), name);
        } else {
            // An unsupported locale throws instead of falling back to Spanish, so callers holding
            // an arbitrary locale need `isSupported()` first.
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, lookupAppLocalizations(locale));
        }
    }

    void liveSwitchSignalsOncePerLanguageChange()
    {
        // When this test runs alone nothing has set a locale yet, so this also pins Spanish as the
        // starting language.
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("es"));
        QCOMPARE(AppLocalizations::current().signIn(), QStringLiteral("Iniciar sesión"));
        QSignalSpy changed(AppLocalizations::notifier(), &LocaleNotifier::localeChanged);
        AppLocalizations::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // US English and plain English both resolve to "en", so this second call must stay silent
        // and the count below is 1, not 2.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("en"));
        QCOMPARE(AppLocalizations::current().signIn(), QStringLiteral("Sign in"));
        QCOMPARE(AppLocalizations::current().ssoNotConfigured(QStringLiteral("acme.io")),
            QStringLiteral("SSO sign-in isn't configured for acme.io."));
    }

    void pairsKeepBothForms()
    {
        const AppLocalizations es = lookupAppLocalizations(QLocale(QLocale::Spanish));
        const AppLocalizations en = lookupAppLocalizations(QLocale(QLocale::English));
        QCOMPARE(es.retry(), QStringLiteral("Reintentar"));
        QCOMPARE(en.retry(), QStringLiteral("Retry"));
        // The trailing space belongs to the text in both languages; trimming it breaks these
        // comparisons.
        QCOMPARE(es.expiresIn(), QStringLiteral("Expira en "));
        QCOMPARE(en.expiresIn(), QStringLiteral("Expires in "));
        // The argument itself contains "%1" and must come out unchanged, so inserted text may not
        // be searched for placeholders again.
        QCOMPARE(es.ssoNotConfigured(QStringLiteral("a%1b.com")),
            QStringLiteral("El inicio de sesión SSO no está configurado para a%1b.com."));
        QCOMPARE(en.useAppCode(), QStringLiteral("Use authenticator code"));
        QCOMPARE(es.forgotPassword(), QStringLiteral("¿Olvidaste tu contraseña?"));
    }

    void failureMessagesAreSpanishInBoth_data()
    {
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("network") << FailureKind::network << "Sin conexión con el servidor.";
        QTest::newRow("unauthorized") << FailureKind::unauthorized << "Tu sesión expiró. Inicia sesión de nuevo.";
        QTest::newRow("forbidden") << FailureKind::forbidden << "No tienes permiso para ver esto.";
        QTest::newRow("notFound") << FailureKind::notFound << "No se encontró la información.";
        QTest::newRow("extensionInactive") << FailureKind::extensionInactive << "Tu extensión está inactiva.";
        QTest::newRow("rateLimited") << FailureKind::rateLimited << "Demasiadas solicitudes. Intenta en un momento.";
        QTest::newRow("server") << FailureKind::server << "Error del servidor. Intenta más tarde.";
        QTest::newRow("unknown") << FailureKind::unknown << "Ocurrió un error inesperado.";
    }

    void failureMessagesAreSpanishInBoth()
    {
        QFETCH(FailureKind, kind);
        QFETCH(QString, message);
        // English is made current first. The expected texts are Spanish, so a match shows that
        // `failureMessage()` does not follow the current language.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(AppLocalizations::failureMessage(kind), message);
    }
};

QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
