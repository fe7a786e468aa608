#include <QTest>

#include "auth_screen_fixture.h"

#include "data/repositories/auth_repository.h"
#include "features/auth/two_factor_screen.h"
#include "shared/auth_form_views.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

using namespace tervanis;
using namespace std::chrono_literals;

namespace {

const QString kTwoFactorEmail = QStringLiteral("dosfactores@demo.tervanis.test");
const QString kPassword = QStringLiteral("Demo-1234");
const QString kVerifyPath = QStringLiteral("/api/v1/auth/verify-2fa");

// The real sign-in exchanges, except that the code check fails with something that is not an AppFailure.
class BrokenVerifyRepository : public ApiAuthRepository
{
public:
    QCoro::Task<Session> verifyTwoFactor(QString, QString, bool) override
    {
        // The co_return below is never reached, but it makes this function a coroutine: the
        // exception is stored in the task and rethrown where the caller awaits it, not at the
        // call.
        throw std::runtime_error("lector roto");
        co_return Session {};
    }
};

} // namespace

// The two-factor screen against the demo platform, its countdown driven by a clock the test moves.
class TestTwoFactorScreen : public QObject
{
    Q_OBJECT

    test::AuthScreenFixture m_fx;
    // Shared with the clock hook, which holds its own copy of the pointer. Tests must assign
    // through *m_now; replacing the pointer would leave an existing screen on the old time.
    std::shared_ptr<QDateTime> m_now;
    std::unique_ptr<TwoFactorScreen> m_screen;

    // Signs in with the second-factor account, then shows the screen for an expiry `left` from the test's now.
    TwoFactorScreen &pendingScreen(std::chrono::milliseconds left = 300s, std::vector<kit::Override> extra = {})
    {
        AuthHooks hooks;
        m_now = std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc());
        hooks.now = [now = m_now] { return *now; };
        kit::ProviderContainer &container = m_fx.makeContainer(std::move(extra), hooks);
        bool done = false;
        // The lambda captures nothing because captures would die with the temporary closure while
        // the coroutine is suspended. The container and flag are passed as references, which the
        // coroutine frame keeps.
        [](kit::ProviderContainer &c, bool &done) -> QCoro::Task<> {
            // A failed sign-in is swallowed so that done is still set and the wait below ends; it
            // then shows up as a state other than TwoFactorPending.
            try {
                co_await c.notifier(authControllerProvider).login(kTwoFactorEmail, kPassword, false);
            } catch (...) { }
            done = true;
        }(container, done);
        // Waiting here runs the event loop, which the sign-in needs to progress. A timeout only
        // warns, since QVERIFY expands to a bare return and cannot be used in a function that
        // returns a reference.
        if (!QTest::qWaitFor([&done] { return done; }, 10000)) {
            qWarning("the sign-in never finished");
        }
        const AuthState afterLogin = m_fx.state();
        const auto *pending = afterLogin.as<TwoFactorPending>();
        const QString email = pending ? pending->email : QString();
        // The expiry is counted from the test's clock in milliseconds: 90s arrives as 90000, and a
        // negative value such as -5s gives a code that has already expired.
        m_screen = std::make_unique<TwoFactorScreen>(email, m_now->addMSecs(left.count()), &container);
        m_screen->resize(900, 760);
        m_screen->show();
        return *m_screen;
    }

    void typeCode(const QString &code)
    {
        // Clearing first makes the new code replace the old one. Key clicks then pass through the
        // field's input handling, as a user's typing would.
        m_screen->codeField()->input()->clear();
        QTest::keyClicks(m_screen->codeField()->input(), code);
    }

    int verifyRequests() const { return int(m_fx.standIn->requestsTo(kVerifyPath).size()); }

private Q_SLOTS:
    void init() { QVERIFY(m_fx.start()); }
    void cleanup()
    {
        // The screen was given a plain pointer to the fixture's container, so it goes before the
        // fixture is stopped.
        m_screen.reset();
        m_fx.stop();
    }

    void remainingTimeReadsMinutesAndSeconds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("90 s") << 90 << "01:30";
        QTest::newRow("59 s") << 59 << "00:59";
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("just under an hour") << 3599 << "59:59";
        // Minutes do not roll over into hours: 6000 / 60 gives 100, so the minutes part grows to
        // three digits.
        QTest::newRow("100 minutes") << 6000 << "100:00";
    }
    void remainingTimeReadsMinutesAndSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(TwoFactorScreen::formatRemaining(std::chrono::seconds(seconds)), text);
    }

    void countdownTicksAndExpires()
    {
        TwoFactorScreen &s = pendingScreen(90s);
        QVERIFY(m_fx.state().is<TwoFactorPending>());
        QCOMPARE(s.emailLabel()->text(), kTwoFactorEmail);
        QCOMPARE(s.emailLabel()->textFormat(), Qt::PlainText); // the server's text, never markup
        QCOMPARE(s.countdownLabel()->text(), QStringLiteral("Expira en 01:30"));
        QCOMPARE(s.countdownLabel()->property("tvRole").toString(), QStringLiteral("faint"));
        QVERIFY(s.verifyButton()->isEnabled());

        *m_now = m_now->addMSecs(30100); // 59.9 s left: parts of a second are dropped
        // Polled, because moving the clock does not itself notify the screen; the label follows at
        // its next refresh.
        QTRY_COMPARE(s.countdownLabel()->text(), QStringLiteral("Expira en 00:59"));
        AppLocalizations::setLocale(QLocale(QLocale::English));
        // No polling here: the language change must rewrite the label at once.
        QCOMPARE(s.countdownLabel()->text(), QStringLiteral("Expires in 00:59"));

        *m_now = m_now->addSecs(60);
        // The clock is now 90.1 s past the start, a tenth of a second beyond the expiry.
        QTRY_COMPARE(s.countdownLabel()->text(), QStringLiteral("The code expired. Sign in again."));
        QCOMPARE(s.countdownLabel()->property("tvRole").toString(), QStringLiteral("danger"));
        QVERIFY(!s.verifyButton()->isEnabled());
        QVERIFY(s.isExpired());
        QVERIFY(s.backButton()->isEnabled());
        QVERIFY(m_fx.state().is<TwoFactorPending>()); // expiry alone does not leave the screen
    }

    void expiredAtOnceButEnterStillSends()
    {
        TwoFactorScreen &s = pendingScreen(-5s);
        QCOMPARE(s.countdownLabel()->text(), QStringLiteral("El código expiró. Vuelve a iniciar sesión."));
        QVERIFY(!s.verifyButton()->isEnabled());
        typeCode(testsupport::PlatformDemo::twoFactorCode());
        // Return reaches the field even though the button is disabled, and the single request
        // counted below shows that expiry does not block this path.
        QTest::keyClick(s.codeField()->input(), Qt::Key_Return);
        QTRY_VERIFY(!s.isBusy());
        QCOMPARE(verifyRequests(), 1);
    }

    void codeLengthByMode_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message"); // empty: the code is sent
        QTest::newRow("app, five characters") << false << "12345"
                                              << "Ingresa el código de 6 dígitos.";
        // Seven characters are typed, but only four remain after trimming, below the minimum of
        // six.
        QTest::newRow("app, spaces do not count") << false << "  1234 "
                                                  << "Ingresa el código de 6 dígitos.";
        QTest::newRow("app, six letters are sent") << false << "abcdef"
                                                   << "";
        // Six is a minimum, not an exact length.
        QTest::newRow("app, more than six are sent") << false << "1234567"
                                                     << "";
        QTest::newRow("backup, empty") << true << "   "
                                       << "Ingresa un código de respaldo.";
        QTest::newRow("backup, one character is sent") << true << "X"
                                                       << "";
    }
    void codeLengthByMode()
    {
        QFETCH(bool, backup);
        QFETCH(QString, code);
        QFETCH(QString, message);
        TwoFactorScreen &s = pendingScreen();
        // The mode is switched before typing because switching clears the field.
        if (backup) {
            QTest::mouseClick(s.modeButton(), Qt::LeftButton);
        }
        typeCode(code);
        QTest::mouseClick(s.verifyButton(), Qt::LeftButton);
        if (!message.isEmpty()) {
            QCOMPARE(s.errorText(), message);
            QVERIFY(!s.isBusy());
            QCOMPARE(verifyRequests(), 0);
            return;
        }
        // Checked straight after the click, while the reply cannot yet have been handled.
        QVERIFY(s.isBusy());
        QTRY_VERIFY(!s.isBusy());
        QCOMPARE(verifyRequests(), 1);
        const QJsonObject body = m_fx.standIn->requestsTo(kVerifyPath).first().json().toObject();
        QCOMPARE(body.value("code").toString(), code.trimmed());
        QCOMPARE(body.value("is_backup_code").toBool(), backup);
        // The demo only knows its one authenticator code: 401.
        QCOMPARE(s.errorText(), QStringLiteral("Tu sesión expiró. Inicia sesión de nuevo."));
        // A refused code keeps the pending state, so another attempt remains possible.
        QVERIFY(m_fx.state().is<TwoFactorPending>());
    }

    void modeSwitchClearsCodeAndError()
    {
        TwoFactorScreen &s = pendingScreen();
        // Three characters are too few, which raises an error for the switch to clear.
        typeCode(QStringLiteral("123"));
        QTest::mouseClick(s.verifyButton(), Qt::LeftButton);
        QVERIFY(!s.errorText().isEmpty());
        QCOMPARE(s.codeField()->input()->placeholderText(), QStringLiteral("000000"));
        QVERIFY(s.codeField()->input()->inputMethodHints() & Qt::ImhDigitsOnly);

        QTest::mouseClick(s.modeButton(), Qt::LeftButton);
        QVERIFY(s.isBackup());
        QCOMPARE(s.codeField()->text(), QString());
        QCOMPARE(s.errorText(), QString());
        QCOMPARE(s.codeField()->input()->placeholderText(), QStringLiteral("XXXX-XXXX"));
        QVERIFY(!(s.codeField()->input()->inputMethodHints() & Qt::ImhDigitsOnly));
        QCOMPARE(s.modeButton()->text(), QStringLiteral("Usar código de la app"));

        QTest::mouseClick(s.modeButton(), Qt::LeftButton);
        QVERIFY(!s.isBackup());
        QCOMPARE(s.modeButton()->text(), QStringLiteral("Usar código de respaldo"));
    }

    void rightCodeSignsIn()
    {
        TwoFactorScreen &s = pendingScreen();
        typeCode(testsupport::PlatformDemo::twoFactorCode());
        QTest::keyClick(s.codeField()->input(), Qt::Key_Return);
        QTRY_VERIFY(m_fx.state().is<Authenticated>());
        QTRY_VERIFY(!s.isBusy());
        QCOMPARE(s.errorText(), QString());
    }

    void failureThatIsNoAppFailureReadsInvalidCode()
    {
        AppLocalizations::setLocale(QLocale(QLocale::English));
        TwoFactorScreen &s = pendingScreen(300s,
            {authRepositoryProvider.overrideWithValue(
                std::shared_ptr<AuthRepository>(std::make_shared<BrokenVerifyRepository>()))});
        typeCode(QStringLiteral("654321"));
        QTest::mouseClick(s.verifyButton(), Qt::LeftButton);
        QTRY_COMPARE(s.errorText(), QStringLiteral("Invalid code."));
        QVERIFY(!s.isBusy());
    }

    void backWhileVerifyingSignsOutForGood()
    {
        QJsonObject answer = testsupport::PlatformStandIn::fixture(QStringLiteral("auth/login_agent.json")).toObject();
        answer.insert("tokens",
            QJsonObject {{"access_token", "a.b.c"}, {"refresh_token", "r"},
                {"expires_at", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)}});
        // The delay keeps the verification in flight long enough for the back button to be pressed
        // before the answer arrives.
        m_fx.standIn->on("POST", kVerifyPath).delay(400ms).json(answer);
        TwoFactorScreen &s = pendingScreen();
        typeCode(testsupport::PlatformDemo::twoFactorCode());
        QTest::mouseClick(s.verifyButton(), Qt::LeftButton);
        QVERIFY(s.isBusy());
        QVERIFY(s.backButton()->isEnabled());
        QTest::mouseClick(s.backButton(), Qt::LeftButton);
        QTRY_VERIFY(m_fx.state().is<Unauthenticated>());
        // Confirms that the request really went out, so a late answer exists to be ignored.
        QTRY_COMPARE(verifyRequests(), 1);
        // The end of the busy state marks the verification as finished; checking the auth state
        // only before this would miss a late sign-in.
        QTRY_VERIFY(!s.isBusy());
        // The late, valid answer does not sign the user in after all.
        QCOMPARE(s.errorText(), QString());
        QVERIFY(m_fx.state().is<Unauthenticated>());
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTwoFactorScreen)
#include "tst_two_factor_screen.moc"
