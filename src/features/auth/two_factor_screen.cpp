/*
 * Takes the code for the second step of a sign-in, hands it to the auth controller and shows how
 * long the pending sign-in still lasts. A timer calls tick(), which works out m_remaining from the
 * expiry and the clock; the countdown's text and colours follow from that value, and the verify
 * button from it and m_busy. The button and the field's submit both go through verify() to the
 * coroutine runVerify(), which keeps m_busy set while the request runs. Switching between app and
 * backup codes flips m_backup, and retranslate() turns that into texts and keyboard.
 */
#include "features/auth/two_factor_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/auth_form_views.h"
#include "shared/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kTwoFactorScreenButtonHeight = 44;
constexpr int kTwoFactorScreenColumnMargin = 24;
// A lower bound only: runVerify() turns away shorter app codes, while a longer one is still sent.
constexpr qsizetype kAppCodeLength = 6;

// Qt does not re-evaluate style sheet rules that select on a property when the property changes,
// hence the restyle. The comparison spares that work on the ticks where the role stays the same.
void setRole(QWidget *widget, const char *role)
{
    const QString value = QString::fromLatin1(role);
    if (widget->property("tvRole").toString() != value) {
        widget->setProperty("tvRole", value);
        restyle(widget);
    }
}

} // namespace

TwoFactorScreen::TwoFactorScreen(
    const QString &email, const QDateTime &expiresAt, kit::ProviderContainer *container, QWidget *parent)
    : AuthPage(parent), kit::Consumer(this, container), m_emailText(email), m_expiresAt(expiresAt)
{
    setObjectName(QStringLiteral("TwoFactorScreen"));
    // Taken once, so the screen keeps this clock for its lifetime; now() uses the system's UTC
    // time if it is empty.
    m_clock = widgetRef().read(authHooksProvider).now;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The column fills the viewport, so the stretches around the card can centre it; in a window
    // too low for the card the page scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kTwoFactorScreenColumnMargin, kTwoFactorScreenColumnMargin + 24, kTwoFactorScreenColumnMargin, kTwoFactorScreenColumnMargin);
    scroll->setWidget(column);
    outer->addWidget(scroll);

    auto *card = new AuthCard(column);
    columnLayout->addStretch(1);
    columnLayout->addWidget(card, 0, Qt::AlignHCenter);
    columnLayout->addStretch(1);
    QVBoxLayout *form = card->contentLayout();

    m_header = new AuthBrandHeader({}, {}, card);
    form->addWidget(m_header);

    m_email = plainLabel(email, card);
    m_email->setObjectName(QStringLiteral("PendingEmail"));
    m_email->setProperty("tvRole", QStringLiteral("muted"));
    m_email->setFont(AppTheme::bodySmall().font());
    m_email->setAlignment(Qt::AlignHCenter);
    m_email->setWordWrap(true);
    form->addWidget(m_email);

    m_code = new AuthField({}, card);
    m_code->setSubmit([this](const QString &) { verify(); });
    form->addWidget(m_code);

    auto *countdown = new QHBoxLayout;
    countdown->setSpacing(6);
    m_countdownIcon = plainLabel(AppIcons::glyph(AppIcons::timer), card);
    m_countdownIcon->setFont(AppIcons::font(16));
    m_countdownText = plainLabel({}, card);
    m_countdownText->setObjectName(QStringLiteral("Countdown"));
    QFont figures = AppTheme::bodySmall().font();
    figures.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_countdownText->setFont(figures);
    countdown->addStretch(1);
    countdown->addWidget(m_countdownIcon);
    countdown->addWidget(m_countdownText);
    countdown->addStretch(1);
    form->addLayout(countdown);

    m_error = new AuthError({}, card);
    m_error->hide();
    form->addWidget(m_error);

    m_verify = new AuthPrimaryButton({}, card);
    m_verify->setObjectName(QStringLiteral("VerifyButton"));
    m_verify->setFixedHeight(kTwoFactorScreenButtonHeight);
    form->addWidget(m_verify);

    m_mode = new QPushButton(card);
    m_mode->setObjectName(QStringLiteral("CodeModeButton"));
    m_mode->setProperty("tvRole", QStringLiteral("textButton"));
    m_mode->setCursor(Qt::PointingHandCursor);
    connect(m_mode, &QPushButton::clicked, this, &TwoFactorScreen::toggleBackup);
    form->addWidget(m_mode, 0, Qt::AlignHCenter);

    m_back = new QPushButton(card);
    m_back->setObjectName(QStringLiteral("BackButton"));
    m_back->setProperty("tvRole", QStringLiteral("textButton"));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, &TwoFactorScreen::goBack);
    form->addWidget(m_back, 0, Qt::AlignHCenter);

    form->addWidget(new BrevaltFooter(card));

    m_ticker = new QTimer(this);
    m_ticker->setInterval(tickInterval);
    connect(m_ticker, &QTimer::timeout, this, &TwoFactorScreen::tick);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &TwoFactorScreen::retranslate);

    // m_remaining is still zero here, so retranslate() first writes the expired text. tick()
    // replaces it before control returns to the event loop, so it must follow directly.
    retranslate();
    tick();
    m_ticker->start();
    startWatching();
    m_code->input()->setFocus();
}

TwoFactorScreen::~TwoFactorScreen() = default;

void TwoFactorScreen::refresh(kit::WidgetRef &)
{
    // Nothing watched: the route gives the pending sign-in.
}

// Runs tick() at once instead of waiting for the timer, so a later expiry brings an expired screen
// back to life immediately. The typed code, the error and the chosen mode stay as they are.
void TwoFactorScreen::setPending(const QString &email, const QDateTime &expiresAt)
{
    m_emailText = email;
    m_expiresAt = expiresAt;
    m_email->setText(email);
    tick();
}

// Two digits are a minimum width, and minutes do not roll over into hours: 125 s gives 125 / 60 =
// 2 and 125 % 60 = 5, so "02:05". Negative values read "00:00".
QString TwoFactorScreen::formatRemaining(std::chrono::seconds remaining)
{
    const qint64 total = std::max<qint64>(0, remaining.count());
    return QStringLiteral("%1:%2").arg(total / 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString TwoFactorScreen::errorText() const
{
    // isHidden() looks at the box's own flag, so the text is reported even while the page itself
    // is not on screen.
    return m_error->isHidden() ? QString() : m_error->message();
}

QDateTime TwoFactorScreen::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void TwoFactorScreen::tick()
{
    // Parts of a second are dropped: 59.9 s left reads 00:59.
    const qint64 left = m_expiresAt.isValid() ? now().msecsTo(m_expiresAt) : 0;
    // An invalid or past expiry ends up as zero, which isExpired() reads as expired. With 90500 ms
    // left this gives 90 s; with 900 ms left it already gives 0, so the screen expires within the
    // last second before m_expiresAt.
    m_remaining = std::chrono::seconds(std::max<qint64>(0, left) / 1000);
    updateCountdown();
    updateButtons();
}

// Serves a language change and a mode switch alike, as most texts depend on m_backup. An error
// already on show is left alone and keeps the language it was raised in.
void TwoFactorScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.twoFactorTitle());
    m_header->setSubtitle(m_backup ? l10n.twoFactorSubtitleBackup() : l10n.twoFactorSubtitleApp());
    m_code->setLabel(m_backup ? l10n.codeLabelBackup() : l10n.codeLabelApp());
    m_code->setHint(m_backup ? AppLocalizations::codeHintBackup() : AppLocalizations::codeHintApp());
    m_code->setKeyboard(m_backup ? AuthField::Keyboard::text : AuthField::Keyboard::number);
    m_verify->setLabel(l10n.verify());
    m_mode->setText(m_backup ? l10n.useAppCode() : l10n.useBackupCode());
    m_back->setText(l10n.back());
    updateCountdown();
}

void TwoFactorScreen::updateCountdown()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool expired = isExpired();
    m_countdownText->setText(expired ? l10n.codeExpired() : l10n.expiresIn() + formatRemaining(m_remaining));
    setRole(m_countdownText, expired ? "danger" : "faint");
    setRole(m_countdownIcon, expired ? "danger" : "faint");
}

void TwoFactorScreen::updateButtons()
{
    const bool canVerify = !m_busy && !isExpired();
    // The action is exchanged only when the state flips, so the regular ticks leave the button
    // untouched. An empty function takes the action away.
    if (canVerify != m_verify->isEnabled()) {
        m_verify->setAction(canVerify ? std::function<void()>([this] { verify(); }) : std::function<void()>());
    }
    // A mode switch clears the field, which must not happen under a running check. After expiry
    // the switch stays usable.
    m_mode->setEnabled(!m_busy);
}

// An empty text hides the box, so setError({}) is how the other methods clear it.
void TwoFactorScreen::setError(const QString &error)
{
    m_error->setMessage(error);
    m_error->setVisible(!error.isEmpty());
}

void TwoFactorScreen::setBusy(bool busy)
{
    // Set before updateButtons(), which reads it.
    m_busy = busy;
    m_verify->setBusy(busy);
    updateButtons();
}

void TwoFactorScreen::verify()
{
    // Enter must not send the code a second time while the first check runs.
    if (m_busy) {
        return;
    }
    kit::fireAndForget(runVerify());
}

void TwoFactorScreen::toggleBackup()
{
    m_backup = !m_backup;
    // What was typed for one kind of code is no use for the other, and neither is its error.
    m_code->input()->clear();
    setError({});
    retranslate();
}

// Gives up the pending sign-in by logging out. The button stays enabled during a check, so
// runVerify() has to expect the screen to vanish while it waits.
void TwoFactorScreen::goBack()
{
    kit::fireAndForget(widgetRef().notifier(authControllerProvider).logout(QStringLiteral("TwoFactorScreen.back")));
}

QCoro::Task<> TwoFactorScreen::runVerify()
{
    // A copy, because it is used again after the wait, when the current language may be another
    // one.
    const AppLocalizations l10n = AppLocalizations::current();
    const QString code = m_code->text().trimmed();
    const bool backup = m_backup;
    // The two modes differ: "12345" is refused as an app code for having five characters, but
    // passes as a backup code, which only has to be non-empty. A refusal here never sets the busy
    // state.
    if (backup ? code.isEmpty() : code.size() < kAppCodeLength) {
        setError(backup ? l10n.enterBackupCode() : l10n.enterSixDigitCode());
        co_return;
    }
    // Success moves the router on and may delete this page during the wait. After the co_await,
    // members may be touched only once self has been checked.
    QPointer<TwoFactorScreen> self(this);
    setBusy(true);
    setError({});
    QString error;
    try {
        co_await widgetRef().notifier(authControllerProvider).verifyTwoFactor(code, backup);
    } catch (const AppFailure &failure) {
        // A known failure gets the text for its kind; anything else thrown is told as an invalid
        // code.
        error = AppLocalizations::failureMessage(failure.kind());
    } catch (...) {
        error = l10n.invalidCode();
    }
    if (!self) {
        co_return;
    }
    setBusy(false);
    if (!error.isEmpty()) {
        setError(error);
    }
}

} // namespace tervanis
