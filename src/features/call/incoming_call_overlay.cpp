#include "features/call/incoming_call_overlay.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_bar.h"
#include "features/call/call_modal.h"
#include "features/call/call_screen_text.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/call_controller.h"
#include "shared/plain_label.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kCardWidth = 340;
constexpr int kBadgeSize = 72;
const QColor kDim = QColor(0, 0, 0, 140);

QPushButton *answerButton(char16_t icon, const QString &text, const QColor &colour, QWidget *parent)
{
    auto *button = new QPushButton(AppIcons::icon(icon, Qt::white, 18), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    // Enter presses the button that has the keyboard; a ring inside it shows which one that is.
    button->setAutoDefault(true);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 22px;"
                       " font-weight: 600; padding: 0 12px; outline: none; } QPushButton:pressed { background: %2; }"
                       " QPushButton:focus { border: 3px solid %3; }")
            .arg(colour.name(), colour.darker(120).name(), AppColors::text().name()));
    return button;
}

} // namespace

IncomingCallOverlay::IncomingCallOverlay(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("IncomingCallOverlay"));
    // A click on the dimmed window leaves the keyboard with the box.
    setFocusPolicy(Qt::ClickFocus);
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("incomingCallCard"));
    m_card->setProperty("tvRole", QStringLiteral("card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setFixedWidth(kCardWidth);

    m_caption = new QLabel(QStringLiteral("LLAMADA ENTRANTE"), m_card);
    m_caption->setProperty("tvRole", QStringLiteral("muted"));
    QFont caption(QString::fromLatin1(AppTheme::fontFamily));
    caption.setPixelSize(11);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_caption->setFont(caption);

    m_initials = plainLabel({}, m_card);
    m_initials->setObjectName(QStringLiteral("incomingInitials"));
    m_initials->setFixedSize(kBadgeSize, kBadgeSize);
    m_initials->setAlignment(Qt::AlignCenter);
    QFont badge(QString::fromLatin1(AppTheme::fontFamily));
    badge.setPixelSize(26);
    badge.setWeight(QFont::DemiBold);
    m_initials->setFont(badge);

    m_name = plainLabel({}, m_card);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    QFont name(QString::fromLatin1(AppTheme::fontFamily));
    name.setPixelSize(20);
    name.setWeight(QFont::DemiBold);
    m_name->setFont(name);
    m_name->setMaximumHeight(QFontMetrics(name).lineSpacing() * 2 + 2);

    m_number = plainLabel({}, m_card);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setProperty("tvRole", QStringLiteral("muted"));

    m_reject = answerButton(AppIcons::callEnd, QStringLiteral("Rechazar"), callColors().busy, m_card);
    m_reject->setObjectName(QStringLiteral("incomingReject"));
    m_accept = answerButton(AppIcons::phone, QStringLiteral("Aceptar"), callColors().available, m_card);
    m_accept->setObjectName(QStringLiteral("incomingAccept"));

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
    column->addWidget(m_initials, 0, Qt::AlignHCenter);
    column->addWidget(m_name);
    column->addWidget(m_number);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_reject, 1);
    buttons->addWidget(m_accept, 1);
    column->addSpacing(6);
    column->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    kit::ProviderContainer *owner = &widgetRef().container();
    connect(m_accept, &QPushButton::clicked, this,
        [this, owner] { kit::fireAndForget(runCallAction(this, owner->notifier(callControllerProvider).accept())); });
    connect(m_reject, &QPushButton::clicked, this,
        [owner] { kit::fireAndForget(owner->notifier(callControllerProvider).reject()); });
    hide();
    startWatching();
}

IncomingCallOverlay::~IncomingCallOverlay()
{
    // Gone while ringing (the window closing): the dialogs it had sent aside must not wait for it.
    if (m_ringing && m_asideIn) {
        CallModal::comeBackIn(m_asideIn);
    }
}

QString IncomingCallOverlay::badgeInitials(const QString &remoteName)
{
    const QString initials = callInitials(remoteName);
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

void IncomingCallOverlay::refresh(kit::WidgetRef &ref)
{
    const std::optional<ActiveCall> call = ref.watch(callControllerProvider);
    const bool ringing = call && call->direction == CallDirection::inbound && call->state == CallState::incoming;
    if (!ringing) {
        if (m_ringing) {
            giveBack();
        }
        hide();
        return;
    }
    m_initials->setText(badgeInitials(call->remoteName));
    m_initials->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                  .arg(AppColors::brandSoft().name(), AppColors::brand().name())
                                  .arg(kBadgeSize / 2));
    const QFontMetrics metrics(m_name->font());
    // Two lines at most: whatever does not fit ends in an ellipsis.
    m_name->setText(metrics.elidedText(call->remoteName, Qt::ElideRight, (kCardWidth - 48) * 2 - 24));
    m_number->setText(call->remoteNumber);
    if (!m_ringing) {
        takeOver();
    }
}

void IncomingCallOverlay::takeOver()
{
    m_ringing = true;
    QWidget *focused = QApplication::focusWidget();
    m_focusBefore = focused && focused->window() == window() ? focused : nullptr;
    // An open menu or drop-down holds the pointer and the keys: the first click on the box would only close it.
    for (int left = 8; left > 0; --left) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup) {
            break;
        }
        popup->close();
    }
    m_asideIn = window();
    CallModal::stepAsideIn(m_asideIn);
    show();
    raise();
    // The box takes the keyboard but no button does: a key typed in the flow of work neither answers nor rejects;
    // Tab reaches the buttons.
    setFocus(Qt::OtherFocusReason);
}

void IncomingCallOverlay::giveBack()
{
    m_ringing = false;
    hide();
    // The dialogs come back with what they held and take the keyboard; without one it goes back where it was.
    const bool dialogsBack = m_asideIn && CallModal::comeBackIn(m_asideIn);
    if (!dialogsBack && m_focusBefore && m_focusBefore->isVisible()) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    m_focusBefore = nullptr;
    m_asideIn = nullptr;
}

bool IncomingCallOverlay::focusNextPrevChild(bool next)
{
    if (!m_ringing) {
        return QWidget::focusNextPrevChild(next);
    }
    // The keyboard stays on the box: Tab and Shift+Tab go between its two buttons.
    QPushButton *to = nullptr;
    if (m_reject->hasFocus()) {
        to = m_accept;
    } else if (m_accept->hasFocus()) {
        to = m_reject;
    } else {
        to = next ? m_reject : m_accept;
    }
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void IncomingCallOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kDim);
}

} // namespace tervanis
