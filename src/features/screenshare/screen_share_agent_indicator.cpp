/*
 * Shows a small pill with a Stop button while the screen share controller is in its sharing phase,
 * and hides it in other phases. The constructor builds the widgets once; after that refresh
 * follows the watched controller state and only switches visibility. Stop runs the other way: it
 * asks the controller to stop and leaves the pill alone, which goes once the phase changes. Texts
 * and colours sit in two helpers that run at construction and again on a locale or theme signal.
 */
#include "features/screenshare/screen_share_agent_indicator.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "services/screenshare/screen_share_controller.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tervanis {

namespace {
constexpr int kIndicatorDot = 9;
constexpr int kIndicatorBottomGap = 20;
} // namespace

ScreenShareAgentIndicator::ScreenShareAgentIndicator(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("ScreenShareAgentIndicator"));
    m_pill = new QFrame(this);
    m_pill->setObjectName(QStringLiteral("screenShareSharingPill"));
    m_pill->setAttribute(Qt::WA_StyledBackground);
    auto *shadow = new QGraphicsDropShadowEffect(m_pill);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_pill->setGraphicsEffect(shadow);

    m_dot = new QLabel(m_pill);
    m_dot->setFixedSize(kIndicatorDot, kIndicatorDot);
    m_icon = new QLabel(m_pill);
    m_icon->setFont(AppIcons::font(16));
    m_icon->setText(AppIcons::glyph(AppIcons::screenShare));
    m_text = new QLabel(m_pill);
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    m_text->setFont(font);
    m_stop = new QPushButton(m_pill);
    m_stop->setObjectName(QStringLiteral("screenShareStop"));
    m_stop->setCursor(Qt::PointingHandCursor);
    // With 6 above and below in the row, 34 makes a pill about 46 high. The radii in applyColours,
    // 23 for the pill and 17 for the button, are half of these heights, so the numbers have to
    // change together.
    m_stop->setFixedHeight(34);

    auto *row = new QHBoxLayout(m_pill);
    row->setContentsMargins(16, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, kIndicatorBottomGap);
    outer->addWidget(m_pill);

    // Taken from the widget reference because the constructor argument may be null. The click
    // handler keeps this raw pointer, so the container has to outlive the widget.
    kit::ProviderContainer *owner = &widgetRef().container();
    connect(m_stop, &QPushButton::clicked, this,
        [owner] { kit::fireAndForget(owner->notifier(screenShareControllerProvider).stop()); });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { applyTexts(); });
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { applyColours(); });
    applyTexts();
    applyColours();
    // An explicit hide, so showing the parent does not bring the pill up before refresh has seen
    // the sharing phase.
    hide();
    startWatching();
}

void ScreenShareAgentIndicator::applyTexts()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_text->setText(l10n.ssSharingYourScreen());
    m_stop->setText(l10n.ssStop());
}

void ScreenShareAgentIndicator::applyColours()
{
    const QString danger = AppColors::danger().name();
    // The selector by object name keeps the border and radius off the labels inside the pill.
    m_pill->setStyleSheet(QStringLiteral("#screenShareSharingPill { background: %1; border: 1px solid %2;"
                                         " border-radius: 23px; }")
                              .arg(AppColors::surface().name(), danger));
    // Integer division: 9 / 2 gives a radius of 4, which stays within half the dot.
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(danger).arg(kIndicatorDot / 2));
    m_icon->setStyleSheet(QStringLiteral("color: %1;").arg(danger));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text().name()));
    m_stop->setIcon(AppIcons::icon(AppIcons::stop, Qt::white, 16));
    m_stop->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 17px; padding: 0 14px; font-weight: 600; }")
                              .arg(danger));
}

void ScreenShareAgentIndicator::refresh(kit::WidgetRef &ref)
{
    const ScreenShareState state = ref.watch(screenShareControllerProvider);
    if (state.phase != SsPhase::sharing) {
        hide();
        return;
    }
    show();
    raise();
}

} // namespace tervanis
