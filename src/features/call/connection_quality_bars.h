#pragma once

#include "kit/reactive/reactive.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tervanis {

// Four signal bars for how quickly the backend answered the last probe, with the figure in the tooltip.
class ConnectionQualityBars : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ConnectionQualityBars(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // Lit bars for a measurement: none yet or a failure 0; then 4, 3, 2, 1 from 120, 300 and 600 ms on.
    static int litBars(std::optional<int> latencyMs);
    static QColor litColour(int bars);
    static QString tooltipFor(std::optional<int> latencyMs);

    std::optional<int> latency() const { return m_latency; }

    QSize sizeHint() const override;

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<int> m_latency;
};

} // namespace tervanis
