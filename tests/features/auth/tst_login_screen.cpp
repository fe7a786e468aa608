#include <QTest>

#include "auth_screen_fixture.h"

#include "core/network/app_failure.h"
#include "domain/contracts/auth_repository.h"
#include "features/auth/login_screen.h"
#include "shared/snack_bar.h"
#include "services/session/session_store.h"
#include "shared/auth_form_views.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <stdexcept>

using namespace tervanis;
using tervanis::testsupport::StandInRoute;

namespace {

const QString kAgentEmail = QStringLiteral("agente@demo.tervanis.test");
// The demo platform answers this account's correct password with a request for a second factor
// instead of a session.
const QString kTwoFactorEmail = QStringLiteral("dosfactores@demo.tervanis.test");
const QString kPassword = QStringLiteral("Demo-1234");
const QString kLoginPath = QStringLiteral("/api/v1/auth/login");

// A sign-in back-end whose every call fails with the error the test chose.
class FailingAuthRepository : public AuthRepository
{
public:
    // The error must not be null, because every method rethrows it.
    explicit FailingAuthRepository(std::exception_ptr error) : m_error(std::move(error)) { }

    QCoro::Task<AuthResult> login(QString, QString) override
    {
        std::rethrow_exception(m_error);
        // The unreachable co_return turns the function into a coroutine, so the error travels
        // inside the task to whoever awaits it. Without it the call itself would throw. The other
        // methods do the same.
        co_return AuthResult {};
    }
    QCoro::Task<Session> verifyTwoFactor(QString, QString, bool) override
    {
        std::rethrow_exception(m_error);
        co_return Session {};
    }
    QCoro::Task<Tokens> refresh(QString, std::stop_token) override
    {
        std::rethrow_exception(m_error);
        co_return Tokens {};
    }
    QCoro::Task<> forgotPassword(QString) override
    {
        std::rethrow_exception(m_error);
        co_return;
    }
    QCoro::Task<SsoCheck> ssoCheck(QString) override
    {
        std::rethrow_exception(m_error);
        co_return SsoCheck {};
    }

private:
    std::exception_ptr m_error;
};

// Carries nothing but a signal that a coroutine can wait for. As the class is declared in this
// source file, the moc output has to be included at the end.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// The last e-mail arrives only when the test opens the gate.
class GatedEmailStore : public SecureSessionStore
{
public:
    // The gate is not owned and has to exist until a pending loadEmail has been let through.
    explicit GatedEmailStore(Gate *gate) : m_gate(gate) { }

    QCoro::Task<std::optional<QString>> loadEmail() override
    {
        // Waits for the next emission. A signal sent before this line is reached is not
        // remembered, so the test has to build the screen first and open the gate afterwards.
        co_await qCoro(m_gate, &Gate::opened);
        // Set before the real load runs, so it shows that the gate was passed, not that the e-mail
        // has already reached the field.
        delivered = true;
        co_return co_await SecureSessionStore::loadEmail();
    }

    bool delivered = false;

private:
    Gate *m_gate;
};

} // namespace

Q_DECLARE_METATYPE(FailureKind)

// The login screen driven like a user would, against the demo platform over real HTTPS.
class TestLoginScreen : public QObject
{
    Q_OBJECT

    test::AuthScreenFixture m_fx;
    // Holds a plain pointer to the fixture's container and so must be destroyed before it.
    std::unique_ptr<LoginScreen> m_screen;

    // Builds the container with the given overrides, then the screen on top of it, and shows it.
    // Routes, stored entries and the locale that should count from the start are set before this
    // call. The reference is valid until cleanup.
    LoginScreen &screen(std::vector<kit::Override> extra = {})
    {
        m_fx.makeContainer(std::move(extra));
        m_screen = std::make_unique<LoginScreen>(m_fx.container.get());
        m_screen->resize(1000, 760);
        m_screen->show();
        return *m_screen;
    }

    // Clears first, because the field may have been prefilled with the last e-mail, then types key
    // by key as a user would.
    static void type(AuthField *field, const QString &text)
    {
        field->input()->clear();
        QTest::keyClicks(field->input(), text);
    }

    // Works on m_screen, so screen() has to be called first. It returns right after the click,
    // while the sign-in may still be running.
    void fillAndSubmit(const QString &email, const QString &password)
    {
        type(m_screen->emailField(), email);
        type(m_screen->passwordField(), password);
        QTest::mouseClick(m_screen->submitButton(), Qt::LeftButton);
    }

    // Returns a null string when no snack bar exists, which compares equal to the empty text
    // expected in the tables.
    QString snackText() const
    {
        const auto *bar = m_screen->findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void init() { QVERIFY(m_fx.start()); }
    void cleanup()
    {
        m_screen.reset();
        m_fx.stop();
    }

    void signsInAndRemembersOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void signsInAndRemembersOnlyWhenAsked()
    {
        QFETCH(bool, remember);
        LoginScreen &s = screen();
        // Remembering is on by default, so only the second row has to click, and that click turns
        // it off.
        QVERIFY(s.remember());
        if (!remember) {
            QTest::mouseClick(s.rememberRow(), Qt::LeftButton);
        }
        QCOMPARE(s.remember(), remember);
        fillAndSubmit(kAgentEmail, kPassword);
        QTRY_VERIFY(m_fx.state().is<Authenticated>());
        QCOMPARE(s.errorText(), QString());
        // The session entry is written to the store asynchronously, so it may appear a little
        // later than the state change awaited above.
        QTRY_COMPARE(m_fx.store->entries().contains(QStringLiteral("tervanis.session")), remember);
        // The e-mail is kept for the next start even without "remember".
        QCOMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.email")), kAgentEmail);
    }

    void emailIsTrimmedAndPasswordSentAsTyped()
    {
        LoginScreen &s = screen();
        // Spaces around the e-mail are dropped, but a space in front of the password may belong to
        // it and has to reach the server.
        fillAndSubmit(QStringLiteral("  ") + kAgentEmail + QStringLiteral("  "), QStringLiteral(" ") + kPassword);
        // Busy is set within the click itself, before any answer can arrive. The wait that follows
        // therefore cannot end too early.
        QVERIFY(s.isBusy());
        QTRY_VERIFY(!s.isBusy());
        // value(0) yields a default request when none was made, so a missing request shows up as a
        // failed comparison and not as an access out of range.
        const QJsonObject body = m_fx.standIn->requestsTo(kLoginPath).value(0).json().toObject();
        QCOMPARE(body.value("email").toString(), kAgentEmail);
        QCOMPARE(body.value("password").toString(), QStringLiteral(" ") + kPassword);
        // The demo refuses the padded password with 401.
        QCOMPARE(s.errorText(), QStringLiteral("Tu sesión expiró. Inicia sesión de nuevo."));
        QVERIFY(m_fx.state().is<Unauthenticated>());
        QVERIFY(s.submitButton()->isEnabled());
    }

    // The rows give the language, the input and the expected message for each field; an empty
    // message means that the field is accepted.
    void validatorsStopTheRequest_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailMessage");
        QTest::addColumn<QString>("passwordMessage");
        QTest::newRow("no at sign") << "es"
                                    << "agente"
                                    << "x"
                                    << "Correo inválido"
                                    << "";
        QTest::newRow("empty password") << "es" << kAgentEmail << ""
                                        << ""
                                        << "Escribe tu contraseña";
        // Both fields are checked in one go, so both messages appear at once. An empty e-mail gets
        // the same message as one without an at sign.
        QTest::newRow("both, in English") << "en"
                                          << ""
                                          << ""
                                          << "Invalid email"
                                          << "Enter your password";
        // The check asks for no more than an at sign somewhere, so "@" alone passes and the server
        // decides about the rest.
        QTest::newRow("at sign anywhere passes") << "es"
                                                 << "@"
                                                 << "x"
                                                 << ""
                                                 << "";
    }
    void validatorsStopTheRequest()
    {
        QFETCH(QString, language);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailMessage);
        QFETCH(QString, passwordMessage);
        AppLocalizations::setLocale(QLocale(language));
        LoginScreen &s = screen();
        type(s.emailField(), email);
        type(s.passwordField(), password);
        QCOMPARE(s.emailField()->validationMessage(), QString()); // nothing shows before a submit
        // Return in the password field submits just like the button.
        QTest::keyClick(s.passwordField()->input(), Qt::Key_Return);
        QCOMPARE(s.emailField()->validationMessage(), emailMessage);
        QCOMPARE(s.passwordField()->validationMessage(), passwordMessage);
        // When both fields pass, exactly one request must go out. Otherwise the screen must not
        // even turn busy, and the log stays empty.
        if (emailMessage.isEmpty() && passwordMessage.isEmpty()) {
            QTRY_VERIFY(!s.isBusy());
            QCOMPARE(m_fx.standIn->requestsTo(kLoginPath).size(), 1);
        } else {
            QVERIFY(!s.isBusy());
            QCOMPARE(m_fx.standIn->requestsTo(kLoginPath).size(), 0);
        }
    }

    // A status from the server is turned into a fixed text, and the server's own message is not
    // shown. The status 0 in the last row is not used, since that connection is dropped.
    void failureShowsItsFixedText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("unauthorized") << 401 << false << "Tu sesión expiró. Inicia sesión de nuevo.";
        QTest::newRow("forbidden") << 403 << false << "No tienes permiso para ver esto.";
        QTest::newRow("not found") << 404 << false << "No se encontró la información.";
        QTest::newRow("rate limited") << 429 << false << "Demasiadas solicitudes. Intenta en un momento.";
        QTest::newRow("server") << 503 << false << "Error del servidor. Intenta más tarde.";
        // A status without a text of its own, such as 400, ends at the general message for
        // unexpected errors.
        QTest::newRow("bad request") << 400 << false << "Ocurrió un error inesperado.";
        QTest::newRow("connection dropped") << 0 << true << "Sin conexión con el servidor.";
    }
    void failureShowsItsFixedText()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, text);
        AppLocalizations::setLocale(QLocale(QLocale::English)); // the failure texts are Spanish in both
        StandInRoute &route = m_fx.standIn->on("POST", kLoginPath);
        if (drop) {
            route.drop();
        } else {
            // The body holds the message "no", which must not appear on the screen.
            route.status(status).json(QJsonObject {{"message", "no"}});
        }
        LoginScreen &s = screen();
        fillAndSubmit(kAgentEmail, kPassword);
        QTRY_VERIFY(!s.isBusy());
        QCOMPARE(s.errorText(), text);
        QVERIFY(m_fx.state().is<Unauthenticated>());
    }

    void failureOutsideHttpShowsItsText_data()
    {
        QTest::addColumn<bool>("appFailure");
        QTest::addColumn<QString>("text");
        QTest::newRow("inactive extension") << true << "Tu extensión está inactiva.";
        // An exception of another type gets the general sign-in text. What the exception says
        // ("boom") stays hidden.
        QTest::newRow("not an AppFailure") << false << "No se pudo iniciar sesión.";
    }
    void failureOutsideHttpShowsItsText()
    {
        QFETCH(bool, appFailure);
        QFETCH(QString, text);
        const std::exception_ptr error = appFailure
            ? std::make_exception_ptr(AppFailure(FailureKind::extensionInactive))
            : std::make_exception_ptr(std::runtime_error("boom"));
        // The pointer is converted to the interface type first, because the provider hands out the
        // repository as an AuthRepository.
        LoginScreen &s = screen({authRepositoryProvider.overrideWithValue(
            std::shared_ptr<AuthRepository>(std::make_shared<FailingAuthRepository>(error)))});
        fillAndSubmit(kAgentEmail, kPassword);
        QTRY_VERIFY(!s.isBusy());
        QCOMPARE(s.errorText(), text);
    }

    void secondFactorRequestedLeavesTheScreenToTheRouter()
    {
        LoginScreen &s = screen();
        fillAndSubmit(kTwoFactorEmail, kPassword);
        // The screen only causes the state change and does not open the next screen itself. The
        // pending state carries the e-mail for the second step.
        QTRY_VERIFY(m_fx.state().is<TwoFactorPending>());
        const AuthState afterLogin = m_fx.state();
        QVERIFY(afterLogin.is<TwoFactorPending>());
        QCOMPARE(afterLogin.as<TwoFactorPending>()->email, kTwoFactorEmail);
        // Asking for a second factor is not a failure: the screen leaves its busy state and shows
        // no error.
        QTRY_VERIFY(!s.isBusy());
        QCOMPARE(s.errorText(), QString());
    }

    void busyDisablesEveryActionUntilTheAnswer()
    {
        // The delay of 400 ms keeps the request open long enough for the checks below to see the
        // busy state.
        m_fx.standIn->on("POST", kLoginPath).delay(std::chrono::milliseconds(400)).status(401).json(QJsonObject {});
        LoginScreen &s = screen();
        fillAndSubmit(kAgentEmail, kPassword);
        QVERIFY(s.isBusy());
        QVERIFY(s.submitButton()->isBusy());
        QVERIFY(!s.submitButton()->isEnabled());
        QVERIFY(!s.ssoButton()->isEnabled());
        QVERIFY(!s.forgotButton()->isEnabled());
        QTest::mouseClick(s.rememberRow(), Qt::LeftButton);
        QVERIFY(s.remember()); // the row does not react while busy
        QTest::keyClick(s.passwordField()->input(), Qt::Key_Return); // no second sign-in beside the first
        QTRY_VERIFY(!s.isBusy());
        // One request proves that the Return key pressed while busy was ignored and not queued for
        // later.
        QCOMPARE(m_fx.standIn->requestsTo(kLoginPath).size(), 1);
        QVERIFY(s.submitButton()->isEnabled());
        QVERIFY(s.ssoButton()->isEnabled());
        QVERIFY(s.forgotButton()->isEnabled());
    }

    // The echo mode is what hides the text. The field starts hidden, and each click on the eye
    // switches it over and back.
    void eyeButtonShowsAndHidesThePassword()
    {
        LoginScreen &s = screen();
        QCOMPARE(s.passwordField()->input()->echoMode(), QLineEdit::Password);
        QTest::mouseClick(s.passwordToggle(), Qt::LeftButton);
        QCOMPARE(s.passwordField()->input()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(s.passwordToggle(), Qt::LeftButton);
        QCOMPARE(s.passwordField()->input()->echoMode(), QLineEdit::Password);
    }

    // Each row follows one way through single sign-on: the e-mail gives a domain, the domain is
    // checked on the server, and a page opens in the browser. Rows that stop early leave the later
    // columns empty.
    void singleSignOn_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status"); // 0: the demo's "not configured"
        QTest::addColumn<QString>("loginUrl");
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("checkedPath"); // empty: no request
        QTest::addColumn<QString>("openedUrl"); // empty: nothing opened; "API" stands for the API base URL
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("snack");
        const QString needsEmail = QStringLiteral("Escribe tu correo para continuar con SSO.");
        QTest::newRow("no at sign") << "agente" << 0 << "" << true << ""
                                    << "" << needsEmail << "";
        QTest::newRow("at sign first") << "@acme.io" << 0 << "" << true << ""
                                       << "" << needsEmail << "";
        // After trimming, the at sign is the last character, so there is no domain to ask about
        // and no request is made.
        QTest::newRow("at sign last") << "  agente@  " << 0 << "" << true << ""
                                      << "" << needsEmail << "";
        QTest::newRow("not configured, last at sign") << "a@b@Acme.io" << 0 << "" << true << "/api/v1/sso/check/Acme.io"
                                                      << ""
                                                      << "El inicio de sesión SSO no está configurado para Acme.io."
                                                      << "";
        QTest::newRow("enabled with its page")
            << "ana@acme.io" << 200 << "https://idp.acme.io/start?x=1" << true << "/api/v1/sso/check/acme.io"
            << "https://idp.acme.io/start?x=1"
            << ""
            << "Continúa en tu navegador para completar el inicio de sesión SSO.";
        // When the server names no page, the address is built from the API base URL, the path
        // /sso/login/ and the domain.
        QTest::newRow("enabled without a page") << "ana@acme.io" << 200 << "" << true << "/api/v1/sso/check/acme.io"
                                                << "API/sso/login/acme.io"
                                                << ""
                                                << "Continúa en tu navegador para completar el inicio de sesión SSO.";
        // The slashes in the domain become %2F, so "acme.io/../admin" remains a single path
        // segment and cannot lead to another route.
        QTest::newRow("domain escaped as one segment")
            << "ana@acme.io/../admin" << 200 << "" << true << "/api/v1/sso/check/acme.io%2F..%2Fadmin"
            << "API/sso/login/acme.io%2F..%2Fadmin"
            << ""
            << "Continúa en tu navegador para completar el inicio de sesión SSO.";
        // The address is listed as opened because the recording browser notes it before refusing.
        // The screen then shows an error and no snack bar.
        QTest::newRow("browser refuses") << "ana@acme.io" << 200 << "https://idp.acme.io/" << false
                                         << "/api/v1/sso/check/acme.io"
                                         << "https://idp.acme.io/"
                                         << "No se pudo abrir el navegador para el inicio de sesión SSO."
                                         << "";
        // The server may name any address, but one that is not a web page is refused before the
        // browser is asked, so nothing is recorded.
        QTest::newRow("page that is not a web page")
            << "ana@acme.io" << 200 << "file:///usr/bin/xterm" << true << "/api/v1/sso/check/acme.io"
            << ""
            << "No se pudo abrir el navegador para el inicio de sesión SSO."
            << "";
        QTest::newRow("server error") << "ana@acme.io" << 500 << "" << true << "/api/v1/sso/check/acme.io"
                                      << ""
                                      << "Error del servidor. Intenta más tarde."
                                      << "";
    }
    void singleSignOn()
    {
        QFETCH(QString, email);
        QFETCH(int, status);
        QFETCH(QString, loginUrl);
        QFETCH(bool, browserOpens);
        QFETCH(QString, checkedPath);
        QFETCH(QString, openedUrl);
        QFETCH(QString, error);
        QFETCH(QString, snack);
        // With status 0 the demo's own route stays in place, which answers that SSO is not
        // configured.
        if (status != 0) {
            m_fx.standIn->on("GET", "/api/v1/sso/check/:domain")
                .status(status)
                .json(QJsonObject {{"sso_enabled", status == 200}, {"login_url", loginUrl}});
        }
        m_fx.browserOpens = browserOpens;
        LoginScreen &s = screen();
        type(s.emailField(), email);
        QTest::mouseClick(s.ssoButton(), Qt::LeftButton);
        // Also right for the rows that make no request, where the screen is not busy after the
        // click and the wait ends at once.
        QTRY_VERIFY(!s.isSsoBusy());
        QCOMPARE(s.errorText(), error);
        QCOMPARE(snackText(), snack);
        const auto checks = m_fx.standIn->requests();
        if (checkedPath.isEmpty()) {
            QCOMPARE(m_fx.standIn->requestCount(), 0);
        } else {
            QCOMPARE(m_fx.standIn->requestCount(), 1);
            // The raw path is compared because decoding would turn %2F back into a slash and hide
            // a missing escape.
            QCOMPARE(QString::fromUtf8(m_fx.standIn->lastRequest().rawPath), checkedPath);
        }
        // The base URL is known only at run time, so the table uses a marker:
        // "API/sso/login/acme.io" becomes the base URL followed by "/sso/login/acme.io". Rows
        // without the marker are unchanged.
        openedUrl.replace(QStringLiteral("API"), AppEnv::apiBaseUrl());
        if (openedUrl.isEmpty()) {
            QVERIFY(m_fx.opened.isEmpty());
        } else {
            QCOMPARE(m_fx.opened.size(), 1);
            // The fully encoded form keeps the escapes visible, so the comparison covers them too.
            QCOMPARE(m_fx.opened.first().toString(QUrl::FullyEncoded), openedUrl);
        }
        QVERIFY(m_fx.state().is<Unauthenticated>()); // password sign-in stays available
    }

    // Sign-in and SSO exclude each other. The 300 ms delay leaves time to look at the buttons
    // while the check is running.
    void ssoBusyShowsTheRingAndBlocksSignIn()
    {
        m_fx.standIn->on("GET", "/api/v1/sso/check/:domain")
            .delay(std::chrono::milliseconds(300))
            .json(QJsonObject {{"sso_enabled", false}});
        LoginScreen &s = screen();
        type(s.emailField(), kAgentEmail);
        QTest::mouseClick(s.ssoButton(), Qt::LeftButton);
        QVERIFY(s.isSsoBusy());
        QVERIFY(!s.submitButton()->isEnabled());
        QVERIFY(!s.ssoButton()->isEnabled());
        QVERIFY(s.forgotButton()->isEnabled()); // the reset has no busy state of its own
        QTRY_VERIFY(!s.isSsoBusy());
        QVERIFY(s.submitButton()->isEnabled());
    }

    // The language changes while the check is under way. The error still comes in Spanish, the
    // language at the click, while the button's own label follows the switch.
    void ssoTextKeepsTheLanguageItStartedIn()
    {
        m_fx.standIn->on("GET", "/api/v1/sso/check/:domain")
            .delay(std::chrono::milliseconds(300))
            .json(QJsonObject {{"sso_enabled", false}});
        LoginScreen &s = screen();
        // The typed domain contains markup. It must appear in the message letter by letter, which
        // is why the labels below have to use plain text.
        type(s.emailField(), QStringLiteral("ana@<b>acme</b>.io"));
        QTest::mouseClick(s.ssoButton(), Qt::LeftButton);
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QTRY_VERIFY(!s.isSsoBusy());
        QCOMPARE(s.errorText(), QStringLiteral("El inicio de sesión SSO no está configurado para <b>acme</b>.io."));
        QCOMPARE(s.ssoButton()->text(), QStringLiteral("Sign in with SSO"));
        const auto labels = s.errorBox()->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // Status 0 marks the row that must not send a request. The other rows set the server's answer
    // to the reset request.
    void passwordReset_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("error");
        const QString failed
            = QStringLiteral("No se pudo enviar el correo de recuperación. Revisa el correo o inténtalo más tarde.");
        QTest::newRow("empty e-mail") << "   " << 0 << ""
                                      << "Escribe tu correo para recuperar la contraseña.";
        // The reset is less strict than the sign-in: any text left after trimming is sent, here
        // "agente".
        QTest::newRow("sent, no at sign needed")
            << " agente " << 200 << "Te enviamos un correo para restablecer la contraseña."
            << "";
        // A refused reset is reported twice with the same text, in the snack bar and in the error
        // box.
        QTest::newRow("refused") << kAgentEmail << 500 << failed << failed;
    }
    void passwordReset()
    {
        QFETCH(QString, email);
        QFETCH(int, status);
        QFETCH(QString, snack);
        QFETCH(QString, error);
        if (status != 0) {
            m_fx.standIn->on("POST", "/api/v1/auth/forgot-password").status(status).json(QJsonObject {{"ok", true}});
        }
        LoginScreen &s = screen();
        type(s.emailField(), email);
        QTest::mouseClick(s.forgotButton(), Qt::LeftButton);
        // An empty e-mail is refused within the click, so the result can be checked without
        // waiting.
        if (status == 0) {
            QCOMPARE(s.errorText(), error);
            QCOMPARE(m_fx.standIn->requestCount(), 0);
            return;
        }
        // The reset has no busy state to wait for, so the arrival of the snack bar marks its end.
        // The error text can be compared directly after that.
        QTRY_COMPARE(snackText(), snack);
        QCOMPARE(s.errorText(), error);
        // The server has to receive the trimmed address: " agente " is sent as "agente".
        QCOMPARE(m_fx.standIn->lastRequest().json().toObject().value("email").toString(), email.trimmed());
    }

    // The stored e-mail is loaded asynchronously and may arrive after the user has begun to type.
    // It may fill an empty field but must not overwrite what was typed.
    void lastEmailPrefillsOnlyAnEmptyField_data()
    {
        QTest::addColumn<QString>("typedFirst");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty field is filled") << "" << kAgentEmail;
        QTest::newRow("typed text stays") << "otra@empresa.com"
                                          << "otra@empresa.com";
    }
    void lastEmailPrefillsOnlyAnEmptyField()
    {
        QFETCH(QString, typedFirst);
        QFETCH(QString, expected);
        // Put into the store before the screen exists, so that the load finds it once the gate
        // opens.
        m_fx.store->setEntry(QStringLiteral("tervanis.email"), kAgentEmail);
        Gate gate;
        auto gated = std::make_shared<GatedEmailStore>(&gate);
        // Only the session store is replaced. Its e-mail load now waits for the gate, which gives
        // the test time to type first.
        LoginScreen &s = screen({sessionStoreProvider.overrideWithValue(std::shared_ptr<SessionStore>(gated))});
        type(s.emailField(), typedFirst);
        // Comes after the typing, so the stored e-mail arrives at a field that already has its
        // text, or was left empty in the first row.
        Q_EMIT gate.opened();
        QTRY_VERIFY(gated->delivered);
        // The flag is raised before the load finishes, so the field gets some time to take on the
        // expected text.
        QTRY_COMPARE(s.emailField()->text(), expected);
    }

    // The layout changes at 820 pixels: 819 is still narrow and 820 is already wide.
    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("819") << 819 << false;
        QTest::newRow("820") << 820 << true;
        QTest::newRow("1400") << 1400 << true;
        QTest::newRow("420") << 420 << false;
    }
    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        LoginScreen &s = screen();
        s.resize(width, 700);
        // isVisibleTo asks about visibility within the screen, so the answer does not depend on
        // whether the window itself is on display. The panel and the small logo replace each
        // other, and exactly one of them is expected.
        QCOMPARE(s.brandPanel()->isVisibleTo(&s), wide);
        QCOMPARE(s.narrowLogo()->isVisibleTo(&s), !wide);
    }

    // A screen that is already open takes on a new language as soon as the locale is set, without
    // being rebuilt. The fixture's stop() returns to Spanish, so the next test starts from there.
    void textsFollowTheLanguage()
    {
        LoginScreen &s = screen();
        QCOMPARE(s.submitButton()->text(), QStringLiteral("Iniciar sesión"));
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(s.submitButton()->text(), QStringLiteral("Sign in"));
        QCOMPARE(s.ssoButton()->text(), QStringLiteral("Sign in with SSO"));
        QCOMPARE(s.forgotButton()->text(), QStringLiteral("Forgot your password?"));
    }
};

// The test creates real widgets and sends them input events, so it needs the full application
// object and not just a core one.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
