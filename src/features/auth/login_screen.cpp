/*
 * Builds the sign-in form and runs its three actions: password sign-in, single sign-on and the
 * request for a password reset. An action enters through a small guard method that returns while a
 * conflicting one is running, and then starts a coroutine without waiting for it. The flags m_busy
 * and m_ssoBusy are shared by the guards and updateButtons, so keyboard and buttons follow the
 * same rules. The screen can be destroyed while a coroutine waits, so the coroutines test a
 * QPointer before they touch members again. Results appear in the error view or a snack bar.
 */
#include "features/auth/login_screen.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "domain/contracts/auth_repository.h"
#include "kit/async/fire_and_forget.h"
#include "shared/browser_opener.h"
#include "shared/snack_bar.h"
#include "services/session/auth_controller.h"
#include "services/session/session_store.h"
#include "shared/auth_form_views.h"
#include "shared/brand_image.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kButtonHeight = 44;
constexpr int kSsoRingSize = 18;
constexpr int kIconSize = 18;
constexpr int kBrandLogoWidth = 260;
constexpr int kNarrowLogoHeight = 56;
// Stretch factors of the wide layout: of 900 pixels the brand panel gets about 500 and the form
// 400, as far as their minimum sizes allow. With the panel hidden the form takes the whole width.
constexpr int kBrandPanelStretch = 5;
constexpr int kFormColumnStretch = 4;
constexpr int kColumnMargin = 24;
constexpr qreal kTaglineOpacity = 0.7;

// The left half of the wide layout: the brand's gradient with the white logo, headline and tagline.
class BrandPanel : public QWidget
{
public:
    explicit BrandPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("BrandPanel"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(56, 56, 56, 56);
        outer->addStretch(1);
        auto *block = new QVBoxLayout;
        block->setSpacing(20);
        block->addWidget(new BrandImage(QStringLiteral("assets/images/logo-w.png"), kBrandLogoWidth), 0, Qt::AlignLeft);
        // These texts are read once, when the panel is built; retranslate does not touch them.
        auto *headline = plainLabel(
            AppLocalizations::brandHeadlineFirst() + QLatin1Char('\n') + AppLocalizations::brandHeadlineSecond(), this);
        headline->setProperty("tvRole", QStringLiteral("onBrand"));
        headline->setFont(themeFont(32, 600));
        auto *tagline = plainLabel(AppLocalizations::brandTagline(), this);
        tagline->setProperty("tvRole", QStringLiteral("onBrand"));
        tagline->setFont(themeFont(15, 400));
        tagline->setWordWrap(true);
        auto *fade = new QGraphicsOpacityEffect(tagline);
        fade->setOpacity(kTaglineOpacity);
        // The label takes ownership of the effect, which fades the tagline and leaves the headline
        // at full strength.
        tagline->setGraphicsEffect(fade);
        block->addWidget(headline);
        block->addWidget(tagline);
        outer->addLayout(block);
        outer->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Built from the current rectangle at each paint, so the gradient runs from corner to
        // corner at any size.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, AppColors::brandInk());
        gradient.setColorAt(1, AppColors::brandDeep());
        p.fillRect(rect(), gradient);
    }
};

// The whole row flips "remember"; the checkbox only shows the value.
class RememberRow : public QFrame
{
public:
    // The row holds no value of its own: the callback changes m_remember in LoginScreen, and
    // setRemember then updates the checkbox.
    RememberRow(QWidget *parent, std::function<void()> onToggle) : QFrame(parent), m_onToggle(std::move(onToggle))
    {
        setObjectName(QStringLiteral("RememberRow"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release, so a press can still be cancelled by moving off the row before letting
        // go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            toggle();
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            toggle();
            return;
        }
        // The base class ignores other keys, which lets them travel on to the parent.
        QFrame::keyPressEvent(event);
    }

private:
    void toggle()
    {
        if (isEnabled() && m_onToggle) {
            m_onToggle();
        }
    }

    std::function<void()> m_onToggle;
};

// Where single sign-on continues: the address the back end gave, else the API's own sign-on page for the
// domain (the domain escaped as one path segment).
QUrl ssoLoginUrl(const QString &loginUrl, const QString &domain)
{
    if (!loginUrl.isEmpty()) {
        // The result can be invalid or of another scheme, which is why runSso passes it through
        // isWebUrl before the browser opener sees it.
        return QUrl(loginUrl, QUrl::StrictMode);
    }
    // A domain typed as "a/b" becomes "a%2Fb", so its slash cannot add a path segment.
    return QUrl(
        AppEnv::apiBaseUrl() + QStringLiteral("/sso/login/") + QString::fromLatin1(QUrl::toPercentEncoding(domain)),
        QUrl::StrictMode);
}

} // namespace

LoginScreen::LoginScreen(kit::ProviderContainer *container, QWidget *parent)
    : AuthPage(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("LoginScreen"));

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_brandPanel = new BrandPanel(this);
    columns->addWidget(m_brandPanel, kBrandPanelStretch);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent here because setWidget below hands it to the scroll area, which then owns it.
    auto *formColumn = new QWidget;
    auto *formLayout = new QVBoxLayout(formColumn);
    // The top margin is 24 + 24 = 48, more than on the other sides, as the caption bar lies over
    // the top edge of the page.
    formLayout->setContentsMargins(kColumnMargin, kColumnMargin + 24, kColumnMargin, kColumnMargin);
    scroll->setWidget(formColumn);
    columns->addWidget(scroll, kFormColumnStretch);

    auto *card = new AuthCard(formColumn);
    // Equal stretches above and below keep the card centred vertically; when the window is too low
    // for it, the scroll area takes over.
    formLayout->addStretch(1);
    formLayout->addWidget(card, 0, Qt::AlignHCenter);
    formLayout->addStretch(1);
    QVBoxLayout *form = card->contentLayout();

    m_narrowLogo = new BrandImage(QStringLiteral("assets/images/logo.png"), std::nullopt, kNarrowLogoHeight);
    form->addWidget(m_narrowLogo, 0, Qt::AlignHCenter);

    m_header = new AuthBrandHeader({}, {}, card);
    form->addWidget(m_header);

    m_email = new AuthField({}, card);
    m_email->setHint(AppLocalizations::emailHint());
    m_email->setKeyboard(AuthField::Keyboard::email);
    m_email->setAutofillHints({QStringLiteral("email")});
    // Asks for nothing more than an @ sign. The message is looked up when the validator runs, so
    // it comes in the language current at that moment.
    m_email->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.contains(QLatin1Char('@'))) {
            return std::nullopt;
        }
        return AppLocalizations::current().invalidEmail();
    });
    m_email->setSubmit([this](const QString &) { submit(); });
    form->addWidget(m_email);

    m_password = new AuthField({}, card);
    m_password->setObscured(true);
    m_password->setAutofillHints({QStringLiteral("password")});
    m_password->setValidator([](const QString &text) -> std::optional<QString> {
        if (!text.isEmpty()) {
            return std::nullopt;
        }
        return AppLocalizations::current().enterPassword();
    });
    m_password->setSubmit([this](const QString &) { submit(); });
    m_eye = new QToolButton;
    m_eye->setObjectName(QStringLiteral("PasswordToggle"));
    m_eye->setProperty("tvRole", QStringLiteral("iconButton"));
    m_eye->setFont(AppIcons::font(kIconSize));
    m_eye->setCursor(Qt::PointingHandCursor);
    // Reachable by Tab but not focused by a click, so showing the password with the mouse leaves
    // the caret in the field.
    m_eye->setFocusPolicy(Qt::TabFocus);
    connect(m_eye, &QToolButton::clicked, this, [this] { setObscured(!m_obscure); });
    m_password->setTrailing(m_eye);
    form->addWidget(m_password);

    m_rememberRow = new RememberRow(card, [this] { setRemember(!m_remember); });
    auto *rememberLayout = new QHBoxLayout(m_rememberRow);
    rememberLayout->setContentsMargins(0, 2, 0, 2);
    rememberLayout->setSpacing(10);
    m_rememberBox = new QCheckBox(m_rememberRow);
    // Clicks must pass through to the row. A checkbox that took them would flip itself without
    // changing m_remember, and the two would disagree.
    m_rememberBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rememberBox->setFocusPolicy(Qt::NoFocus);
    rememberLayout->addWidget(m_rememberBox, 0, Qt::AlignTop);
    auto *rememberText = new QVBoxLayout;
    rememberText->setSpacing(2);
    m_rememberLabel = plainLabel({}, m_rememberRow);
    m_rememberLabel->setFont(themeFont(13, 500));
    m_rememberNote = plainLabel({}, m_rememberRow);
    m_rememberNote->setProperty("tvRole", QStringLiteral("faint"));
    m_rememberNote->setFont(themeFont(11, 400));
    m_rememberNote->setWordWrap(true);
    rememberText->addWidget(m_rememberLabel);
    rememberText->addWidget(m_rememberNote);
    rememberLayout->addLayout(rememberText, 1);
    auto *lock = plainLabel(AppIcons::glyph(AppIcons::lockOutline), m_rememberRow);
    lock->setProperty("tvRole", QStringLiteral("faint"));
    lock->setFont(AppIcons::font(16));
    rememberLayout->addWidget(lock, 0, Qt::AlignVCenter);
    form->addWidget(m_rememberRow);

    m_error = new AuthError({}, card);
    m_error->hide();
    form->addWidget(m_error);

    m_submit = new AuthPrimaryButton({}, card);
    m_submit->setObjectName(QStringLiteral("SignInButton"));
    m_submit->setFixedHeight(kButtonHeight);
    form->addWidget(m_submit);

    m_sso = new QPushButton(card);
    m_sso->setObjectName(QStringLiteral("SsoButton"));
    m_sso->setProperty("tvRole", QStringLiteral("outlined"));
    m_sso->setFixedHeight(kButtonHeight);
    m_sso->setCursor(Qt::PointingHandCursor);
    m_sso->setIconSize(QSize(kIconSize, kIconSize));
    // The ring is a child of the button and in no layout, so resizeEvent and setSsoBusy place it
    // by hand.
    m_ssoRing = new ProgressRing(kSsoRingSize, m_sso);
    m_ssoRing->hide();
    connect(m_sso, &QPushButton::clicked, this, &LoginScreen::startSso);
    form->addWidget(m_sso);

    m_forgot = new QPushButton(card);
    m_forgot->setObjectName(QStringLiteral("ForgotPasswordButton"));
    m_forgot->setProperty("tvRole", QStringLiteral("textButton"));
    m_forgot->setCursor(Qt::PointingHandCursor);
    connect(m_forgot, &QPushButton::clicked, this, &LoginScreen::requestPasswordReset);
    form->addWidget(m_forgot, 0, Qt::AlignHCenter);

    form->addWidget(new BrevaltFooter(card));

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &LoginScreen::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, &LoginScreen::updateSsoIcon);

    // The labels were created empty and are filled here. These calls bring the widgets in line
    // with the state fields and must follow the creation of all of them.
    retranslate();
    setObscured(true);
    setRemember(true);
    updateButtons();
    updateSsoIcon();
    updateLayoutForWidth();
    startWatching();
    // Runs beside the form, which is usable while the stored address is being read.
    kit::fireAndForget(prefillEmail());
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::refresh(kit::WidgetRef &)
{
    // Nothing watched: the screen acts through the auth controller and the router replaces it.
}

QString LoginScreen::errorText() const
{
    // isHidden() tells whether the error view itself was hidden, while isVisible() would also be
    // false when just its window is not shown.
    return m_error->isHidden() ? QString() : m_error->message();
}

void LoginScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.signIn());
    m_header->setSubtitle(l10n.signInSubtitle());
    m_email->setLabel(l10n.emailLabel());
    m_password->setLabel(l10n.passwordLabel());
    m_rememberLabel->setText(l10n.rememberSession());
    m_rememberNote->setText(l10n.rememberSessionNote());
    m_submit->setLabel(l10n.signIn());
    // Stays empty during single sign-on, so a language change at that time does not put text under
    // the ring.
    m_sso->setText(m_ssoBusy ? QString() : l10n.signInWithSso());
    m_forgot->setText(l10n.forgotPassword());
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    AuthPage::resizeEvent(event);
    updateLayoutForWidth();
    // Centres the ring: in a button 300 wide and 44 high, a ring of 18 goes to (300 - 18) / 2 =
    // 141 and (44 - 18) / 2 = 13.
    m_ssoRing->move((m_sso->width() - m_ssoRing->width()) / 2, (m_sso->height() - m_ssoRing->height()) / 2);
}

void LoginScreen::updateLayoutForWidth()
{
    // The limit itself counts as wide. The two logos take turns, so the brand shows once in either
    // layout.
    const bool wide = width() >= wideMinWidth;
    m_brandPanel->setVisible(wide);
    m_narrowLogo->setVisible(!wide);
}

void LoginScreen::setError(const QString &error)
{
    m_error->setMessage(error);
    // An empty text hides the view, so setError({}) is the way to clear an error.
    m_error->setVisible(!error.isEmpty());
}

void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
    // The row is locked while sign-in runs, so the choice shown stays the one passed to login.
    m_rememberRow->setEnabled(!busy);
    updateButtons();
}

void LoginScreen::setSsoBusy(bool busy)
{
    m_ssoBusy = busy;
    m_ssoRing->setVisible(busy);
    // Centred again here because resizeEvent follows the size of the screen, not that of the
    // button.
    m_ssoRing->move((m_sso->width() - m_ssoRing->width()) / 2, (m_sso->height() - m_ssoRing->height()) / 2);
    m_sso->setText(busy ? QString() : AppLocalizations::current().signInWithSso());
    updateSsoIcon();
    updateButtons();
}

void LoginScreen::setRemember(bool remember)
{
    m_remember = remember;
    m_rememberBox->setChecked(remember);
}

void LoginScreen::setObscured(bool obscured)
{
    m_obscure = obscured;
    m_password->setObscured(obscured);
    m_eye->setText(AppIcons::glyph(obscured ? AppIcons::visibilityOff : AppIcons::visibility));
}

void LoginScreen::updateButtons()
{
    const bool idle = !m_busy && !m_ssoBusy;
    // The submit button gets an empty action unless both flags are clear. The reset button depends
    // on m_busy alone and so stays usable during single sign-on, matching the test in
    // requestPasswordReset.
    m_submit->setAction(idle ? std::function<void()>([this] { submit(); }) : std::function<void()>());
    m_sso->setEnabled(idle);
    m_forgot->setEnabled(!m_busy);
}

void LoginScreen::updateSsoIcon()
{
    m_sso->setIcon(m_ssoBusy ? QIcon() : AppIcons::icon(AppIcons::badge, AppColors::textMuted(), kIconSize));
}

void LoginScreen::submit()
{
    // Enter in a field must not start a second sign-in beside a running one.
    if (m_busy || m_ssoBusy) {
        return;
    }
    kit::fireAndForget(runSubmit());
}

void LoginScreen::startSso()
{
    if (m_busy || m_ssoBusy) {
        return;
    }
    kit::fireAndForget(runSso());
}

void LoginScreen::requestPasswordReset()
{
    if (m_busy) {
        return;
    }
    kit::fireAndForget(runForgot());
}

QCoro::Task<> LoginScreen::prefillEmail()
{
    // Taken before the first co_await; it turns null if the screen is destroyed during the wait.
    QPointer<LoginScreen> self(this);
    std::optional<QString> email;
    try {
        // The shared pointer lives in the coroutine and keeps the store alive until the read is
        // done.
        const std::shared_ptr<SessionStore> store = widgetRef().read(sessionStoreProvider);
        email = co_await store->loadEmail();
    } catch (...) {
        // A failed read leaves the field as it is.
    }
    // The test of self must come first, as m_email belongs to the screen. Text typed during the
    // read is kept and not replaced by the stored address.
    if (!self || !email || email->isEmpty() || !m_email->text().isEmpty()) {
        co_return;
    }
    m_email->input()->setText(*email);
}

QCoro::Task<> LoginScreen::runSubmit()
{
    // Run both validators, so both messages show at once.
    const bool emailValid = m_email->validate();
    const bool passwordValid = m_password->validate();
    if (!emailValid || !passwordValid) {
        co_return;
    }
    QPointer<LoginScreen> self(this);
    // Both values are copied before the wait, so later typing does not affect this attempt. The
    // address is trimmed, but the password is passed on as typed because blanks may be part of it.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    setBusy(true);
    setError({});
    QString error;
    try {
        co_await widgetRef().notifier(authControllerProvider).login(email, password, m_remember);
    } catch (const AppFailure &failure) {
        error = AppLocalizations::failureMessage(failure.kind());
    } catch (...) {
        error = AppLocalizations::loginFailed();
    }
    if (!self) {
        co_return;
    }
    setBusy(false);
    if (!error.isEmpty()) {
        setError(error);
    }
}

QCoro::Task<> LoginScreen::runSso()
{
    // A copy, so the messages of this run stay in one language even if it changes during the wait.
    const AppLocalizations l10n = AppLocalizations::current();
    const QString email = m_email->text().trimmed();
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == email.size() - 1) {
        setError(l10n.ssoNeedsEmail());
        co_return;
    }
    const QString domain = email.mid(at + 1);
    QPointer<LoginScreen> self(this);
    setSsoBusy(true);
    setError({});
    QString error;
    bool opened = false;
    try {
        const std::shared_ptr<AuthRepository> repository = widgetRef().read(authRepositoryProvider);
        const SsoCheck check = co_await repository->ssoCheck(domain);
        // Both tests are needed before going on, because the browser opener is read through the
        // screen's container.
        if (!self || !self->widgetRef().hasContainer()) {
            co_return;
        }
        if (!check.enabled) {
            error = l10n.ssoNotConfigured(domain);
        } else {
            const QUrl url = ssoLoginUrl(check.loginUrl, domain);
            // An address that is not a web page is never handed to the desktop; it reads as "could not open".
            opened = isWebUrl(url) && widgetRef().read(browserOpenerProvider)(url);
            if (!opened) {
                error = l10n.ssoBrowserFailed();
            }
        }
    } catch (const AppFailure &failure) {
        error = AppLocalizations::failureMessage(failure.kind());
    } catch (...) {
        error = l10n.ssoStartFailed();
    }
    // Needed a second time: an exception from the check skips the test inside the try block.
    if (!self) {
        co_return;
    }
    // The error is set only where the browser did not open, so the user gets one of the two
    // messages. Sign-on goes on in the browser and the form becomes usable again at once.
    if (opened) {
        SnackBar::show(this, l10n.ssoContinueInBrowser());
    }
    if (!error.isEmpty()) {
        setError(error);
    }
    setSsoBusy(false);
}

QCoro::Task<> LoginScreen::runForgot()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QString email = m_email->text().trimmed();
    // Unlike sign-in, this asks only that the field is not blank and does not run the validators.
    if (email.isEmpty()) {
        setError(l10n.forgotNeedsEmail());
        co_return;
    }
    setError({});
    QPointer<LoginScreen> self(this);
    bool sent = true;
    try {
        co_await widgetRef().notifier(authControllerProvider).forgotPassword(email);
    } catch (...) {
        // Failures are not told apart here; whatever the cause, the user gets the same message.
        sent = false;
    }
    if (!self) {
        co_return;
    }
    if (sent) {
        SnackBar::show(this, l10n.resetEmailSent());
    } else {
        // Shown in both places: the snack bar draws attention, and the text in the form stays
        // until the next setError.
        SnackBar::show(this, l10n.resetEmailFailed());
        setError(l10n.resetEmailFailed());
    }
}

} // namespace tervanis
