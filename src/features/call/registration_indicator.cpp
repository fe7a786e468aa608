/*
 * Paints a small pill with a coloured dot and a text for the registration state it watches. Each
 * report passes through refresh, which stores the state, renews the tooltip and asks for a new
 * size and a repaint; label and dotColour derive text and colour from that stored state whenever
 * they are needed. A language change leaves the state alone but goes through the same measuring
 * and painting again.
 */
#include "features/call/registration_indicator.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "services/telephony/call_controller.h"

#include <QPainter>

namespace tervanis {

namespace {
constexpr int kDot = 8;
constexpr int kPadding = 10;
constexpr int kHeight = 24;

QFont pillFont()
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}
} // namespace

RegistrationIndicator::RegistrationIndicator(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("RegistrationIndicator"));
    // A new language does not change the watched state, so the tooltip, width and painted text are
    // renewed here. Naming this widget as context ends the connection when it is destroyed.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        setToolTip(AppLocalizations::current().callRegTooltipPrefix() + label());
        updateGeometry();
        update();
    });
    startWatching();
}

QString RegistrationIndicator::label() const
{
    const AppLocalizations &l10n = AppLocalizations::current();
    switch (m_state) {
    case RegistrationState::registered:
        return l10n.callRegOnline();
    case RegistrationState::registering:
        return l10n.callRegConnecting();
    case RegistrationState::failed:
        return l10n.callRegFailed();
    case RegistrationState::unregistered:
        return l10n.callRegUnregistered();
    }
    return l10n.callRegUnregistered();
}

QColor RegistrationIndicator::dotColour() const
{
    switch (m_state) {
    case RegistrationState::registered:
        return callColors().available;
    case RegistrationState::registering:
        return callColors().paused;
    case RegistrationState::failed:
        return callColors().busy;
    case RegistrationState::unregistered:
        return callColors().offline;
    }
    return callColors().offline;
}

// Must add up the same parts as paintEvent: a label 50 wide gives 20 + 8 + 6 + 50 = 84, and the
// painted text then starts at 24 and has exactly 50 left.
QSize RegistrationIndicator::sizeHint() const
{
    return {kPadding * 2 + kDot + 6 + QFontMetrics(pillFont()).horizontalAdvance(label()), kHeight};
}

void RegistrationIndicator::refresh(kit::WidgetRef &ref)
{
    // Before the first report the extension counts as not registered.
    const kit::AsyncValue<RegistrationState> value = ref.watch(registrationStatusProvider);
    // A status without a value falls back to unregistered instead of keeping the last state shown.
    m_state = value.hasValue() ? value.value() : RegistrationState::unregistered;
    setToolTip(AppLocalizations::current().callRegTooltipPrefix() + label());
    setAccessibleName(toolTip());
    // The labels differ in length, so the layout must ask for the width again.
    updateGeometry();
    update();
}

void RegistrationIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = dotColour();
    // The background is the dot's own colour made faint, so both follow the state together.
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setBrush(dotColour());
    painter.drawEllipse(QRectF(kPadding, (height() - kDot) / 2.0, kDot, kDot));
    painter.setPen(AppColors::text());
    painter.setFont(pillFont());
    painter.drawText(
        QRectF(kPadding + kDot + 6, 0, width() - kPadding * 2 - kDot - 6, height()), Qt::AlignVCenter, label());
}

} // namespace tervanis
