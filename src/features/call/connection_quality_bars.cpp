/*
 * Draws the last latency measurement as four rising bars and spells it out in the tooltip.
 * refresh() stores the value and asks for a repaint; paintEvent() derives the bar count and colour
 * from it.
 */
#include "features/call/connection_quality_bars.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/call_state_colors.h"
#include "services/telephony/connection_latency.h"

#include <QPainter>

namespace tervanis {

namespace {
constexpr int kBarWidth = 3;
constexpr int kBarGap = 2;
constexpr int kTallest = 14;
} // namespace

ConnectionQualityBars::ConnectionQualityBars(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("ConnectionQualityBars"));
    // The stored measurement is enough to rebuild the text, so a language change need not wait for
    // the next probe.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this,
        [this] { setToolTip(tooltipFor(m_latency)); });
    startWatching();
}

// Each test relies on the ones before it having failed: 119 ms lights 4 bars, 120 ms 3, 300 ms 2,
// 600 ms 1.
int ConnectionQualityBars::litBars(std::optional<int> latencyMs)
{
    if (!latencyMs || *latencyMs < 0) {
        return 0;
    }
    if (*latencyMs < 120) {
        return 4;
    }
    if (*latencyMs < 300) {
        return 3;
    }
    if (*latencyMs < 600) {
        return 2;
    }
    return 1;
}

QColor ConnectionQualityBars::litColour(int bars)
{
    if (bars >= 3) {
        return callColors().available;
    }
    if (bars == 2) {
        return callColors().paused;
    }
    // Covers 1 and 0; with 0 no bar is painted in this colour.
    return AppColors::danger();
}

QString ConnectionQualityBars::tooltipFor(std::optional<int> latencyMs)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // No measurement yet gives the title alone, while a negative value stands for a failed probe
    // and says so.
    if (!latencyMs) {
        return l10n.callConnectionQuality();
    }
    if (*latencyMs < 0) {
        return l10n.callConnectionQuality() + QStringLiteral(" · ") + l10n.callConnectionNone();
    }
    return l10n.callConnectionQuality() + QStringLiteral(" · ") + QString::number(*latencyMs) + QStringLiteral(" ms");
}

QSize ConnectionQualityBars::sizeHint() const
{
    // 22 by 18 pixels: four bars, three gaps and 2 pixels of margin on each side.
    return {4 * kBarWidth + 3 * kBarGap + 4, kTallest + 4};
}

void ConnectionQualityBars::refresh(kit::WidgetRef &ref)
{
    const kit::AsyncValue<int> value = ref.watch(connectionLatencyProvider);
    m_latency = value.valueOrNull();
    setToolTip(tooltipFor(m_latency));
    setAccessibleName(toolTip());
    update();
}

void ConnectionQualityBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int lit = litBars(m_latency);
    const QColor on = litColour(lit);
    // Centres the tallest bar vertically: at a height of 18 the bars stand on 16.
    const int bottom = (height() + kTallest) / 2;
    for (int i = 1; i <= 4; ++i) {
        // Integer division gives heights of 5, 8, 11 and 14, so the last bar reaches kTallest
        // exactly.
        const int barHeight = kTallest * (i + 1) / 5;
        const QRectF bar(2 + (i - 1) * (kBarWidth + kBarGap), bottom - barHeight, kBarWidth, barHeight);
        painter.setBrush(i <= lit ? on : AppColors::borderStrong());
        painter.drawRoundedRect(bar, 1, 1);
    }
}

} // namespace tervanis
