/*
 * Renders the splash, login and two-factor screens to picture files in each mix of colour mode and
 * language. One test runs per mix: it sets the theme and locale, builds the screens on a fixture
 * container and brings them into each state worth seeing. Sign-in errors come from a scripted
 * repository, so no server answer is needed to produce them. Some pictures are checked at one
 * pixel for the expected background; for the others it is enough that a file was written.
 */
#include <QTest>

#include "auth_screen_fixture.h"

#include "core/network/app_failure.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "domain/contracts/auth_repository.h"
#include "features/auth/login_screen.h"
#include "features/auth/splash_screen.h"
#include "features/auth/two_factor_screen.h"
#include "shared/auth_form_views.h"
#include "support/widget_snapshot.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

using namespace tervanis;
using namespace std::chrono_literals;

namespace {

// Fails every call with the error the test set last.
class ScriptedFailureRepository : public AuthRepository
{
public:
    // Must be set before a call is made, as rethrowing a null exception pointer is undefined. The
    // test keeps its own pointer to the repository and swaps the error between attempts.
    std::exception_ptr error;

    QCoro::Task<AuthResult> login(QString, QString) override
    {
        std::rethrow_exception(error);
        // Never reached, but it makes the function a coroutine. The exception is therefore stored
        // in the task and comes out where the caller awaits it, not at the call itself. The
        // methods below rely on the same pattern.
        co_return AuthResult {};
    }
    QCoro::Task<Session> verifyTwoFactor(QString, QString, bool) override
    {
        std::rethrow_exception(error);
        co_return Session {};
    }
    QCoro::Task<Tokens> refresh(QString, std::stop_token) override
    {
        std::rethrow_exception(error);
        co_return Tokens {};
    }
    QCoro::Task<> forgotPassword(QString) override
    {
        std::rethrow_exception(error);
        co_return;
    }
    QCoro::Task<SsoCheck> ssoCheck(QString) override
    {
        std::rethrow_exception(error);
        co_return SsoCheck {};
    }
};

// The first part of each pair ends up in the picture's file name, the second is the failure to
// raise.
const QList<std::pair<const char *, FailureKind>> kFailures = {{"network", FailureKind::network},
    {"unauthorized", FailureKind::unauthorized}, {"forbidden", FailureKind::forbidden},
    {"not-found", FailureKind::notFound}, {"extension-inactive", FailureKind::extensionInactive},
    {"rate-limited", FailureKind::rateLimited}, {"server", FailureKind::server}, {"unknown", FailureKind::unknown}};

} // namespace

// Pictures of the sign-in screens in both colour modes and both languages, under the build tree's screens/auth.
class TestAuthScreenPictures : public QObject
{
    Q_OBJECT

    test::AuthScreenFixture m_fx;

    // Adds the row's tag so that the rows do not overwrite each other's pictures: "splash" in the
    // first row becomes "auth/splash-light-es".
    static QString name(const QString &what) { return QStringLiteral("auth/") + what + '-' + QTest::currentDataTag(); }

    // Loads a written picture and compares one pixel with the expected colour. A failed check
    // returns only from this helper, so the calling test goes on and still writes its remaining
    // pictures.
    static void check(const QString &path, const QColor &expectedAt, QPoint at)
    {
        QVERIFY2(!path.isEmpty(), "no picture written");
        const QImage image(path);
        QVERIFY(!image.isNull());
        // Close, not equal: the brand panel is a gradient.
        const QColor seen = image.pixelColor(at);
        // Sums the differences of the three channels. Differences of 10, 8 and 6 give 24 and still
        // pass; one step more fails.
        const int distance = qAbs(seen.red() - expectedAt.red()) + qAbs(seen.green() - expectedAt.green())
            + qAbs(seen.blue() - expectedAt.blue());
        QVERIFY2(distance <= 24, qPrintable(seen.name() + QStringLiteral(" vs ") + expectedAt.name()));
    }

private Q_SLOTS:
    void initTestCase() { registerAppFonts(); }
    void init() { QVERIFY(m_fx.start()); }
    // The theme is global, so a dark row must not leave it behind for the next one. stop() already
    // puts the locale back.
    void cleanup()
    {
        m_fx.stop();
        AppTheme::apply(AppBrightness::light);
    }

    void screens_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::addColumn<QString>("language");
        QTest::newRow("light-es") << AppBrightness::light << "es";
        QTest::newRow("light-en") << AppBrightness::light << "en";
        QTest::newRow("dark-es") << AppBrightness::dark << "es";
        QTest::newRow("dark-en") << AppBrightness::dark << "en";
    }
    void screens()
    {
        QFETCH(AppBrightness, mode);
        QFETCH(QString, language);
        // Theme and language are set before a screen is built, so that each one starts out in the
        // right look.
        AppTheme::apply(mode);
        AppLocalizations::setLocale(QLocale(language));
        auto repository = std::make_shared<ScriptedFailureRepository>();
        kit::ProviderContainer &container = m_fx.makeContainer(
            {authRepositoryProvider.overrideWithValue(std::shared_ptr<AuthRepository>(repository))});

        {
            SplashScreen splash;
            check(test::snapshot(&splash, name("splash"), QSize(1100, 720)), AppColors::bg(), QPoint(20, 300));
        }
        {
            LoginScreen login(&container);
            // The same point near the left edge tells the layouts apart: in the wide one it lies
            // on the brand panel, in the narrow one on the plain background.
            check(test::snapshot(&login, name("login-wide"), QSize(1100, 720)), AppColors::brandInk(), QPoint(2, 40));
            check(test::snapshot(&login, name("login-narrow"), QSize(560, 860)), AppColors::bg(), QPoint(2, 300));

            // Both fields are still empty, so this ends at the validation messages. The
            // repository, which has no error set yet, is not called.
            QTest::keyClick(login.passwordField()->input(), Qt::Key_Return);
            QVERIFY(!test::snapshot(&login, name("login-validation"), QSize(560, 860)).isEmpty());

            QTest::keyClicks(login.emailField()->input(), QStringLiteral("ana.perez@acme.io"));
            QTest::keyClicks(login.passwordField()->input(), QStringLiteral("secreto"));
            // The same screen goes through every kind in turn. Waiting for the busy state to end
            // ensures that the text belongs to the current attempt.
            for (const auto &[tag, kind] : kFailures) {
                repository->error = std::make_exception_ptr(AppFailure(kind));
                QTest::mouseClick(login.submitButton(), Qt::LeftButton);
                QTRY_VERIFY(!login.isBusy());
                QCOMPARE(login.errorText(), AppLocalizations::failureMessage(kind));
                QVERIFY(
                    !test::snapshot(&login, name(QStringLiteral("login-failure-") + tag), QSize(1100, 720)).isEmpty());
            }
            // An error that is not an AppFailure takes another path to its text, so it gets a
            // picture of its own.
            repository->error = std::make_exception_ptr(std::runtime_error("x"));
            QTest::mouseClick(login.submitButton(), Qt::LeftButton);
            QTRY_VERIFY(!login.isBusy());
            QVERIFY(!test::snapshot(&login, name("login-failure-other"), QSize(1100, 720)).isEmpty());
            // The e-mail typed above contains a domain, so the SSO check is really called and
            // fails with the same runtime error.
            QTest::mouseClick(login.ssoButton(), Qt::LeftButton);
            QTRY_VERIFY(!login.isSsoBusy());
            QVERIFY(!test::snapshot(&login, name("login-failure-sso"), QSize(1100, 720)).isEmpty());
        }
        {
            TwoFactorScreen twoFactor(QStringLiteral("dosfactores@demo.tervanis.test"),
                QDateTime::currentDateTimeUtc().addSecs(272), &container);
            check(test::snapshot(&twoFactor, name("two-factor"), QSize(900, 760)), AppColors::bg(), QPoint(20, 300));
            QTest::keyClicks(twoFactor.codeField()->input(), QStringLiteral("123"));
            // Three digits are too few, which brings up the message for a short code.
            QTest::mouseClick(twoFactor.verifyButton(), Qt::LeftButton);
            QVERIFY(!test::snapshot(&twoFactor, name("two-factor-short-code"), QSize(900, 760)).isEmpty());
            QTest::mouseClick(twoFactor.modeButton(), Qt::LeftButton);
            QVERIFY(!test::snapshot(&twoFactor, name("two-factor-backup"), QSize(900, 760)).isEmpty());
        }
        {
            TwoFactorScreen expired(QStringLiteral("dosfactores@demo.tervanis.test"),
                QDateTime::currentDateTimeUtc().addSecs(-1), &container);
            QVERIFY(!test::snapshot(&expired, name("two-factor-expired"), QSize(900, 760)).isEmpty());
        }
    }
};

QTEST_MAIN(TestAuthScreenPictures)
#include "tst_auth_screen_pictures.moc"
