#include "features/call/incoming_call_overlay.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_bar.h"
#include "features/call/call_screen_text.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/call_controller.h"
#include "shared/plain_label.h"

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
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 22px;"
                       " font-weight: 600; padding: 0 12px; } QPushButton:pressed { background: %2; }")
            .arg(colour.name(), colour.darker(120).name()));
    return button;
}

} // namespace

IncomingCallOverlay::IncomingCallOverlay(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("IncomingCallOverlay"));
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
    show();
    raise();
}

void IncomingCallOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kDim);
}

} // namespace tervanis
