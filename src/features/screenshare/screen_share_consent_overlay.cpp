/*
 * Asks the agent to accept or decline an incoming screen share request, on a card over a dimmed
 * background. refresh follows the controller: it shows the card while a request is incoming,
 * copies the session id and supervisor name from it, and hides the card otherwise. The buttons
 * only pass the answer to the controller and never close the card themselves. m_answering and the
 * enabled state of both buttons belong together: accepting changes them, and refresh resets them
 * when the request goes away or another one takes its place.
 */
#include "features/screenshare/screen_share_consent_overlay.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "services/screenshare/screen_share_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr int kConsentCardWidth = 360;
const QColor kConsentDim = QColor(0, 0, 0, 138); // 54 %

QFont consentFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

ScreenShareConsentOverlay::ScreenShareConsentOverlay(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("ScreenShareConsentOverlay"));
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("screenShareConsentCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setFixedWidth(kConsentCardWidth);

    m_icon = new QLabel(m_card);
    m_icon->setFont(AppIcons::font(40));
    m_icon->setText(AppIcons::glyph(AppIcons::screenShare));
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_card);
    m_title->setFont(consentFont(17, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_message = new QLabel(m_card);
    m_message->setObjectName(QStringLiteral("screenShareConsentMessage"));
    m_message->setTextFormat(Qt::PlainText); // the name comes from the request
    m_message->setFont(consentFont(14, QFont::Normal));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);

    m_decline = new QPushButton(m_card);
    m_decline->setObjectName(QStringLiteral("screenShareDecline"));
    m_share = new QPushButton(m_card);
    m_share->setObjectName(QStringLiteral("screenShareShare"));
    for (QPushButton *button : {m_decline, m_share}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
    }

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    column->addWidget(m_icon);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Equal stretch shares the row evenly: 360 less two margins of 24 and the gap of 12 leaves
    // 300, so about 150 for each button.
    buttons->addWidget(m_decline, 1);
    buttons->addWidget(m_share, 1);
    column->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    kit::ProviderContainer *owner = &widgetRef().container();
    connect(m_decline, &QPushButton::clicked, this, [this, owner] {
        // Once Share was pressed the accept is on its way, and a decline must not overtake it.
        if (!m_answering) {
            owner->notifier(screenShareControllerProvider).declineIncoming();
        }
    });
    connect(m_share, &QPushButton::clicked, this, [this, owner] {
        // One accept at a time: the card stays up, inactive, until the share starts or fails.
        if (m_answering) {
            return;
        }
        // Set before acceptIncoming is called, because the call may already change the controller
        // state and so lead to refresh. Setting the flag afterwards could undo the reset made
        // there.
        m_answering = true;
        m_decline->setEnabled(false);
        m_share->setEnabled(false);
        kit::fireAndForget(owner->notifier(screenShareControllerProvider).acceptIncoming());
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { applyTexts(); });
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { applyColours(); });
    applyTexts();
    applyColours();
    hide();
    startWatching();
}

void ScreenShareConsentOverlay::applyTexts()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_title->setText(l10n.ssRequestTitle());
    // Nothing is put between name and text, so a space there has to come from the translation. At
    // construction the name is still empty; refresh fills it in and calls this again before the
    // card is shown.
    m_message->setText(m_supervisorName + l10n.ssWantsToView());
    m_decline->setText(l10n.ssDecline());
    m_share->setText(l10n.ssShare());
}

void ScreenShareConsentOverlay::applyColours()
{
    m_card->setStyleSheet(QStringLiteral("#screenShareConsentCard { background: %1; border: 1px solid %2;"
                                         " border-radius: 14px; }")
                              .arg(AppColors::surface().name(), AppColors::border().name()));
    m_icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text().name()));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    m_decline->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px;"
                       " font-weight: 600; } QPushButton:disabled { color: %3; }")
            .arg(AppColors::text().name(), AppColors::border().name(), AppColors::textFaint().name()));
    m_share->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                          " font-weight: 600; } QPushButton:disabled { background: %3; }")
                               .arg(AppColors::brand().name(), AppColors::onPrimary().name(),
                                   AppColors::brand().lighter(140).name()));
}

void ScreenShareConsentOverlay::refresh(kit::WidgetRef &ref)
{
    const ScreenShareState state = ref.watch(screenShareControllerProvider);
    // The second check guards the dereferences below, as the phase alone does not prove that a
    // request is present. The reset here lets the next request start with active buttons.
    if (state.phase != SsPhase::incoming || !state.incoming) {
        m_answering = false;
        m_decline->setEnabled(true);
        m_share->setEnabled(true);
        hide();
        return;
    }
    // A repeated refresh for the session already on the card skips this block, so a pending accept
    // keeps its buttons disabled. isHidden reports an explicit hide, not a hidden or minimised
    // parent, so that alone does not reset a pending answer. It also catches a session id that
    // returns after the card was hidden.
    if (m_sessionId != state.incoming->sessionId || isHidden()) {
        // A newer request replaces the one on the card; its answer starts afresh.
        m_sessionId = state.incoming->sessionId;
        m_supervisorName = state.incoming->supervisorName;
        m_answering = false;
        m_decline->setEnabled(true);
        m_share->setEnabled(true);
        applyTexts();
    }
    show();
    raise();
}

void ScreenShareConsentOverlay::paintEvent(QPaintEvent *)
{
    // The widget draws its own dimming here; the card is a child and is painted afterwards, on top
    // of it.
    QPainter painter(this);
    painter.fillRect(rect(), kConsentDim);
}

} // namespace tervanis
