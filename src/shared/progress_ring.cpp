/*
 * Draws a 270-degree arc whose start angle a timer advances; the show and hide events start and
 * stop that timer.
 */
#include "shared/progress_ring.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QTimer>

namespace tervanis {

namespace {
constexpr int frameMs = 16;
constexpr int degreesPerFrame = 6;
} // namespace

ProgressRing::ProgressRing(int diameter, QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(frameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms make a turn in 60 steps, about 0.96 s.
        m_angle = (m_angle + degreesPerFrame) % 360;
        update();
    });
}

void ProgressRing::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, width() / 10.0);
    QPen pen(m_colour.isValid() ? m_colour : AppColors::brand(), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // A stroke is centred on its path, so without this inset half of it would be clipped.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // drawArc counts sixteenths of a degree counter-clockwise; the minus sign makes the ring turn
    // clockwise.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *)
{
    m_timer->start();
}

void ProgressRing::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

} // namespace tervanis
