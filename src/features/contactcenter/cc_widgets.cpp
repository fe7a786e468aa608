/*
 * Paints two small contact-centre controls by hand: a filled dot that repaints when its colour
 * changes, and a switch whose look follows the checked state kept by QAbstractButton.
 */
#include "features/contactcenter/cc_widgets.h"

#include "core/theme/app_colors.h"

#include <QLabel>
#include <QPainter>

namespace tervanis {

namespace {
constexpr int switchWidth = 36;
constexpr int switchHeight = 20;
constexpr int knobInset = 3;
} // namespace

ColourDot::ColourDot(int diameter, const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setFixedSize(diameter, diameter);
}

void ColourDot::setColour(const QColor &colour)
{
    // Setting the colour it already has costs no repaint.
    if (colour != m_colour) {
        m_colour = colour;
        update();
    }
}

void ColourDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(rect());
}

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    // Without this a click would not flip isChecked(), from which paintEvent takes the track
    // colour and the knob's place.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return {switchWidth, switchHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? AppColors::brand() : AppColors::borderStrong());
    const QRectF track = rect();
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The 20 px track leaves a 14 px knob, at x = 3 when off and at 36 - 3 - 14 = 19 when on.
    const qreal knob = track.height() - 2 * knobInset;
    const qreal x = isChecked() ? track.width() - knobInset - knob : knobInset;
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QRectF(x, knobInset, knob, knob));
}

} // namespace tervanis
